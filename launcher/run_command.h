// qd run: the programmed chip run in gpsim, on the run page or for a number
// of cycles from a script.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace qd {
class Port;
}

namespace qdlaunch {

// Whether the first argument that is neither an option nor an option's value
// is "run".
bool IsRunCommand(int argc, const char* const* argv);

// The arguments of qd run, the command's own options apart from the settings
// options, as written (their values are checked by RunCommand).
struct RunOptions {
  std::vector<std::string> rest;  // argv[0] and the settings options, for the launcher
  std::string osc;
  bool has_osc = false;
  std::string cycles;
  bool has_cycles = false;
  std::vector<std::string> sets;  // "PIN=LEVEL" each
  std::string wait;
  bool has_wait = false;
  std::string break_at;  // --break ADDR|LABEL
  bool has_break = false;
  std::string listing;
  bool has_listing = false;
  bool help = false;
  bool quiet = false;  // --quiet: no state line
  std::string error;  // why the arguments cannot be taken
};
RunOptions ParseRunArguments(int argc, const char* const* argv);

// qd run [--chip NAME] [--osc HZ] [settings options]: the run page in the
// main program, which goes back to the shell when it ends.
// qd run --cycles N [--osc HZ] [--set PIN=0|1|open ...] [--wait SECONDS]: no
// page; runs N instruction cycles from reset and prints the state line on
// `out`. --break ADDR|LABEL runs until the PC arrives there (at most N, else
// ten million cycles). On a real board the chip is read back first, as qd
// read reads it; the board is held for the run. The exit status: 0 done or
// arrived, 1 not arrived, 2 a bad option, 3 gpsim missing, a board that
// cannot be used, is held elsewhere or gives no read-back, or a chip file
// that cannot be read, 4 gpsim failing, 128 + a signal that stopped the read
// (said on `messages`). `board_port`, when set, stands
// in for the real board's port (tests).
int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& messages,
               const std::function<std::unique_ptr<qd::Port>()>& board_port = {});

}  // namespace qdlaunch
