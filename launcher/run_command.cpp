#include "launcher/run_command.h"

#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/chip_commands.h"
#include "cli/commands.h"
#include "cli/job.h"
#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/pic/devices.h"
#include "common/platform/board_lock.h"
#include "common/platform/settings.h"
#include "common/run/listing.h"
#include "common/run/run.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "common/console/console.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "launcher/children.h"
#include "launcher/launcher.h"

namespace qdlaunch {

namespace {

// --break without --cycles runs at most this many.
constexpr std::uint64_t kBreakCycles = 10'000'000;

// The settings options that take a value, so that the value is not taken for
// a command.
bool TakesValue(const std::string& argument) {
  // "--chip 16F84" is two words and "--chip=16F84" one, so an equals sign means that the value is
  // already there. A word with a single dash, such as "-h", takes none.
  return argument.rfind("--", 0) == 0 && argument.find('=') == std::string::npos &&
         argument != "--help";
}

}  // namespace

RunOptions ParseRunArguments(int argc, const char* const* argv) {
  RunOptions options;
  options.rest.push_back(argc > 0 ? argv[0] : "qd");
  bool command_seen = false;
  bool after_set = false;
  for (int i = 1; i < argc && options.error.empty(); ++i) {
    std::string argument = argv[i];
    std::string name = argument, value;
    bool has_value = false;
    if (const std::size_t equals = argument.find('=');
        argument.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      has_value = true;
    }
    const bool run_option = name == "--osc" || name == "--cycles" || name == "--set" ||
                            name == "--wait" || name == "--break" || name == "--listing";
    if (run_option) {
      if (!has_value) {
        if (i + 1 >= argc || std::string(argv[i + 1]).rfind("--", 0) == 0) {
          options.error = name + " needs a value";
          break;
        }
        value = argv[++i];
      }
      if (name == "--osc") options.osc = value, options.has_osc = true;
      if (name == "--cycles") options.cycles = value, options.has_cycles = true;
      if (name == "--set") options.sets.push_back(value);
      if (name == "--wait") options.wait = value, options.has_wait = true;
      if (name == "--break") options.break_at = value, options.has_break = true;
      if (name == "--listing") options.listing = value, options.has_listing = true;
      after_set = name == "--set";
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--quiet") {
      options.quiet = true;
      continue;
    }
    // A command's option that qd run does not take is refused, naming it.
    if (const qdcli::CommandOption* other = qdcli::FindCommandOption(name);
        other != nullptr && !qdcli::Takes(*qdcli::FindCommand("run"), other->name)) {
      options.error = "qd run takes no " + std::string(other->name);
      break;
    }
    if (argument.rfind("-", 0) != 0) {
      if (!command_seen && argument == "run") {
        command_seen = true;
        continue;
      }
      // "--set RB0=1 RB1=0": the pairs after a --set.
      if (after_set && argument.find('=') != std::string::npos) {
        options.sets.push_back(argument);
        continue;
      }
      options.error = "qd run takes no argument " + argument;
      break;
    }
    after_set = false;
    options.rest.push_back(argument);
    if (TakesValue(argument) && i + 1 < argc) options.rest.push_back(argv[++i]);
  }
  return options;
}

namespace {

// The link settings setup wrote; read-back 0 and register 1 before it has run.
qd::LinkSettingValues LinkOfFacts(const qd::Settings& settings) {
  qd::RuntimeErrors errors;
  qd::Drive drive(settings.root, errors);
  qd::Files files(drive, errors);
  qd::LinkSettingValues link;
  try {
    qd::FunctionFacts facts;
    qd::ReadFactsFile(files, qd::kFactsFile, facts, link);
    return link;
  } catch (const qd::RuntimeError&) {
  }
  return {1, 0, 0};
}

bool SimulatedBoard(const qd::Settings& settings) {
  return settings.board.empty() || settings.board == "sim";
}

// What --set does to input pins of the device; "" when all are good, else
// why one is not.
std::string ReadLevels(const qd::pic::Device& device, const std::vector<std::string>& sets,
                       std::vector<std::pair<qd::run::Pin, qd::run::Level>>& levels) {
  for (const std::string& set : sets) {
    const std::size_t equals = set.find('=');
    const std::string pin_name = set.substr(0, equals);
    const std::string level = equals == std::string::npos ? "" : set.substr(equals + 1);
    const auto pin = qd::run::ParsePin(device, pin_name);
    const auto parsed = qd::run::ParseLevel(level);
    if (!pin || !parsed) {
      return "--set needs PIN=0, PIN=1 or PIN=open with an I/O pin of the PIC" +
             std::string(device.Name) + ", not \"" + set + "\"";
    }
    levels.emplace_back(*pin, *parsed);
  }
  return "";
}

// The run without a page: from reset for `cycles`, or to --break's address
// (at most `cycles`), the state line on `out`.
struct ScriptRun {
  std::uint64_t cycles = 0;
  bool has_break = false;
  std::string break_at;
  std::string listing;  // --listing, "" for the one beside the file sent
  std::string root;
};

int RunImage(const std::string& gpsim, const qd::run::ChipImage& image, long osc_hz,
             const std::vector<std::pair<qd::run::Pin, qd::run::Level>>& levels,
             const ScriptRun& run, bool quiet, std::ostream& out, std::ostream& messages) {
  std::optional<std::uint16_t> address;
  qd::run::Listing program;
  if (run.has_break) {
    const qd::run::ChipProgram found = qd::run::ProgramOfChip(run.root, image, run.listing);
    program = found.Program;
    address = qd::run::ParseAddress(program, *image.Device, run.break_at);
    if (!address) {
      messages << "qd run: --break needs a program address (hexadecimal) or a label of the "
                  "listing, not \""
               << run.break_at << "\""
               << (found.Note == qd::run::kListingMismatch ? " (the listing does not match the chip)"
                   : program.Decoded                       ? " (there is no listing of the chip)"
                                                           : "")
               << "\n";
      return 2;
    }
  }
  try {
    const auto engine = qd::run::StartGpsim(gpsim, image, osc_hz);
    for (const auto& [pin, level] : levels) engine->SetInput(pin, level);
    if (address) engine->SetBreakpoint(*address, true);
    const qd::run::ChipState state = engine->Advance(run.cycles);
    const bool arrived = address && (state.AtBreakpoint || state.Pc == *address);
    std::string line = qd::run::StateLine(*image.Device, state);
    if (arrived) {
      const auto label = program.Labels.find(*address);
      if (label != program.Labels.end()) line += " LABEL=" + label->second;
    }
    if (!quiet) out << line << "\n";
    out.flush();
    if (!out) {
      messages << "qd run: cannot write standard output\n";
      return qdcli::kBadInput;
    }
    return address && !arrived ? qdcli::kDifferences : qdcli::kDone;
  } catch (const std::exception& error) {
    // gpsim ended or answered nonsense: the engine's failure, not the board's.
    messages << "qd run: " << error.what() << "\n";
    return qdcli::kInternalFailure;
  }
}

// The board held for the run, waiting up to --wait; null with the reason on
// `messages` when another process holds it.
std::unique_ptr<qd::BoardLock> HoldBoard(const qd::Settings& settings, double wait_seconds,
                                         std::ostream& messages, bool& refused) {
  refused = false;
  try {
    return qd::BoardLock::Take(qd::BoardLock::PathFor(settings, 1), wait_seconds);
  } catch (const qd::BoardRefused& error) {
    messages << "qd run: " << error.what()
             << (wait_seconds > 0 ? "" : " (--wait SECONDS waits for it)") << "\n";
    refused = true;
  }
  return nullptr;
}

// The page alone: the main program run once, told by the setting to open
// the page and to end after it. No batch is carried out, so a fresh drive
// root needs no setup and no work file is written.
int RunPage(qd::Settings settings, int register_index, std::ostream& messages) {
  if (const std::string problem = qd::DriveRootProblem(settings.root); !problem.empty()) {
    messages << "qd run: " << problem << "\n";
    return 1;
  }
  if (!SimulatedBoard(settings)) {
    if (const std::string problem = qd::BoardProblem(settings, register_index); !problem.empty()) {
      messages << "qd run: " << problem;
      return 3;
    }
  }
  if (settings.display.empty()) settings.display = settings.Headless() ? "headless" : "terminal";
  settings.Export();
  if (settings.display == "terminal") {
    if (const std::string problem = qd::TerminalProblem(); !problem.empty()) {
      messages << "qd run: " << problem << "\n";
      return 2;
    }
  }
  ForwardEndingSignals();
  std::unique_ptr<qd::RunKeysFile> keys;
  if (settings.display == "headless") keys = qd::RunKeysFile::FromStandardInput(settings.root);
  const std::string path = qd::ExecutableDirectory() + "/qdmain02";
  const ChildEnd end = RunChild({path});
  if (end.status < 0) {
    messages << "qd run: cannot start " << path << "\n";
    return 127;
  }
  // A main program killed outright has left the board as it was: off it goes.
  if (end.signal != 0) SwitchBoardOff(settings, messages);
  const bool no_keys = keys != nullptr && keys->Empty();
  keys.reset();
  if (no_keys && end.status == qd::kKeysRanOutStatus) messages << qd::NoKeysMessage("qd");
  return end.status;
}

}  // namespace

// Steps over options with their values as TakesValue sees them: "--chip 16F84 run" is true,
// because 16F84 is skipped, and "read run" is false, because "read" comes first.
bool IsRunCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("-", 0) != 0) return argument == "run";
    if (TakesValue(argument)) ++i;
  }
  return false;
}

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& messages,
               const std::function<std::unique_ptr<qd::Port>()>& board_port) {
  RunOptions options = ParseRunArguments(argc, argv);
  if (options.help) {
    out << qdcli::CommandUsage("run");
    return 0;
  }
  if (!options.error.empty()) {
    messages << "qd run: " << options.error << "\n(qd run --help lists the options)\n";
    return 2;
  }
  std::vector<const char*> rest;
  for (const std::string& argument : options.rest) rest.push_back(argument.c_str());
  CommandLine line =
      ParseCommandLine(static_cast<int>(rest.size()), rest.data(), qd::Settings::FromEnvironment());
  if (!line.error.empty()) {
    messages << "qd run: " << line.error << "\n(qd run --help lists the options)\n";
    return 2;
  }
  const qd::Settings& settings = line.settings;

  if (!options.has_osc && !settings.osc.empty()) options.osc = settings.osc, options.has_osc = true;
  long osc_hz = qd::run::kDefaultOscHz;
  if (options.has_osc) {
    const auto hz = qd::run::ParseOscHz(options.osc);
    if (!hz) {
      messages << "qd run: --osc needs a frequency in hertz from 1 to 20000000, not \""
               << options.osc << "\"\n";
      return 2;
    }
    osc_hz = *hz;
  }

  // Without --cycles or --break the page opens.
  const bool script = options.has_cycles || options.has_break;
  // The device: the chip in the simulated socket. On a real board the page
  // asks for it; a script takes the one --chip names, else the one chosen last.
  const bool simulated = SimulatedBoard(settings);
  const std::string chip = settings.sim_chip.empty() ? std::string(qd::pic::kDefaultDeviceName) : settings.sim_chip;
  const qd::pic::Device* device = nullptr;
  if (simulated && qd::Lower(chip) == "none") {
    messages
        << "qd run: the simulated board's socket is empty (--socket none): there is no chip to run\n";
    return 3;
  }
  if (simulated || (!script && !settings.sim_chip.empty())) {
    device = qd::pic::FindDevice(chip);
    if (device == nullptr) {
      messages << "qd run: --chip must be " << qdcli::About("{chips}") << ", not \"" << qdcli::Quoted(chip)
               << "\"\n";
      return 2;
    }
  }

  if (!options.sets.empty() && !script) {
    messages << "qd run: --set goes with --cycles or --break (on the page, keys 0 to 7 move the "
                "RB pins)\n";
    return 2;
  }
  if (options.has_wait && !script && !simulated) {
    messages << "qd run: --wait goes with --cycles or --break on a real board (the page waits for "
                "no board there)\n";
    return 2;
  }
  std::vector<std::pair<qd::run::Pin, qd::run::Level>> levels;
  if (simulated) {
    if (const std::string problem = ReadLevels(*device, options.sets, levels); !problem.empty()) {
      messages << "qd run: " << problem << "\n";
      return 2;
    }
  }
  ScriptRun run;
  run.cycles = options.has_break ? kBreakCycles : 0;
  run.has_break = options.has_break;
  run.break_at = options.break_at;
  run.root = settings.root;
  if (options.has_cycles) {
    const std::string& text = options.cycles;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), run.cycles);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
      messages << "qd run: --cycles needs a number of instruction cycles, not \"" << text << "\"\n";
      return 2;
    }
  }
  if (options.has_listing) {
    std::error_code ignored;
    const std::filesystem::path path = std::filesystem::absolute(options.listing, ignored);
    if (!qd::run::ReadListing(path.string())) {
      messages << "qd run: --listing needs our assembler's or gpasm's listing, and \""
               << options.listing << "\" cannot be read as one\n";
      return 2;
    }
    run.listing = path.string();
  }
  // On a real board the chip is read as the command line's jobs read it.
  qdcli::Invocation invocation;
  invocation.command = "run";
  invocation.settings = settings;
  invocation.chip_given = line.chip_given;
  invocation.chip = line.chip;
  invocation.socket_given = line.socket_given;
  if (options.has_wait) invocation.options.emplace_back("--wait", options.wait);
  invocation.board_port = board_port;
  qdcli::JobOptions job_options;
  try {
    job_options = qdcli::ReadJobOptions(invocation);
  } catch (const qdcli::CommandFailure& failure) {
    messages << "qd run: " << failure.message << "\n";
    return 2;
  }

  const std::string gpsim = qd::run::FindGpsim();
  if (gpsim.empty()) {
    messages << "qd run: " << qd::run::kGpsimMissing
             << "; install it with: " << qd::run::kInstallGpsim << "\n";
    return 3;
  }

  if (!script) {
    const qd::LinkSettingValues facts = LinkOfFacts(settings);
    if (!simulated && static_cast<int>(facts.ReadbackFlag) != 1) {
      messages << "qd run: this port gives no read-back (setup's port test, menu Z): the chip in "
                  "the board\n"
                  "cannot be read to run it\n";
      return 3;
    }
    // A board another process holds is said here, in the shell (waiting up
    // to --wait); the page takes it for its run.
    if (simulated) {
      bool refused = false;
      HoldBoard(settings, job_options.wait_seconds, messages, refused);
      if (refused) return 3;
    }
    // The page is the main program's: it is told by the setting, and Q on it
    // goes back to the shell.
    ::setenv(qd::run::kRunPageVariable, "1", 1);
    ::setenv(qd::run::kOscVariable, std::to_string(osc_hz).c_str(), 1);
    if (!run.listing.empty()) ::setenv(qd::run::kListingVariable, run.listing.c_str(), 1);
    qd::Settings page_settings = settings;
    page_settings.osc = std::to_string(osc_hz);
    const int index = static_cast<int>(facts.PortRegisterIndex);
    return RunPage(page_settings, index >= 1 && index <= 3 ? index : 1, messages);
  }

  if (simulated) {
    // The chip file is read and run with the board held, as every job on
    // the chip holds it: never half-written by a job in another terminal.
    bool refused = false;
    const auto lock = HoldBoard(settings, job_options.wait_seconds, messages, refused);
    if (refused) return 3;
    qd::run::ChipImage image;
    try {
      image =
          qd::run::SimChipImage((std::filesystem::path(settings.root) / "board").string(), *device);
    } catch (const std::exception& error) {
      messages << "qd run: " << error.what() << "\n";
      return qdcli::kBoardUnusable;  // the simulated chip's file cannot be read
    }
    return RunImage(gpsim, image, osc_hz, levels, run, options.quiet, out, messages);
  }
  return qdcli::RunGuarded(invocation, messages, "qd run: ", [&] {
    // The board and the device are checked before anything is sent, and the
    // levels against the device; then the whole chip is read back.
    qdcli::ChipJob job(invocation, messages);
    if (const std::string problem = ReadLevels(job.Device(), options.sets, levels);
        !problem.empty()) {
      throw qdcli::CommandFailure{qdcli::kBadInput, problem};
    }
    const qd::programmer::ChipReading reading = qdcli::ReadWholeChip(job, "; nothing was run");
    const qd::run::ChipImage image =
        qd::run::ReadBackImage(job.Device(), reading.Words, reading.ConfigWord, reading.Eeprom);
    return RunImage(gpsim, image, osc_hz, levels, run, options.quiet, out, messages);
  });
}

}  // namespace qdlaunch
