#include "launcher/launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "common/console/console.h"
#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/pic/devices.h"
#include "common/platform/clock.h"
#include "common/run/run.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "common/text/append_stream.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "launcher/children.h"
#include "launcher/run_command.h"

namespace qdlaunch {

namespace {

constexpr const char kBatchFile[] = "C:\\PIC\\QD2.BAT";

using qd::Lower;
using qd::EqualIgnoringCase;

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

// The values the programs would refuse, refused here before anything starts.
std::string CheckValues(const qd::Settings& settings, const CommandLine& line) {
  if (!settings.display.empty() && settings.display != "terminal" && settings.display != "headless") {
    return "--display must be terminal or headless, not \"" + settings.display + "\"";
  }
  if (settings.board != "sim" && settings.board != "ppdev" && settings.board != "ioport") {
    return "--board must be sim, ppdev or ioport, not \"" + settings.board + "\"";
  }
  if (settings.root.empty()) return "--root needs a folder";
  try {
    qd::MakeClock(settings.clock);
  } catch (const std::exception&) {
    return "--clock must be real, virtual or virtual:YYYY-MM-DDTHH:MM:SS, not \"" + settings.clock + "\"";
  }
  if (line.chip_given && qd::pic::FindDevice(line.chip) == nullptr) {
    return "--chip must be " + qdcli::About("{chips}") + ", not \"" + line.chip + "\"" +
           (qd::EqualIgnoringCase(line.chip, "none") ? " (an empty simulated socket is --socket none)" : "");
  }
  if (!settings.sim_chip.empty() && !qd::EqualIgnoringCase(settings.sim_chip, "none") &&
      qd::pic::FindDevice(settings.sim_chip) == nullptr) {
    return "--socket (QD_SIM_CHIP) must be " + qd::pic::DeviceNameList("none") + ", not \"" + settings.sim_chip +
           "\"";
  }
  if (!settings.osc.empty() && !qd::run::ParseOscHz(settings.osc)) {
    return "--osc (QD_OSC) needs a frequency in hertz from 1 to 20000000, not \"" + settings.osc + "\"";
  }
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
  const char* socket_setting = std::getenv("QD_SIM_CHIP");
  result.socket_given = socket_setting != nullptr && *socket_setting != '\0';
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      result.help = true;
      continue;
    }
    if (argument == "--version") {
      result.version = true;
      continue;
    }
    if (argument.empty() || argument[0] != '-' || argument == "-") {
      // The first word that is no option names the command; the rest are its.
      if (result.command.empty()) {
        if (!qdcli::IsCommand(argument)) {
          result.error = "unknown command " + qdcli::Quoted(argument);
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
    const qdcli::SettingOption* option = qdcli::FindSettingOption(name);
    const qdcli::CommandOption* command_option = option == nullptr ? qdcli::FindCommandOption(name) : nullptr;
    if (option == nullptr && command_option == nullptr) {
      result.error = "unknown option " + qdcli::Quoted(argument);
      break;
    }
    if (command_option != nullptr) name = command_option->name;  // -v is --verbose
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
    if (option->field == nullptr) {  // --chip: the device
      result.chip = value;
      result.chip_given = true;
      continue;
    }
    settings.*(option->field) = value;
    if (option->field == &qd::Settings::sim_chip) result.socket_given = true;
  }
  if (result.error.empty() && result.command.empty() && !result.command_options.empty()) {
    const std::string& name = result.command_options.front().first;
    result.error = name + " belongs to " + qdcli::CommandsTaking(name) + " (qd --help lists the options)";
  }
  // An unnamed socket holds the device named, as it always has.
  if (result.chip_given && !result.socket_given && qd::pic::FindDevice(result.chip) != nullptr) {
    settings.sim_chip = std::string(qd::pic::FindDevice(result.chip)->Name);
  }
  if (result.error.empty() && !result.help && !result.version) result.error = CheckValues(settings, result);
  result.settings = settings;
  return result;
}

std::string Usage() { return qdcli::Usage(); }

int Main(int argc, const char* const* argv) {
  if (IsRunCommand(argc, argv)) return RunCommand(argc, argv, std::cout, std::cerr);
  CommandLine line = ParseCommandLine(argc, argv, qd::Settings::FromEnvironment());
  if (line.help && line.command.empty()) {
    std::cout << Usage();
    return 0;
  }
  if (line.version) {
    std::cout << qdcli::VersionText();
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
    invocation.chip = line.chip;
    invocation.socket_given = line.socket_given;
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

  // The screen log and the port trace are streams for the whole run: held
  // open here, a FIFO keeps its reader from one program to the next, and one
  // that nothing reads is refused before anything starts.
  std::vector<int> streams;
  for (const auto& [path, what] : {std::pair{settings.display == "headless" ? settings.screen_log : "", "screen log"},
                                   std::pair{settings.port_trace, "port trace"}}) {
    if (path.empty()) continue;
    const int fd = qd::OpenAppendStream(path);
    if (fd < 0) {
      std::cerr << "qd: cannot write the " << what << " " << path << ": " << qd::AppendStreamProblem(errno) << "\n";
      return 2;
    }
    streams.push_back(fd);
  }

  // Headless, the keys on standard input are the keyboard of the whole run.
  std::unique_ptr<qd::RunKeysFile> keys;
  ::signal(SIGXFSZ, SIG_IGN);  // a file-size limit (ulimit -f) is met as a full disk is
  try {
    if (settings.display == "headless") keys = qd::RunKeysFile::FromStandardInput(settings.root);
  } catch (const std::runtime_error& error) {
    std::cerr << "qd: " << error.what() << "\n";
    return 2;
  }
  const int status = Run(settings, settings.first_program, runner, std::cerr);
  const bool no_keys = keys != nullptr && keys->Empty();
  keys.reset();
  if (no_keys && status == qd::kKeysRanOutStatus) std::cerr << qd::NoKeysMessage("qd");
  return status;
}

}  // namespace qdlaunch
