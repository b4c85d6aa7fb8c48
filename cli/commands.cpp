/*
 * Holds the command line's vocabulary as constant tables and answers from them: help texts,
 * lookups and the running of a command. The text a user reads and the check that accepts or
 * refuses an option come from the same rows, so a changed row changes both. A run goes from the
 * command's name to its row, through the option check, then to the row's function under a guard
 * that turns exceptions into a message and an exit status. The tables never change after start, so
 * the lookups can hand out pointers into them and need no order of calls.
 */
#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/chip_commands.h"
#include "cli/job.h"
#include "common/dos/errors.h"
#include "common/pic/devices.h"

#ifndef QD_VERSION
// Must be a quoted string literal, also when the build sets it: VersionText joins it to the
// literals beside it at compile time, which a number or a variable would not allow.
#define QD_VERSION "unknown"
#endif

namespace qdcli {

namespace {

// The last column Wrapped fills, counting the indent. Only a single word too long for a line of
// its own goes past it.
constexpr std::size_t kWidth = 80;

// "{chips}" in a text stands for the device names, from the device table.
const SettingOption kSettingOptions[] = {
    {"--root", "DIR", "QD_ROOT", "folder of the DOS drives and the board folder (default ~/.local/share/quarden)",
     "@dir", &qd::Settings::root},
    {"--board", "NAME", "QD_BOARD", "sim, ppdev or ioport (default sim)", "sim ppdev ioport", &qd::Settings::board},
    {"--display", "NAME", "QD_DISPLAY",
     "terminal or headless (default terminal when standard input is a terminal, else headless)", "terminal headless",
     &qd::Settings::display},
    {"--clock", "V", "QD_CLOCK", "real, virtual or virtual:YYYY-MM-DDTHH:MM:SS (default real)", "real virtual",
     &qd::Settings::clock},
    {"--chip", "NAME", "",
     "the device: {chips}; on the simulated board the socket holds it too unless --socket names another chip. "
     "Without it: the socket's chip, or on a real board the device chosen last in the menu",
     "@chip", nullptr},
    {"--socket", "NAME", "QD_SIM_CHIP",
     "the chip in the simulated board's socket: {chips}, or none for an empty socket (default: the --chip chip, "
     "else 16F84)",
     "@socket", &qd::Settings::sim_chip},
    {"--fault", "F", "QD_SIM_FAULT", "simulated failure: noack, stuck:N, stuckconfig or slow:MS (default none)",
     "noack stuck: stuckconfig slow:", &qd::Settings::sim_fault},
    {"--parport", "LIST", "QD_PARPORT",
     "ppdev devices of port registers 1,2,3 (default /dev/parport0,/dev/parport1,/dev/parport2)", "",
     &qd::Settings::parport},
    {"--screen-log", "FILE", "QD_SCREEN_LOG", "file the headless screen snapshots are appended to (default none)",
     "@file", &qd::Settings::screen_log},
    {"--screen-png", "DIR", "QD_SCREEN_PNG", "folder for the headless snapshots as NNNN.png (default none)", "@dir",
     &qd::Settings::screen_png},
    {"--screen-log-progress", "1", "QD_SCREEN_LOG_PROGRESS",
     "1: a headless snapshot also at each change of a long job's progress line (default off)", "1",
     &qd::Settings::screen_log_progress},
    {"--port-trace", "FILE", "QD_PORT_TRACE", "file every port access is appended to (default none)", "@file",
     &qd::Settings::port_trace},
    {"--port-trace-times", "1", "QD_PORT_TRACE_TIMES",
     "1: each trace line ends with the nanoseconds since the trace began (default off)", "1",
     &qd::Settings::port_trace_times},
    {"--printer", "P", "QD_PRINTER", "print command, or file:PATH (default lp)", "", &qd::Settings::printer},
    {"--osc", "HZ", "QD_OSC",
     "the oscillator the run page (the menu's G) and qd run run the chip at, 1 to 20000000 hertz (default 4000000)",
     "", &qd::Settings::osc},
};

// A row here gives an option its help text, but no command accepts it until its long name also
// stands in that command's options string in kCommands. The order of rows is the order in which
// the help prints them. The empty string before "-v" fills the place where other rows list their
// possible values, so that "-v" lands in short_name.
const CommandOption kCommandOptions[] = {
    {"--no-verify", "", "program without reading the chip back; the run is then never reported as verified"},
    {"--pace", "seed|chip",
     "chip (the default): wait each device's own published programming time, the longest its maker gives "
     "(16C84 10 ms, 16F84 20 ms a word and 10 ms its erase, 16F87x 8 ms); seed: the workbench's 10 ms, as the "
     "menu waits",
     "seed chip"},
    {"--keep-eeprom", "",
     "read the chip's EEPROM before the erase, write it back after it and verify it (the file's EEPROM bytes are "
     "not written); a chip whose EEPROM is protected, so that it reads as 0, is refused"},
    {"--only", "MEMORY",
     "program, eeprom, config or ids: write only that memory of the file, with no erase, so that the others stay "
     "as they are; give it again for another. Where the chip cannot write it without an erase, or its protection "
     "is on, the job is refused, saying why",
     "program eeprom config ids"},
    {"--cycles", "N", "run N instruction cycles (Fosc/4) from reset and print the state line; no page"},
    {"--set", "PIN=0|1|open",
     "with --cycles or --break: what the outside world does to an input pin (RB0 to RB7, or any I/O "
     "pin of the chip): holds it low or high, or leaves it open as every pin starts (an open RB pin "
     "reads 1 while PORTB's pull-ups are on); --set RB0=0 RB3=1 sets several"},
    {"--break", "ADDR|LABEL",
     "run from reset until the PC first arrives at the address (hexadecimal) or the listing's label, "
     "then print the state line; at most --cycles N cycles, else 10000000"},
    {"--listing", "FILE",
     "the listing of the program in the chip (our assembler's or gpasm's .lst), for the page's source "
     "panel and --break's labels",
     "@file"},
    {"--wait", "SECONDS", "wait up to SECONDS for a board another process holds (default 0)"},
    {"--force", "",
     "go on when the chip's ID names another chip than --chip: work on the chip in the socket (an ID the "
     "workbench does not know: on the --chip chip)"},
    {"--quiet", "", "no summary or state line on standard output"},
    {"--verbose", "",
     "each phase on standard error with the time it began: programming mode, erase, program words, "
     "verify, EEPROM, ID words, configuration",
     "", "-v"},
};

// Shared by the commands whose summary goes to standard output. The text is wrapped again when
// shown, so the breaks between the literals do not matter, but each piece needs its own trailing
// space.
constexpr char kJobNotes[] =
    "FILE - reads the file from standard input. The settings options (qd --help) work with every command; no setup "
    "run is needed and no work file is written. While the job runs, a progress bar goes to standard error when it "
    "is a terminal; at the end one line on standard output says what was done.";

// Reading has notes of its own because its file is an output: with - the HEX file takes standard
// output, so the summary line has to go to standard error to stay out of it.
constexpr char kReadNotes[] =
    "OUT.hex - writes the file to standard output, and the summary line to standard error. The settings options "
    "(qd --help) work with every command; no setup run is needed and no work file is written. While the job "
    "runs, a progress bar goes to standard error when it is a terminal.";

// Running has its own notes because what happens first depends on the board: a real chip must be
// read back before gpsim can run its contents, while the simulated board needs no setup.
constexpr char kRunNotes[] =
    "The settings options (qd --help) work here too. On a real board the chip is read back first: on the "
    "page after the device selection, with the progress line; with --cycles as qd read reads it, with no "
    "setup run and a progress bar on standard error when it is a terminal. No setup is needed on the "
    "simulated board. The board is held for the whole run.";

// The status is text, not a number, because the last row stands for a whole range: 128 plus the
// signal's number, so signal 2 gives 130. A meaning carries no full stop at its end, since
// ExitStatusText adds the punctuation. The rows must be kept in step with the status constants the
// code returns.
const ExitStatus kExitStatuses[] = {
    {"0", "done: programmed and verified, verified, read, erased and blank, or run"},
    {"1", "a check found the chip unlike what was asked: verify or the blank check found a difference, the "
          "chip's protection stops what --keep-eeprom or --only asks, or qd run --break did not arrive"},
    {"2", "bad input, with nothing sent: a missing, empty or damaged file, one that is no regular file or is "
          "over 16 MB, an image larger than the chip, an unknown command or option, an option the command does "
          "not take, a bad setting, an output that is no regular file"},
    {"3", "the board or port cannot be used, another process holds it, it gives no read-back where the job "
          "needs it, or the simulated chip's file cannot be read or saved; for qd run also gpsim missing"},
    {"4", "an internal failure: gpsim ending or answering nonsense, or an error nobody foresaw, its text on "
          "standard error"},
    {"128+N", "stopped by signal N (130: Ctrl-C) at the next word, with the board off"},
};

// The options string is both help and permission: Takes looks for whole words in it, separated by
// spaces, so a name left out is refused by RunCommand and missing from the command's usage. Long
// names only go there, as Takes turns a short one into its long form first. A null function marks
// a command that has help here but that RunCommand will not start. The order of rows is the order
// of the command list.
const Command kCommands[] = {
    {"program", "FILE [--chip NAME] [--no-verify] [--pace seed|chip] [--keep-eeprom] [--only MEMORY ...] [-v]",
     "program the chip from a .hex or .obj file",
     "Programs FILE into the chip and verifies everything written. A .hex (INHX8M or INHX32, as gpasm "
     "writes it) goes in whole: the chip is erased, then the program words the file holds, the ID words "
     "and the EEPROM bytes are written, and the configuration word goes last. A .obj is sent as menu "
     "option 2 sends it: GOTO 5 and three NOPs at 0 to 3, then the file's words from 4.",
     "--no-verify --pace --keep-eeprom --only --wait --quiet --verbose --force", RunProgram, kJobNotes, "", "@image"},
    {"verify", "FILE [--chip NAME] [-v]", "compare the chip with a .hex or .obj file",
     "Compares the chip with everything FILE holds: program words, ID words, the configuration word (on "
     "the bits the chip keeps) and EEPROM bytes. Nothing is written to the chip.",
     "--wait --quiet --verbose --force", RunVerify, kJobNotes, "", "@image"},
    {"read", "OUT.hex [--chip NAME] [-v]", "read the whole chip into an Intel HEX file",
     "Reads program memory, the ID words, the configuration word and the EEPROM into OUT.hex, as INHX32 "
     "at the addresses gpasm uses. The file is written beside itself and renamed over OUT.hex once "
     "complete, so an older file of that name stays until then; only a regular file is replaced.",
     "--wait --quiet --verbose --force", RunRead, kReadNotes, "", "@hex"},
    {"erase", "[--chip NAME] [--pace seed|chip] [-v]", "erase the chip, code protection too, and check it is blank",
     "Erases the chip with the sequence that also clears code protection (the one the configuration "
     "send uses), then checks that program memory, the ID words, the configuration word and the EEPROM "
     "read as erased.",
     "--pace --wait --quiet --verbose --force", RunErase, kJobNotes, "", ""},
    {"identify", "[--chip NAME]", "say which chip is in the socket, by its device ID",
     "Reads the device ID at 2006h and the configuration word and prints the chip's name, revision, ID "
     "word, configuration word and whether it is code or data protected. A chip without an ID (the 16C84 "
     "and 16F84 read 3FFFh there) is said to be one; an empty socket, or a board that does not read the "
     "chip back, reads 0000h and is said to be empty (exit status 3). Nothing is written.",
     "--wait --quiet --verbose", RunIdentify, kJobNotes, "", ""},
    // The launcher runs it (its page is the main program's); the row gives its help.
    {"run", "[--cycles N] [--break ADDR|LABEL] [--set PIN=LEVEL ...] [--osc HZ]",
     "run the chip in gpsim: the run page, or --cycles N for a script",
     "Runs what is in the chip in gpsim: on the simulated board its file, on a real board the chip read "
     "back. Without --cycles it opens the run page, where the chip's pins and registers move as it runs; "
     "with --cycles it runs N instruction cycles from reset and prints one line of NAME=hex pairs, such as "
     "CYCLES=N PC=0007 W=3C STATUS=18 PORTA=00 PORTB=4D TRISA=1F TRISB=00 (and ports C to E on the "
     "16F87x). With --break it runs until the PC arrives at an address or a label of the listing and "
     "prints that line with LABEL=name.",
     "--cycles --break --set --listing --wait --quiet", nullptr, kRunNotes, "", "", "--osc"},
};

// The device names as a sentence: "16C84, 16F84, ... or 16F877".
std::string ChipNames() {
  std::string names;
  for (std::size_t i = 0; i < qd::pic::kDevices.size(); ++i) {
    // The separator goes in front of a name, so the first gets none and the last gets " or ".
    // Three names A, B and C give "A, B or C", and a single one stands alone.
    if (i > 0) names += i + 1 == qd::pic::kDevices.size() ? " or " : ", ";
    names += qd::pic::kDevices[i].Name;
  }
  return names;
}

// Builds one entry of a command's usage: the option on a line of its own, its short name first,
// then the description indented by six. For verbose the first line is "  -v, --verbose". Wrapped
// ends with a line break, so entries can be appended one after another.
std::string OptionLines(std::string_view name, std::string_view argument, std::string_view about,
                        std::string_view short_name = "") {
  std::string left = "  ";
  if (!short_name.empty()) left.append(short_name).append(", ");
  left.append(name);
  if (!argument.empty()) left.append(" ").append(argument);
  return left.append("\n").append(Wrapped(About(about), 6));
}

std::string ExitStatusText() {
  std::string text = "Exit status:";
  for (const ExitStatus& status : kExitStatuses) {
    text.append(" ").append(status.status).append(" ").append(status.meaning).append(";");
  }
  // Each row ended in a semicolon, and the last one becomes the full stop.
  text.back() = '.';
  return text;
}

}  // namespace

// Makes text from outside fit for a one-line message: bytes that are not printable ASCII become
// \xHH, and a long text is cut and marked with "...". It adds no quotation marks of its own.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 70;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because a plain char may be negative from 80h up, and the shift below would then
    // index in front of the digit table. Byte 1Bh splits into 1 and 11 and shows as \x1B.
    const auto byte = static_cast<unsigned char>(text[i]);
    std::string shown(1, static_cast<char>(byte));
    if (byte < 0x20 || byte >= 0x7F) shown = std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 15];
    // The limit counts characters shown, so an escape counts as four and is never split. The last
    // byte is exempt, as dots in its place would save nothing: 71 plain characters come out whole,
    // while 72 give the first 70 and "...".
    if (out.size() + shown.size() > kShown && i + 1 < text.size()) return out + "...";
    out += shown;
  }
  return out;
}

