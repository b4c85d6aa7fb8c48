// The command line for scripts and Makefiles: `qd program`, `verify`, `read`
// and `erase` work on the chip from the shell, on the same cores as the
// menu's functions, and say how they went in their exit status. `qd run`
// has its row for its help; the launcher runs it.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/settings.h"

namespace qd {
class Port;
}

namespace qdcli {

// Exit statuses.
inline constexpr int kDone = 0;            // done and verified
inline constexpr int kDifferences = 1;     // verify or the blank check found differences
inline constexpr int kBadInput = 2;        // a file, a record, an option or a command
inline constexpr int kBoardUnusable = 3;   // the port, the board, or no read-back where needed
inline constexpr int kSignalled = 128;     // + the signal that stopped the job

// An option that belongs to commands rather than to the settings.
struct CommandOption {
  std::string_view name;      // "--pace"
  std::string_view argument;  // "seed|chip"; empty for a flag
  std::string_view about;
};
// The command option of that name, or null.
const CommandOption* FindCommandOption(std::string_view name);

// A command as the launcher's command line gives it.
struct Invocation {
  std::string command;                  // "program"
  std::vector<std::string> arguments;   // the words after it that are no options
  std::vector<std::pair<std::string, std::string>> options;  // command options, in order
  qd::Settings settings;
  bool chip_given = false;  // --chip on the command line (not only QD_SIM_CHIP)
  bool help = false;        // COMMAND --help
  // When set, the port the job drives in place of the board the settings
  // name, taken as usable: a test stands a simulated board behind a real
  // board's settings this way.
  std::function<std::unique_ptr<qd::Port>()> board_port;
};

// Whether a word names a command.
bool IsCommand(std::string_view word);

// Runs the command: its summary on `out`, what failed and the progress bar
// on `err` (the bar only when `err` is standard error and a terminal). The
// exit status as above.
int RunCommand(const Invocation& invocation, std::ostream& out, std::ostream& err);

// Runs a job on the chip as the commands run theirs: what makes it fail is
// said on `err` after `prefix`, with its exit status (a CommandFailure's own;
// a port's device that failed midway, kBoardUnusable).
int RunGuarded(const Invocation& invocation, std::ostream& err, std::string_view prefix,
               const std::function<int()>& job);

// "COMMAND --help": the command's usage, within 80 columns.
std::string CommandUsage(std::string_view command);
// The commands for `qd --help`, one line each.
std::string CommandList();

}  // namespace qdcli
