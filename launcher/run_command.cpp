#include "launcher/run_command.h"

#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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
#include "common/platform/settings.h"
#include "common/run/run.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "launcher/launcher.h"

namespace qdlaunch {

namespace {

// The settings options that take a value, so that the value is not taken for
// a command.
bool TakesValue(const std::string& argument) {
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
    const bool run_option =
        name == "--osc" || name == "--cycles" || name == "--set" || name == "--wait";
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

int ReadbackFlagOfFacts(const qd::Settings& settings) {
  qd::RuntimeErrors errors;
  qd::Drive drive(settings.root, errors);
  qd::Files files(drive, errors);
  try {
    qd::FunctionFacts facts;
    qd::LinkSettingValues link;
    qd::ReadFactsFile(files, qd::kFactsFile, facts, link);
    return static_cast<int>(link.ReadbackFlag);
  } catch (const qd::RuntimeError&) {
  }
  return 0;
}

bool SimulatedBoard(const qd::Settings& settings) {
  return settings.board.empty() || settings.board == "sim";
}

// The levels --set puts on input pins of the device; "" when all are good,
// else why one is not.
std::string ReadLevels(const qd::pic::Device& device, const std::vector<std::string>& sets,
                       std::vector<std::pair<qd::run::Pin, bool>>& levels) {
  for (const std::string& set : sets) {
    const std::size_t equals = set.find('=');
    const std::string pin_name = set.substr(0, equals);
    const std::string level = equals == std::string::npos ? "" : set.substr(equals + 1);
    const auto pin = qd::run::ParsePin(device, pin_name);
    if (!pin || (level != "0" && level != "1")) {
      return "--set needs PIN=0 or PIN=1 with an I/O pin of the PIC" + std::string(device.Name) +
             ", not \"" + set + "\"";
    }
    levels.emplace_back(*pin, level == "1");
  }
  return "";
}

// The image run for `cycles` from reset in gpsim, the state line on `out`.
int RunImage(const std::string& gpsim, const qd::run::ChipImage& image, long osc_hz,
             const std::vector<std::pair<qd::run::Pin, bool>>& levels, std::uint64_t cycles, bool quiet,
             std::ostream& out, std::ostream& messages) {
  try {
    const auto engine = qd::run::StartGpsim(gpsim, image, osc_hz);
    for (const auto& [pin, high] : levels) engine->SetInput(pin, high);
    const std::string line = qd::run::StateLine(*image.Device, engine->Advance(cycles));
    if (!quiet) out << line << "\n";
    out.flush();
    if (!out) {
      messages << "qd run: cannot write standard output\n";
      return qdcli::kBadInput;
    }
    return 0;
  } catch (const std::exception& error) {
    // gpsim ended or answered nonsense: the engine's failure, not the board's.
    messages << "qd run: " << error.what() << "\n";
    return qdcli::kInternalFailure;
  }
}

}  // namespace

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

  // The device: the chip in the simulated socket. On a real board the page
  // asks for it; --cycles takes the one --chip names, else the one chosen last.
  const bool simulated = SimulatedBoard(settings);
  const std::string chip = settings.sim_chip.empty() ? std::string(qd::pic::kDefaultDeviceName) : settings.sim_chip;
  const qd::pic::Device* device = nullptr;
  if (simulated && qd::Lower(chip) == "none") {
    messages
        << "qd run: the simulated board's socket is empty (--socket none): there is no chip to run\n";
    return 3;
  }
  if (simulated || (!options.has_cycles && !settings.sim_chip.empty())) {
    device = qd::pic::FindDevice(chip);
    if (device == nullptr) {
      messages << "qd run: --chip must be " << qdcli::About("{chips}") << ", not \"" << qdcli::Quoted(chip)
               << "\"\n";
      return 2;
    }
  }

  if (!options.sets.empty() && !options.has_cycles) {
    messages << "qd run: --set goes with --cycles (on the page, keys 0 to 7 are the buttons)\n";
    return 2;
  }
  if (options.has_wait && !options.has_cycles) {
    messages << "qd run: --wait goes with --cycles (the page waits for no board)\n";
    return 2;
  }
  std::vector<std::pair<qd::run::Pin, bool>> levels;
  if (simulated) {
    if (const std::string problem = ReadLevels(*device, options.sets, levels); !problem.empty()) {
      messages << "qd run: " << problem << "\n";
      return 2;
    }
  }
  std::uint64_t cycles = 0;
  if (options.has_cycles) {
    const std::string& text = options.cycles;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), cycles);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
      messages << "qd run: --cycles needs a number of instruction cycles, not \"" << text << "\"\n";
      return 2;
    }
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
  try {
    qdcli::ReadJobOptions(invocation);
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

  if (!options.has_cycles) {
    if (!simulated && ReadbackFlagOfFacts(settings) != 1) {
      messages << "qd run: this port gives no read-back (setup's port test, menu Z): the chip in "
                  "the board\n"
                  "cannot be read to run it\n";
      return 3;
    }
    // The page is the main program's: it is told by the setting, and Q on it
    // goes back to the shell.
    ::setenv(qd::run::kRunPageVariable, "1", 1);
    ::setenv(qd::run::kOscVariable, std::to_string(osc_hz).c_str(), 1);
    return Main(static_cast<int>(rest.size()), rest.data());
  }

  if (simulated) {
    qd::run::ChipImage image;
    try {
      image =
          qd::run::SimChipImage((std::filesystem::path(settings.root) / "board").string(), *device);
    } catch (const std::exception& error) {
      messages << "qd run: " << error.what() << "\n";
      return qdcli::kBoardUnusable;  // the simulated chip's file cannot be read
    }
    return RunImage(gpsim, image, osc_hz, levels, cycles, options.quiet, out, messages);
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
    return RunImage(gpsim, image, osc_hz, levels, cycles, options.quiet, out, messages);
  });
}

}  // namespace qdlaunch
