#include "cli/commands.h"

#include <array>
#include <exception>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/chip_commands.h"
#include "cli/job.h"
#include "common/dos/errors.h"

namespace qdcli {

namespace {

constexpr std::size_t kWidth = 80;

const CommandOption kCommandOptions[] = {
    {"--no-verify", "", "program without reading the chip back; the run is then never reported as verified"},
    {"--pace", "seed|chip",
     "chip (the default): wait each device's own published programming time (16C84 and 16F84 10 ms, "
     "16F87x 4 ms); seed: the workbench's 10 ms, as the menu waits"},
    {"--cycles", "N", "run N instruction cycles (Fosc/4) from reset and print the state line; no page"},
    {"--osc", "HZ", "QD_OSC: the chip's oscillator, 1 to 20000000 hertz (default 4000000)"},
    {"--set", "PIN=0|1|open",
     "with --cycles or --break: what the outside world does to an input pin (RB0 to RB7, or any I/O "
     "pin of the chip): holds it low or high, or leaves it open as every pin starts (an open RB pin "
     "reads 1 while PORTB's pull-ups are on); --set RB0=0 RB3=1 sets several"},
    {"--break", "ADDR|LABEL",
     "run from reset until the PC first arrives at the address (hexadecimal) or the listing's label, "
     "then print the state line; at most --cycles N cycles, else 10000000"},
    {"--listing", "FILE",
     "the listing of the program in the chip (our assembler's or gpasm's .lst), for the page's source "
     "panel and --break's labels"},
    {"--wait", "SECONDS", "wait up to SECONDS for a board another process holds (default 0)"},
    {"--quiet", "", "nothing on standard output"},
};

constexpr char kJobNotes[] =
    "The settings options (qd --help) work with every command; no setup run is needed and no work file "
    "is written. While the job runs, a progress bar goes to standard error when it is a terminal; at the "
    "end one line on standard output says what was done.";

constexpr char kExitStatuses[] =
    "Exit status: 0 done and verified; 1 verify or the blank check found differences; 2 bad input (a "
    "missing or damaged file, an image larger than the chip, an unknown option), nothing sent; 3 the "
    "board or port cannot be used, another process holds it, or it gives no read-back where the job needs "
    "it; 130 (128 + the signal) stopped by Ctrl-C or a signal, with the board off.";

constexpr char kRunNotes[] =
    "The settings options (qd --help) work here too. On a real board the chip is read back first: on the "
    "page after the device selection, with the progress line; with --cycles as qd read reads it, with no "
    "setup run and a progress bar on standard error when it is a terminal. No setup is needed on the "
    "simulated board. The board is held for the whole run.";

constexpr char kRunExitStatuses[] =
    "Exit status: 0 done, or --break arrived; 1 --break did not arrive within the cycles, or a damaged "
    "chip file; 2 a bad option; 3 gpsim missing, or a board that cannot be used, is held by another "
    "process or gives no read-back; 4 gpsim failed (it ended or answered nonsense); 130 (128 + the "
    "signal) the read stopped by Ctrl-C or a signal, with the board off.";

// One row per command: adding a command is adding a row.
struct Command {
  std::string_view name;
  std::string_view synopsis;  // what follows "qd NAME"
  std::string_view summary;   // one line of `qd --help`
  std::string_view details;   // the paragraph of `qd NAME --help`
  std::string_view options;   // the command options it takes, blank-separated
  int (*run)(const Invocation&, std::ostream& out, std::ostream& err);  // null: the launcher's own
  std::string_view notes = kJobNotes;
  std::string_view exit_statuses = kExitStatuses;
};

const Command kCommands[] = {
    {"program", "FILE [--chip NAME] [--no-verify] [--pace seed|chip]", "program the chip from a .hex or .obj file",
     "Programs FILE into the chip and verifies everything written. A .hex (INHX8M or INHX32, as gpasm "
     "writes it) goes in whole: the chip is erased, then the program words the file holds, the ID words "
     "and the EEPROM bytes are written, and the configuration word goes last. A .obj is sent as menu "
     "option 2 sends it: GOTO 5 and three NOPs at 0 to 3, then the file's words from 4.",
     "--no-verify --pace --wait --quiet", RunProgram},
    {"verify", "FILE [--chip NAME]", "compare the chip with a .hex or .obj file",
     "Compares the chip with everything FILE holds: program words, ID words, the configuration word (on "
     "the bits the chip keeps) and EEPROM bytes. Nothing is written to the chip.",
     "--pace --wait --quiet", RunVerify},
    {"read", "OUT.hex [--chip NAME]", "read the whole chip into an Intel HEX file",
     "Reads program memory, the ID words, the configuration word and the EEPROM into OUT.hex, as INHX32 "
     "at the addresses gpasm uses. The file is written beside itself and renamed over OUT.hex once "
     "complete, so an older file of that name stays until then.",
     "--pace --wait --quiet", RunRead},
    {"erase", "[--chip NAME]", "erase the chip, code protection too, and check it is blank",
     "Erases the chip with the sequence that also clears code protection (the one the configuration "
     "send uses), then checks that program memory, the ID words, the configuration word and the EEPROM "
     "read as erased.",
     "--pace --wait --quiet", RunErase},
    // The launcher runs it (its page is the main program's); the row gives its help.
    {"run", "[--cycles N] [--break ADDR|LABEL] [--set PIN=LEVEL ...] [--osc HZ]",
     "run the chip in gpsim: the run page, or --cycles N for a script",
     "Runs what is in the chip in gpsim: on the simulated board its file, on a real board the chip read "
     "back. Without --cycles it opens the run page, where the chip's pins and registers move as it runs; "
     "with --cycles it runs N instruction cycles from reset and prints one line of NAME=hex pairs, such as "
     "CYCLES=N PC=0007 W=3C STATUS=18 PORTA=00 PORTB=4D TRISA=1F TRISB=00 (and ports C to E on the "
     "16F87x). With --break it runs until the PC arrives at an address or a label of the listing and "
     "prints that line with LABEL=name.",
     "--cycles --break --osc --set --listing --wait", nullptr, kRunNotes, kRunExitStatuses},
};

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

bool Takes(const Command& command, std::string_view option) {
  std::istringstream names{std::string(command.options)};
  for (std::string name; names >> name;) {
    if (name == option) return true;
  }
  return false;
}

// Words cut at blanks to 80 columns, each line after `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t indent) {
  std::string out, line(indent, ' ');
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) {
    if (line.size() > indent && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line.assign(indent, ' ');
    }
    if (line.size() > indent) line += ' ';
    line += word;
  }
  return out + line + "\n";
}