std::string About(std::string_view text) {
  std::string out(text);
  // The search goes on from where the names were put in, not behind them, so it ends only because
  // no device name contains the placeholder itself. The 7 below is the placeholder's length and
  // must change with it.
  for (std::size_t at = out.find("{chips}"); at != std::string::npos; at = out.find("{chips}", at)) {
    out.replace(at, 7, ChipNames());
  }
  return out;
}

// These four give views of the tables, not copies. The tables have static storage, so a view or a
// pointer to a row stays valid for the whole run.
std::span<const SettingOption> SettingOptions() { return kSettingOptions; }
std::span<const CommandOption> CommandOptions() { return kCommandOptions; }
std::span<const Command> Commands() { return kCommands; }
std::span<const ExitStatus> ExitStatuses() { return kExitStatuses; }

// Compares the whole name, case included, and returns the row in the table, or null when there is
// none.
const SettingOption* FindSettingOption(std::string_view name) {
  for (const SettingOption& option : kSettingOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const CommandOption* FindCommandOption(std::string_view name) {
  for (const CommandOption& option : kCommandOptions) {
    // The test for an empty short name matters: most rows have none, and without it an empty
    // argument would match the first of them.
    if (option.name == name || (!option.short_name.empty() && option.short_name == name)) return &option;
  }
  return nullptr;
}

// Null means no such command. A row that is found may still have a null function, which a caller
// must check before calling it.
const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Tells whether a command accepts one of its own options, by long or short name: "-v" is first
// turned into "--verbose". An unknown name is looked up as it stands and so is not found. No row
// lists a settings option such as --board, so for those the answer is false.
bool Takes(const Command& command, std::string_view option) {
  const CommandOption* known = FindCommandOption(option);
  const std::string_view name = known != nullptr ? known->name : option;
  std::istringstream names{std::string(command.options)};
  for (std::string word; names >> word;) {
    // Compares word by word, since a plain search in the string would also accept a fragment such
    // as "--cycle".
    if (word == name) return true;
  }
  return false;
}

// Asks Takes about every command and joins the hits in table order. For --pace the result is "qd
// program and qd erase", for --force "qd program, qd verify, qd read and qd erase". With no hit it
// is empty.
std::string CommandsTaking(std::string_view option) {
  std::vector<std::string> names;
  for (const Command& command : kCommands) {
    if (Takes(command, option)) names.push_back("qd " + std::string(command.name));
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// True for "run" as well, although its row has no function to call here.
bool IsCommand(std::string_view word) { return FindCommand(word) != nullptr; }

std::string VersionText() {
  std::string devices;
  for (const qd::pic::Device& device : qd::pic::kDevices) devices.append(" ").append(device.Name);
  return "qd (Quarden) " QD_VERSION "\ndevices:" + devices + "\n";
}

// Fills lines greedily with the words of the text. Any run of white space, line breaks included,
// counts as one gap, so a text cannot carry paragraphs or columns through it. The first line is
// indented like the others, and the result ends with a line break even when the text is empty.
std::string Wrapped(std::string_view text, std::size_t indent) {
  std::string out, line(indent, ' ');
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    // The 1 is the space before the word: a line of 70 takes a word of 9 and reaches 80, while one
    // of 10 starts a new line. The first condition lets a word onto a line that holds only its
    // indent; without it an overlong word would leave a blank line above itself.
    if (line.size() > indent && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
    }
    if (line.size() > indent) line += ' ';
    line += word;
  }
  return out + line + "\n";
}

// Puts together the usage line, the details, the options, the notes and the exit statuses from the
// command's row. An unknown name gives an empty string, not a message.
std::string CommandUsage(std::string_view name) {
  const Command* command = FindCommand(name);
  if (command == nullptr) return "";
  // The usage line and the options every job may take, as far as this one takes them.
  std::string usage = std::string(command->synopsis);
  // These two are added from the options list, so a synopsis in the table must not name them or
  // they would show twice.
  if (Takes(*command, "--wait")) usage += " [--wait SECONDS]";
  if (Takes(*command, "--quiet")) usage += " [--quiet]";
  usage += " [settings options]";
  const std::string head = "usage: qd " + std::string(command->name) + " ";
  // Wrapped indents every line by the length of the head, and the head then replaces the blanks of
  // the first line. For program the head is 18 characters, so continuation lines start in column
  // 19, under the first argument.
  std::string wrapped = Wrapped(usage, head.size());
  std::string out = head + wrapped.substr(head.size()) + "\n" + Wrapped(command->details, 0) + "\nOptions:\n";
  // Shown for every command, as it is a settings option and stands in no command's list. The
  // result is used without a null check, so the --chip row must stay in kSettingOptions.
  out += OptionLines("--chip", "NAME", FindSettingOption("--chip")->about);
  std::istringstream shown{std::string(command->settings_shown)};
  for (std::string setting; shown >> setting;) {
    // A name in settings_shown that is no settings option is passed over without a message.
    if (const SettingOption* option = FindSettingOption(setting)) {
      out += OptionLines(option->name, option->argument, option->about);
    }
  }
  // Walks the option table, not the command's list, so options appear in the same order in every
  // command's usage.
  for (const CommandOption& option : kCommandOptions) {
    if (Takes(*command, option.name)) out += OptionLines(option.name, option.argument, option.about, option.short_name);
  }
  out += "\n";
  out += Wrapped(command->notes, 0);
  out += "\n";
  // A row may bring its own text on exit statuses; an empty one gets the common list.
  return out + Wrapped(command->exit_statuses.empty() ? ExitStatusText() : std::string(command->exit_statuses), 0);
}

std::string CommandList() {
  std::string out;
  for (const Command& command : kCommands) {
    std::string left = "  " + std::string(command.name);
    // Pads the name to a fixed column, two blanks in front included. Resizing also cuts, so a
    // command name may have at most nine letters if a blank is to stay before the summary;
    // "identify", with eight, leaves two.
    left.resize(12, ' ');
    out += left + std::string(command.summary) + "\n";
  }
  return out;
}

// Builds the whole help listing from the same tables the commands are checked against, so a new
// row shows up without a change here. Only the text around the tables is written out by hand.
std::string Usage() {
  std::ostringstream out;
  out << "usage: qd [options]\n"
         "       qd COMMAND [arguments] [options]\n"
         "Runs the Quarden workbench: the menu program QDMAIN02, then what C:\\PIC\\QD2.BAT\n"
         "says, until it is empty. With a command, does that one job on the chip instead\n"
         "(qd COMMAND --help says more):\n"
      << CommandList()
      << "\n" << Wrapped(kSettingsNote, 0) << "\n";
  for (const SettingOption& option : kSettingOptions) {
    const std::string left = std::string("  ") + std::string(option.name) + " " + std::string(option.argument);
    // Pads to column 22, or by one blank when the name is already that long: "  --board NAME" has
    // 14 characters and gets 8, "  --screen-log-progress 1" has 25 and gets 1. The comparison
    // comes before the subtraction because the sizes are unsigned and would wrap round to a huge
    // count.
    out << left << std::string(left.size() < 22 ? 22 - left.size() : 1, ' ')
        << (option.setting.empty() ? "(no setting of its own)" : option.setting) << "\n"
        << Wrapped(About(option.about), 6);
  }
  out << "\nThe commands' own options (qd COMMAND --help says more):\n";
  for (const CommandOption& option : kCommandOptions) {
    std::string left = "  ";
    if (!option.short_name.empty()) left.append(option.short_name).append(", ");
    left.append(option.name);
    if (!option.argument.empty()) left.append(" ").append(option.argument);
    // At least 22 wide and always one blank more than the text, so resizing never cuts a name.
    left.resize(std::max<std::size_t>(left.size() + 1, 22), ' ');
    // The same hanging indent as in CommandUsage: the text is wrapped with the width of the left
    // part as indent, then the first line's blanks are dropped because the left part is already
    // printed.
    out << left << Wrapped("with " + CommandsTaking(option.name), left.size()).substr(left.size());
  }
  out << "\n  --help, -h          this listing, or with a command its usage\n"
         "  --version           the version and the devices known\n\n"
         "Test hook: QD_FIRST_PROGRAM names the program started in place of qdmain02\n"
         "(default qdmain02).\n";
  return out.str();
}

// Checks everything the table can tell before the job's function is called, so a wrong command or
// option ends with kBadInput before that function has run at all.
int RunCommand(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const Command* command = FindCommand(invocation.command);
  if (command == nullptr) {
    err << "qd: unknown command " << invocation.command << "\n(qd --help lists the commands)\n";
    return kBadInput;
  }
  // Help comes before the two checks below, so it also works for "run", which has no function
  // here, and beside an option the command does not take.
  if (invocation.help) {
    out << CommandUsage(command->name);
    return kDone;
  }
  // Of the rows in the table only "run" ends here.
  if (command->run == nullptr) {
    err << "qd: qd " << command->name << " is not a job of the command line (qd " << command->name << " --help)\n";
    return kBadInput;
  }
  // Only names are checked, not values. The list must hold the command's own options alone, as a
  // settings option in it would be refused.
  for (const auto& [name, value] : invocation.options) {
    if (!Takes(*command, name)) {
      err << "qd: qd " << command->name << " takes no " << name << " (qd " << command->name << " --help)\n";
      return kBadInput;
    }
  }
  // The lambda refers to the arguments and the row without copying them, which holds because
  // RunGuarded calls it before returning.
  return RunGuarded(invocation, err, "qd: ", [&] { return command->run(invocation, out, err); });
}

// Runs a job and returns its status, or turns an exception into one line on the error stream, led
// by the prefix, and a status. Anything thrown that is none of the types caught below passes on to
// the caller.
int RunGuarded(const Invocation& invocation, std::ostream& err, std::string_view prefix,
               const std::function<int()>& job) {
  try {
    return job();
  } catch (const CommandFailure& failure) {
    // The thrower chose both the text and the status, so they are passed on as they are.
    err << prefix << failure.message << "\n";
    return failure.status;
  } catch (const qd::RuntimeError& error) {
    // A device that failed in the middle of the job (unplugged, its driver gone).
    const bool reads = invocation.command == "read" || invocation.command == "run";
    err << prefix << "the port's device failed (error " << error.number << "); the chip may be only partly "
        << (reads ? "read" : "written") << "\n";
    return kBoardUnusable;
  } catch (const std::bad_alloc&) {
    // This handler must stay ahead of the one for std::exception, the base class of bad_alloc,
    // which would otherwise catch it first. The message is a fixed text.
    err << prefix << "internal failure: out of memory\n";
    return kInternalFailure;
  } catch (const std::exception& error) {
    // The catch-all for standard exceptions with no handler of their own, so that they end as an
    // internal failure with their text shown.
    err << prefix << "internal failure: " << error.what() << "\n";
    return kInternalFailure;
  }
}

}  // namespace qdcli
