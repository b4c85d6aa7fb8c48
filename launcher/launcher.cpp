#include "launcher/launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "common/console/console.h"
#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "launcher/children.h"
#include "launcher/run_command.h"

namespace qdlaunch {

namespace {

constexpr const char kBatchFile[] = "C:\\PIC\\QD2.BAT";

using qd::Lower;

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsDriveOnly(const std::string& lower) {
  return lower.size() == 2 && lower[1] == ':' && lower[0] >= 'a' && lower[0] <= 'z';
}

// "cd\pic", "cd \pic", "cd.." and the like: the folder after "cd", or nullopt
// when the line is not a cd.
std::optional<std::string> ChangeDirectoryTarget(const std::string& line) {
  std::string lower = Lower(line);
  if (lower.rfind("cd", 0) != 0 || lower.size() < 3) return std::nullopt;
  char next = lower[2];
  if (next != ' ' && next != '\t' && next != '\\' && next != '.') return std::nullopt;
  std::string target = Trim(line.substr(2));
  if (target.empty()) return std::nullopt;
  return target;
}

std::optional<std::string> EditTarget(const std::string& line) {
  std::string lower = Lower(line);
  if (lower.rfind("edit", 0) != 0 || lower.size() < 5 || (lower[4] != ' ' && lower[4] != '\t')) {
    return std::nullopt;
  }
  std::string target = Trim(line.substr(4));
  if (target.empty()) return std::nullopt;
  return target;
}

enum class BatchEnd { kRanOut, kStartAgain, kFailed, kToldToEnd };

BatchEnd CarryOutBatch(qd::Drive& drive, qd::Files& files, const qd::Settings& settings,
                       const Runner& runner, std::ostream& messages) {
  std::vector<std::string> lines;
  try {
    lines = files.ReadLines(kBatchFile);
  } catch (const qd::RuntimeError&) {
    messages << "qd: " << kBatchFile << ": cannot be read\n";
    return BatchEnd::kFailed;
  }
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    std::string lower = Lower(line);
    if (line.empty()) continue;
    try {
      if (IsDriveOnly(lower)) {
        drive.ChangeDirectory(line);
        continue;
      }
      if (auto target = ChangeDirectoryTarget(line)) {
        drive.ChangeDirectory(*target);
        continue;
      }
      if (auto target = EditTarget(line)) {
        std::optional<std::filesystem::path> host = drive.Resolve(*target);
        if (!host) throw qd::RuntimeError{qd::kBadFileName};
        if (settings.Headless()) {
          messages << "edit " << *target << "\n";
        } else if (runner.run_editor(host->string()) < 0) {
          // As DOS goes on past a command it cannot find, so does the batch.
          messages << "qd: no editor could be started for " << *target
                   << " (set VISUAL or EDITOR)\n";
          if (runner.wait_for_user) runner.wait_for_user();
        }
        if (runner.ending_signal && runner.ending_signal() != 0) return BatchEnd::kToldToEnd;
        continue;
      }
      if (lower == "qd.bat" || lower == "qd") return BatchEnd::kStartAgain;
    } catch (const qd::RuntimeError&) {
      // A folder that does not exist, a file name outside the drives: refused.
    }
    messages << "qd: QD2.BAT: cannot run: " << line << "\n";
    return BatchEnd::kFailed;
  }
  return BatchEnd::kRanOut;
}

struct OptionInfo {
  const char* option;
  const char* argument;
  const char* setting;
  const char* about;
  std::string qd::Settings::*field;
};

const OptionInfo kOptions[] = {
    {"--root", "DIR", "QD_ROOT", "folder of the DOS drives and the board folder (default ~/.local/share/quarden)", &qd::Settings::root},
    {"--board", "NAME", "QD_BOARD", "sim, ppdev or ioport (default sim)", &qd::Settings::board},
    {"--display", "NAME", "QD_DISPLAY", "terminal or headless (default terminal when standard input is a terminal, else headless)", &qd::Settings::display},
    {"--clock", "V", "QD_CLOCK", "real, virtual or virtual:YYYY-MM-DDTHH:MM:SS (default real)", &qd::Settings::clock},
    {"--chip", "NAME", "QD_SIM_CHIP", "simulated chip: 16C84, 16F84, 16F873, 16F874, 16F876, 16F877 or none (default 16F84)", &qd::Settings::sim_chip},
    {"--fault", "F", "QD_SIM_FAULT", "simulated failure: noack, stuck:N, stuckconfig or slow:MS (default none)", &qd::Settings::sim_fault},
    {"--parport", "LIST", "QD_PARPORT", "ppdev devices of port registers 1,2,3 (default /dev/parport0,/dev/parport1,/dev/parport2)", &qd::Settings::parport},
    {"--screen-log", "FILE", "QD_SCREEN_LOG", "file the headless screen snapshots are appended to (default none)", &qd::Settings::screen_log},
    {"--screen-png", "DIR", "QD_SCREEN_PNG", "folder for the headless snapshots as NNNN.png (default none)", &qd::Settings::screen_png},
    {"--screen-log-progress", "1", "QD_SCREEN_LOG_PROGRESS", "1: a headless snapshot also at each change of a long job's progress line (default off)", &qd::Settings::screen_log_progress},
    {"--port-trace", "FILE", "QD_PORT_TRACE", "file every port access is appended to (default none)", &qd::Settings::port_trace},
    {"--port-trace-times", "1", "QD_PORT_TRACE_TIMES", "1: each trace line ends with the nanoseconds since the trace began (default off)", &qd::Settings::port_trace_times},
    {"--printer", "P", "QD_PRINTER", "print command, or file:PATH (default lp)", &qd::Settings::printer},
};

// The values the programs would refuse, refused here before anything starts.
std::string CheckValues(const qd::Settings& settings) {
  if (!settings.display.empty() && settings.display != "terminal" && settings.display != "headless") {
    return "--display must be terminal or headless, not \"" + settings.display + "\"";
  }
  if (settings.board != "sim" && settings.board != "ppdev" && settings.board != "ioport") {
    return "--board must be sim, ppdev or ioport, not \"" + settings.board + "\"";
  }
  if (settings.root.empty()) return "--root needs a folder";
  return "";
}

// Why a program could not write QD2.BAT, as far as can be seen from outside.
std::string WhyBatchNotWritten(qd::Drive& drive) {
  const std::optional<std::filesystem::path> host = drive.TryResolve(kBatchFile);
  if (!host) return "it is a link that leads out of the drive root";
  struct stat info {};
  if (::stat(host->c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if ((info.st_mode & 0222) == 0) return "it is read-only";
  }
  if (::access(host->parent_path().c_str(), W_OK) != 0) return "the folder C:\\PIC cannot be written";
  return "the disk refused it";
}

// The port register the work files name (setup's choice), 1 before setup
// has run or when they cannot say.
int PortRegisterInUse(qd::Drive& drive, qd::RuntimeErrors& errors) {
  qd::Files files(drive, errors);  // its own: a failed read may leave its file open
  try {
    qd::FunctionFacts facts;
    qd::LinkSettingValues link;
    qd::ReadFactsFile(files, qd::kFactsFile, facts, link);
    const int index = static_cast<int>(link.PortRegisterIndex);
    if (index >= 1 && index <= 3) return index;
  } catch (const qd::RuntimeError&) {
  }
  return 1;
}

}  // namespace

int Run(const qd::Settings& settings, const std::string& first_program, const Runner& runner,
        std::ostream& messages) {
  qd::RuntimeErrors errors;
  if (const std::string problem = qd::DriveRootProblem(settings.root); !problem.empty()) {
    messages << "qd: " << problem << "\n";
    return 1;
  }
  qd::Drive drive(settings.root, errors);
  qd::Files files(drive, errors);
  // A board that cannot be reached is said here, in the shell, before any
  // program takes the screen.
  if (const std::string problem = qd::BoardProblem(settings, PortRegisterInUse(drive, errors));
      !problem.empty()) {
    messages << "qd: " << problem;
    return 3;
  }
  const auto told_to_end = [&runner] { return runner.ending_signal ? runner.ending_signal() : 0; };
  while (true) {
    int status = runner.run_program(first_program);
    if (status == 0 && told_to_end() != 0) status = 128 + told_to_end();
    if (status == qd::kEditBatchNotWrittenStatus) {
      // The user quit; the batch left from before must not be carried out.
      messages << "qd: " << kBatchFile << " could not be written (" << WhyBatchNotWritten(drive)
               << "), so the workbench has ended\n";
      return 1;
    }
    if (status != 0) {
      // Keys running out is how scripted runs end; a program ended by Ctrl-C
      // has said so itself, naming itself.
      if (status != qd::kKeysRanOutStatus && status != 128 + SIGINT) {
        // The program started may have handed over to others since: name the run.
        messages << "qd: the workbench (started as " << first_program << ") ended with status "
                 << status << "\n";
      }
      return status;
    }
    switch (CarryOutBatch(drive, files, settings, runner, messages)) {
      case BatchEnd::kRanOut:
        return 0;
      case BatchEnd::kFailed:
        return 1;
      case BatchEnd::kToldToEnd:
        messages << "qd: ended by signal " << runner.ending_signal() << "\n";
        return 128 + runner.ending_signal();
      case BatchEnd::kStartAgain:
        break;
    }
  }
}

CommandLine ParseCommandLine(int argc, const char* const* argv, qd::Settings settings) {
  CommandLine result;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      result.help = true;
      continue;
    }
    if (argument.empty() || argument[0] != '-') {
      // The first word that is no option names the command; the rest are its.
      if (result.command.empty()) {
        if (!qdcli::IsCommand(argument)) {
          result.error = "unknown command " + argument;
          break;
        }
        result.command = argument;
      } else {
        result.arguments.push_back(argument);
      }
      continue;
    }
    std::string name = argument, value;
    bool has_value = false;
    if (std::size_t equals = argument.find('='); argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      has_value = true;
    }
    const OptionInfo* option = nullptr;
    for (const OptionInfo& candidate : kOptions) {
      if (name == candidate.option) option = &candidate;
    }
    const qdcli::CommandOption* command_option = option == nullptr ? qdcli::FindCommandOption(name) : nullptr;
    if (option == nullptr && command_option == nullptr) {
      result.error = "unknown option " + argument;
      break;
    }
    const bool needs_value = option != nullptr || !command_option->argument.empty();
    if (!needs_value && has_value) {
      result.error = name + " takes no value";
      break;
    }
    if (needs_value && !has_value) {
      // "--root --display headless" lacks the folder: the next option is no value.
      if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
        result.error = name + " needs a value (" +
                       std::string(option != nullptr ? option->argument : command_option->argument) + ")";
        break;
      }
      value = argv[++i];
    }
    if (option == nullptr) {
      result.command_options.emplace_back(name, value);
      continue;
    }
    settings.*(option->field) = value;
    if (option->field == &qd::Settings::sim_chip) result.chip_given = true;
  }
  if (result.error.empty() && result.command.empty() && !result.command_options.empty()) {
    result.error = result.command_options.front().first + " belongs to a command (qd --help lists them)";
  }
  if (result.error.empty() && !result.help) result.error = CheckValues(settings);
  result.settings = settings;
  return result;
}

