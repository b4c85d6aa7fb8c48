// The command line for scripts and Makefiles: `qd program`, `verify`, `read`
// and `erase` work on the chip from the shell, on the same cores as the
// menu's functions, and say how they went in their exit status. `qd run`
// has its row for its help; the launcher runs it.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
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
inline constexpr int kDifferences = 1;     // a check found the chip unlike what was asked
inline constexpr int kBadInput = 2;        // a file, a record, an option or a command
inline constexpr int kBoardUnusable = 3;   // the port, the board, or no read-back where needed
inline constexpr int kInternalFailure = 4; // gpsim failing, or an error nobody foresaw
inline constexpr int kSignalled = 128;     // + the signal that stopped the job

// The option tables. `qd --help`, `qd COMMAND --help`, the manual page and
// the shell completion are all made from them, so a new option is one row:
// a settings option in SettingOptions(), a command's own in CommandOptions()
// with its name in the `options` of each command row that takes it.

// What the shell completes after an option: "" nothing; "@file" a file,
// "@dir" a folder, "@chip" a device name, "@socket" a device name or none;
// anything else the words given, blank-separated.
using Completion = std::string_view;

// An option that sets a setting: it works with every command and with the
// workbench, and is passed on to the programs.
struct SettingOption {
  std::string_view name;      // "--root"
  std::string_view argument;  // "DIR"
  std::string_view setting;   // "QD_ROOT"; empty for --chip, which has none of its own
  std::string_view about;
  Completion completion;
  std::string qd::Settings::*field;  // null for --chip
};
std::span<const SettingOption> SettingOptions();
const SettingOption* FindSettingOption(std::string_view name);

// An option that belongs to commands rather than to the settings.
struct CommandOption {
  std::string_view name;      // "--pace"
  std::string_view argument;  // "seed|chip"; empty for a flag
  std::string_view about;
  Completion completion = "";
  std::string_view short_name = "";  // "-v"
};
// The command option of that name (or short name), or null.
const CommandOption* FindCommandOption(std::string_view name);
std::span<const CommandOption> CommandOptions();

// One row per command: adding a command is adding a row.
struct Invocation;
struct Command {
  std::string_view name;
  std::string_view synopsis;  // what follows "qd NAME"
  std::string_view summary;   // one line of `qd --help`
  std::string_view details;   // the paragraph of `qd NAME --help`
  std::string_view options;   // the command options it takes, blank-separated
  int (*run)(const Invocation&, std::ostream& out, std::ostream& err);  // null: the launcher's own
  std::string_view notes;
  std::string_view exit_statuses;
  // What the shell completes for its words: "@image" a .hex or .obj file,
  // "@hex" a .hex file, "" none.
  Completion files = "";
  std::string_view settings_shown = "";  // settings options its usage lists too ("--osc")
};
std::span<const Command> Commands();
const Command* FindCommand(std::string_view name);
// Whether the command takes that command option.
bool Takes(const Command& command, std::string_view option);
// "qd program and qd erase": the commands that take an option.
std::string CommandsTaking(std::string_view option);

// The exit statuses, each with what gives it, for the manual page.
struct ExitStatus {
  std::string_view status;  // "0", "128+N"
  std::string_view meaning;
};
std::span<const ExitStatus> ExitStatuses();

// "qd 2.4 (Quarden)" and the devices known, for --version.
std::string VersionText();

// What `qd --help` and the manual page say of the settings options.
inline constexpr char kSettingsNote[] =
    "Each settings option sets the setting beside it (an environment variable, which may be set instead) and is "
    "passed on to the programs; they work with every command and may stand anywhere on the line.";

// A command as the launcher's command line gives it.
struct Invocation {
  std::string command;                  // "program"
  std::vector<std::string> arguments;   // the words after it that are no options
  std::vector<std::pair<std::string, std::string>> options;  // command options, in order
  qd::Settings settings;
  bool chip_given = false;  // --chip on the command line
  std::string chip;         // its value: the device
  // Whether the simulated socket's chip was named (QD_SIM_CHIP or --socket);
  // when not, the socket holds the --chip chip.
  bool socket_given = false;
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
// `qd --help`: the commands, every option, its setting and its default.
std::string Usage();

// A line or word from a file or the command line, as a terminal can show
// it: each byte that is not printable ASCII as \xNN, cut after about 70
// characters with "...".
std::string Quoted(std::string_view text);

// A table's text with "{chips}" replaced by the device names.
std::string About(std::string_view text);
// Words cut at blanks to 80 columns, each line after `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t indent);

}  // namespace qdcli
