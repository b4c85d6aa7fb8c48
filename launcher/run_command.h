// qd run: the programmed chip run in gpsim, on the run page or for a number
// of cycles from a script.
#pragma once

#include <iosfwd>

namespace qdlaunch {

// Whether the first argument that is neither an option nor an option's value
// is "run".
bool IsRunCommand(int argc, const char* const* argv);

// qd run [--chip NAME] [--osc HZ] [settings options]: the run page in the
// main program, which goes back to the shell when it ends.
// qd run --cycles N [--osc HZ] [--set PIN=0|1 ...]: no page; runs N
// instruction cycles from reset and prints the state line on `out`.
// The exit status: 0 done, 2 a bad option, 3 gpsim missing or a board that
// gives no read-back, 1 another failure (said on `messages`).
int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& messages);

}  // namespace qdlaunch