std::string Usage() {
  std::ostringstream out;
  out << "usage: qd [options]\n"
         "       qd COMMAND [arguments] [options]\n"
         "Runs the Quarden workbench: the menu program QDMAIN02, then what C:\\PIC\\QD2.BAT\n"
         "says, until it is empty. With a command, does that one job on the chip instead\n"
         "(qd COMMAND --help says more):\n"
      << qdcli::CommandList()
      << "\nEach option sets the setting beside it (an environment variable, which may be\n"
         "set instead) and is passed on to the programs; they work with every command.\n\n";
  // The explanation of each option under its name, cut at blanks to 80 columns.
  constexpr std::size_t kIndent = 6, kWidth = 80;
  for (const OptionInfo& option : kOptions) {
    const std::string left = std::string("  ") + option.option + " " + option.argument;
    out << left << std::string(left.size() < 22 ? 22 - left.size() : 1, ' ') << option.setting
        << "\n";
    std::string line(kIndent, ' ');
    std::istringstream words(option.about);
    for (std::string word; words >> word;) {
      if (line.size() > kIndent && line.size() + 1 + word.size() > kWidth) {
        out << line << "\n";
        line.assign(kIndent, ' ');
      }
      if (line.size() > kIndent) line += ' ';
      line += word;
    }
    out << line << "\n";
  }
  out << "  --help              this listing\n\n"
         "Test hook: QD_FIRST_PROGRAM names the program started in place of qdmain02\n"
         "(default qdmain02).\n";
  return out.str();
}

