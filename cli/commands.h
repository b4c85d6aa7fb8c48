// The command line for scripts and Makefiles: `qd program`, `verify`, `read`
// and `erase` work on the chip from the shell, on the same cores as the
// menu's functions, and say how they went in their exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/platform/settings.h"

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
};

// Whether a word names a command.
bool IsCommand(std::string_view word);

// Runs the command: its summary on `out`, what failed and the progress bar
// on `err` (the bar only when `err` is standard error and a terminal). The
// exit status as above.
int RunCommand(const Invocation& invocation, std::ostream& out, std::ostream& err);

// "COMMAND --help": the command's usage, within 80 columns.
std::string CommandUsage(std::string_view command);
// The commands for `qd --help`, one line each.
std::string CommandList();

}  // namespace qdcli