std::string OptionLines(std::string_view name, std::string_view argument, std::string_view about) {
  std::string left = "  ";
  left.append(name);
  if (!argument.empty()) left.append(" ").append(argument);
  return left.append("\n").append(Wrapped(about, 6));
}

}  // namespace

const CommandOption* FindCommandOption(std::string_view name) {
  for (const CommandOption& option : kCommandOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

bool IsCommand(std::string_view word) { return FindCommand(word) != nullptr; }

std::string CommandUsage(std::string_view name) {
  const Command* command = FindCommand(name);
  if (command == nullptr) return "";
  // The options every job may take, as far as this one takes them.
  std::vector<std::string_view> general;
  if (Takes(*command, "--wait")) general.push_back("[--wait SECONDS]");
  if (Takes(*command, "--quiet")) general.push_back("[--quiet]");
  general.push_back("[settings options]");
  std::string general_line;
  for (std::string_view part : general) general_line.append(general_line.empty() ? "" : " ").append(part);
  std::string out = "usage: qd " + std::string(command->name) + " " + std::string(command->synopsis) + "\n" +
                    Wrapped(general_line, 11 + command->name.size()) + "\n" + Wrapped(command->details, 0) +
                    "\nOptions:\n";
  out += OptionLines("--chip", "NAME",
                     "the device: 16C84, 16F84, 16F873, 16F874, 16F876 or 16F877; on the simulated board also "
                     "the chip in its socket. Without it: the simulated socket's chip (QD_SIM_CHIP, 16F84 by "
                     "default), or on a real board the device chosen last in the menu");
  for (const CommandOption& option : kCommandOptions) {
    if (Takes(*command, option.name)) out += OptionLines(option.name, option.argument, option.about);
  }
  out += "\n";
  out += Wrapped(command->notes, 0);
  out += "\n";
  return out + Wrapped(command->exit_statuses, 0);
}

std::string CommandList() {
  std::string out;
  for (const Command& command : kCommands) {
    std::string left = "  " + std::string(command.name);
    left.resize(12, ' ');
    out += left + std::string(command.summary) + "\n";
  }
  return out;
}

int RunCommand(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const Command* command = FindCommand(invocation.command);
  if (command == nullptr) {
    err << "qd: unknown command " << invocation.command << "\n(qd --help lists the commands)\n";
    return kBadInput;
  }
  if (invocation.help) {
    out << CommandUsage(command->name);
    return kDone;
  }
  if (command->run == nullptr) {
    err << "qd: qd " << command->name << " is not a job of the command line (qd " << command->name << " --help)\n";
    return kBadInput;
  }
  for (const auto& [name, value] : invocation.options) {
    if (!Takes(*command, name)) {
      err << "qd: qd " << command->name << " takes no " << name << " (qd " << command->name << " --help)\n";
      return kBadInput;
    }
  }
  return RunGuarded(invocation, err, "qd: ", [&] { return command->run(invocation, out, err); });
}

int RunGuarded(const Invocation& invocation, std::ostream& err, std::string_view prefix,
               const std::function<int()>& job) {
  try {
    return job();
  } catch (const CommandFailure& failure) {
    err << prefix << failure.message << "\n";
    return failure.status;
  } catch (const qd::RuntimeError& error) {
    // A device that failed in the middle of the job (unplugged, its driver gone).
    const bool reads = invocation.command == "read" || invocation.command == "run";
    err << prefix << "the port's device failed (error " << error.number << "); the chip may be only partly "
        << (reads ? "read" : "written") << "\n";
    return kBoardUnusable;
  } catch (const std::exception& error) {
    err << prefix << error.what() << "\n";
    return kBoardUnusable;
  }
}

}  // namespace qdcli