int Main(int argc, const char* const* argv) {
  if (IsRunCommand(argc, argv)) return RunCommand(argc, argv, std::cout, std::cerr);
  CommandLine line = ParseCommandLine(argc, argv, qd::Settings::FromEnvironment());
  if (line.help && line.command.empty()) {
    std::cout << Usage();
    return 0;
  }
  if (!line.error.empty()) {
    std::cerr << "qd: " << line.error << "\n(qd --help lists the commands and options)\n";
    return 2;
  }
  if (!line.command.empty()) {
    qdcli::Invocation invocation;
    invocation.command = line.command;
    invocation.arguments = line.arguments;
    invocation.options = line.command_options;
    invocation.settings = line.settings;
    invocation.chip_given = line.chip_given;
    invocation.help = line.help;
    return qdcli::RunCommand(invocation, std::cout, std::cerr);
  }
  qd::Settings settings = line.settings;
  // Decided once here, so that the programs and the batch agree on it.
  if (settings.display.empty()) settings.display = settings.Headless() ? "headless" : "terminal";
  settings.Export();

  // Told to end, the launcher passes it on to the program it runs and waits;
  // a program killed outright has left the board as it was: off it goes.
  ForwardEndingSignals();
  Runner runner;
  runner.run_program = [&settings](const std::string& program) {
    std::string path = qd::ExecutableDirectory() + "/" + program;
    ChildEnd end = RunChild({path});
    if (end.status < 0) {
      std::cerr << "qd: cannot start " << path << "\n";
      return 127;
    }
    if (end.signal != 0) SwitchBoardOff(settings, std::cerr);
    return end.status;
  };
  runner.run_editor = [](const std::string& host_path) {
    std::vector<std::string> editor = qd::EditorCommand(host_path);
    return editor.empty() ? -1 : RunChild(editor).status;
  };
  runner.ending_signal = EndingSignalReceived;
  // In a terminal the menu would wipe the message at once: it stays until
  // Enter is pressed.
  runner.wait_for_user = [] {
    if (::isatty(STDIN_FILENO) == 0 || ::isatty(STDERR_FILENO) == 0) return;
    std::cerr << "qd: press Enter to go back to the workbench." << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
  };

  // The full-screen display needs a terminal that can place the cursor: say
  // so here, before anything starts, rather than from inside a program.
  if (settings.display == "terminal") {
    if (const std::string problem = qd::TerminalProblem(); !problem.empty()) {
      std::cerr << "qd: " << problem << "\n";
      return 2;
    }
  }

  // Headless, the keys on standard input are the keyboard of the whole run.
  std::unique_ptr<qd::RunKeysFile> keys;
  if (settings.display == "headless") keys = qd::RunKeysFile::FromStandardInput(settings.root);
  const int status = Run(settings, settings.first_program, runner, std::cerr);
  const bool no_keys = keys != nullptr && keys->Empty();
  keys.reset();
  if (no_keys && status == qd::kKeysRanOutStatus) std::cerr << qd::NoKeysMessage("qd");
  return status;
}

}  // namespace qdlaunch
