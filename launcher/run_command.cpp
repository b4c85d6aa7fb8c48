#include "launcher/run_command.h"

#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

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

constexpr char kRunUsage[] =
    "usage: qd run [--chip NAME] [--osc HZ] [options]\n"
    "       qd run --cycles N [--chip NAME] [--osc HZ] [--set PIN=0|1 ...] [options]\n"
    "Runs what is in the chip in gpsim. Without --cycles it opens the run page,\n"
    "where the chip's pins and registers move as it runs; with --cycles it runs N\n"
    "instruction cycles (Fosc/4) from reset and prints one line of NAME=hex pairs.\n\n"
    "  --chip NAME         QD_SIM_CHIP: the chip on the simulated board (on a real\n"
    "                      board, the device; default the one chosen last)\n"
    "  --osc HZ            QD_OSC: the chip's oscillator, 1 to 20000000 (default\n"
    "                      4000000)\n"
    "  --cycles N          run N cycles and print the state line; no page\n"
    "  --set PIN=0|1       the level the outside world puts on an input pin\n"
    "                      (RB0 to RB7, or any I/O pin of the chip); inputs start low\n"
    "The settings options of qd (qd --help) work here too.\n"
    "Exit status: 0 done, 2 a bad option, 3 gpsim missing or no read-back, 1 other.\n";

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
    const bool run_option = name == "--osc" || name == "--cycles" || name == "--set";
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
      after_set = name == "--set";
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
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

const qd::pic::Device* DeviceOfFacts(const qd::Settings& settings) {
  qd::RuntimeErrors errors;
  qd::Drive drive(settings.root, errors);
  qd::Files files(drive, errors);
  try {
    qd::FunctionFacts facts;
    qd::LinkSettingValues link;
    qd::ReadFactsFile(files, qd::kFactsFile, facts, link);
    const int type = static_cast<int>(link.DeviceType);
    if (type >= 1 && type <= static_cast<int>(qd::pic::kDevices.size())) {
      return &qd::pic::kDevices[static_cast<std::size_t>(type - 1)];
    }
  } catch (const qd::RuntimeError&) {
  }
  return nullptr;
}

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

}  // namespace

bool IsRunCommand(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.rfind("-", 0) != 0) return argument == "run";
    if (TakesValue(argument)) ++i;
  }
  return false;
}

int RunCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& messages) {
  RunOptions options = ParseRunArguments(argc, argv);
  if (options.help) {
    out << kRunUsage;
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

  if (!options.has_osc) {
    const char* osc = std::getenv(qd::run::kOscVariable);
    if (osc != nullptr && *osc != '\0') options.osc = osc, options.has_osc = true;
  }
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

  // The device: the chip in the simulated socket, or on a real board the one
  // --chip names, else the one chosen last.
  const bool simulated = SimulatedBoard(settings);
  const std::string chip = settings.sim_chip.empty() ? "16F84" : settings.sim_chip;
  const qd::pic::Device* device = nullptr;
  if (simulated && qd::Lower(chip) == "none") {
    messages
        << "qd run: the simulated board's socket is empty (--chip none): there is no chip to run\n";
    return 3;
  }
  if (simulated || !settings.sim_chip.empty()) {
    device = qd::pic::FindDevice(chip);
    if (device == nullptr) {
      messages << "qd run: --chip must be 16C84, 16F84, 16F873, 16F874, 16F876 or 16F877, not \""
               << chip << "\"\n";
      return 2;
    }
  } else {
    device = DeviceOfFacts(settings);
    if (device == nullptr) device = &qd::pic::kDevices[1];
  }

  std::vector<std::pair<qd::run::Pin, bool>> levels;
  if (!options.sets.empty() && !options.has_cycles) {
    messages << "qd run: --set goes with --cycles (on the page, keys 0 to 7 are the buttons)\n";
    return 2;
  }
  for (const std::string& set : options.sets) {
    const std::size_t equals = set.find('=');
    const std::string pin_name = set.substr(0, equals);
    const std::string level = equals == std::string::npos ? "" : set.substr(equals + 1);
    const auto pin = qd::run::ParsePin(*device, pin_name);
    if (!pin || (level != "0" && level != "1")) {
      messages << "qd run: --set needs PIN=0 or PIN=1 with an I/O pin of the PIC" << device->Name
               << ", not \"" << set << "\"\n";
      return 2;
    }
    levels.emplace_back(*pin, level == "1");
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

  const std::string gpsim = qd::run::FindGpsim();
  if (gpsim.empty()) {
    messages << "qd run: " << qd::run::kGpsimMissing
             << "; install it with: " << qd::run::kInstallGpsim << "\n";
    return 3;
  }
  if (!simulated && ReadbackFlagOfFacts(settings) != 1) {
    messages << "qd run: this port gives no read-back (setup's port test, menu Z): the chip in the "
                "board\n"
                "cannot be read to run it\n";
    return 3;
  }

  if (!options.has_cycles) {
    // The page is the main program's: it is told by the setting, and Q on it
    // goes back to the shell.
    ::setenv(qd::run::kRunPageVariable, "1", 1);
    ::setenv(qd::run::kOscVariable, std::to_string(osc_hz).c_str(), 1);
    return Main(static_cast<int>(rest.size()), rest.data());
  }

  try {
    qd::run::ChipImage image;
    if (simulated) {
      image =
          qd::run::SimChipImage((std::filesystem::path(settings.root) / "board").string(), *device);
    } else {
      messages << "qd run: reading the chip back from a real board is not built into qd run "
                  "--cycles yet;\n"
                  "use the run page (qd run, or G in the menu)\n";
      return 3;
    }
    const auto engine = qd::run::StartGpsim(gpsim, image, osc_hz);
    for (const auto& [pin, high] : levels) engine->SetInput(pin, high);
    out << qd::run::StateLine(*device, engine->Advance(cycles)) << "\n";
    out.flush();
    return out ? 0 : 1;
  } catch (const std::exception& error) {
    messages << "qd run: " << error.what() << "\n";
    return 1;
  }
}

}  // namespace qdlaunch
