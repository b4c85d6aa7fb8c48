#include "cli/job.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/pic/board.h"
#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/programmer/device_choice.h"
#include "common/port/port.h"
#include "common/sim/board.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"

namespace qdcli {

namespace {

// The workbench's programming wait, as the menu keeps it.
constexpr std::int64_t kSeedWaitNs = 10'000'000;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal that asked the job in progress to stop (0: none). The core
// stops at the next word and the board is switched off in order.
volatile sig_atomic_t g_stop_signal = 0;
struct sigaction g_previous[4];

void OnStopSignal(int number) { g_stop_signal = number; }

void CatchStopSignals() {
  g_stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 4; ++i) {
    ::sigaction(kEndingSignals[i], nullptr, &g_previous[i]);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (g_previous[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
  }
}

void RestoreStopSignals() {
  for (int i = 0; i < 4; ++i) ::sigaction(kEndingSignals[i], &g_previous[i], nullptr);
}

bool IsSim(const qd::Settings& settings) { return settings.board.empty() || settings.board == "sim"; }

// The link settings setup wrote, when it has run: port register, device.
qd::LinkSettingValues FactsOnDisk(const qd::Settings& settings) {
  qd::LinkSettingValues link;
  qd::RuntimeErrors errors;
  qd::Drive drive(settings.root, errors);
  if (!drive.TryResolve(qd::kFactsFile) || !std::filesystem::exists(*drive.TryResolve(qd::kFactsFile))) {
    return link;
  }
  qd::Files files(drive, errors);
  try {
    qd::FunctionFacts facts;
    qd::ReadFactsFile(files, qd::kFactsFile, facts, link);
  } catch (const qd::RuntimeError&) {
  }
  files.CloseAll();
  return link;
}

int RegisterInUse(const qd::Settings& settings) {
  if (IsSim(settings)) return 1;  // the simulated board hangs on 378h
  const int index = static_cast<int>(FactsOnDisk(settings).PortRegisterIndex);
  return index >= 1 && index <= 3 ? index : 1;
}

double ParseSeconds(const std::string& text) {
  std::size_t used = 0;
  double value = -1;
  try {
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (text.empty() || used != text.size() || !(value >= 0) || value > 86400) {
    throw CommandFailure{kBadInput, "--wait needs a number of seconds from 0 to 86400, not \"" + text + "\""};
  }
  return value;
}

// Status bit 6 follows the data line while the programming voltage is on and
// the chip does not drive it (the reset held keeps it out of programming
// mode): a board that reads the chip back shows every change.
bool BoardReadsBack(qd::programmer::LinkState& link, qd::Services& services) {
  using namespace qd::pic;
  bool follows = true;
  for (int i = 0; i < 4; ++i) {
    const bool high = (i % 2) == 1;
    qd::programmer::PortOut(link, services, static_cast<std::uint8_t>(kResetHeldVoltageOn | (high ? kLineData : 0)));
    const bool ack = (services.port->In(link.StatusPort) & kStatusAck) != 0;
    follows = follows && ack == high;
  }
  qd::programmer::PortOut(link, services, kResetHeldVoltageOn);
  return follows;
}

}  // namespace

JobOptions ReadJobOptions(const Invocation& invocation) {
  JobOptions options;
  for (const auto& [name, value] : invocation.options) {
    if (name == "--no-verify") {
      options.verify = false;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--wait") {
      options.wait_seconds = ParseSeconds(value);
    } else if (name == "--pace") {
      if (value != "seed" && value != "chip") {
        throw CommandFailure{kBadInput, "--pace must be seed or chip, not \"" + value + "\""};
      }
      options.chip_pace = value == "chip";
    }
  }
  return options;
}

const qd::pic::Device& ChooseDevice(const Invocation& invocation) {
  const qd::Settings& settings = invocation.settings;
  const auto named = [](const std::string& name) -> const qd::pic::Device& {
    if (const qd::pic::Device* device = qd::pic::FindDevice(name)) return *device;
    throw CommandFailure{kBadInput, "--chip must be " + qd::pic::DeviceNameList() + ", not \"" + name + "\""};
  };
  if (invocation.chip_given) return named(settings.sim_chip);
  if (IsSim(settings)) {
    if (qd::EqualIgnoringCase(settings.sim_chip, "none")) {
      throw CommandFailure{kBoardUnusable, "the simulated board's socket is empty (QD_SIM_CHIP=none); "
                                           "name a chip with --chip"};
    }
    return named(settings.sim_chip.empty() ? std::string(qd::pic::kDefaultDeviceName) : settings.sim_chip);
  }
  const int type = static_cast<int>(FactsOnDisk(settings).DeviceType);
  const qd::pic::Device* device = qd::pic::FindDeviceOfType(type);
  if (device == nullptr) {
    throw CommandFailure{kBadInput, "which chip is in the programmer? Name it with --chip (" +
                                        qd::pic::DeviceNameList() + ")"};
  }
  return *device;
}

std::int64_t ProgramWaitNs(const qd::pic::Device& device, bool chip_pace) {
  return chip_pace ? static_cast<std::int64_t>(device.ProgramCycleUs) * 1000 : kSeedWaitNs;
}

std::int64_t EraseWaitNs(const qd::pic::Device& device, bool chip_pace) {
  return chip_pace ? static_cast<std::int64_t>(device.EraseCycleUs) * 1000 : kSeedWaitNs;
}

namespace {

// A real port that cannot be used is said first, before the chip is asked
// for: no device choice makes it usable.
const qd::pic::Device& CheckedBoardAndDevice(const Invocation& invocation) {
  const qd::Settings& settings = invocation.settings;
  if (!IsSim(settings) && !invocation.board_port) {
    if (const std::string problem = qd::BoardProblem(settings, RegisterInUse(settings)); !problem.empty()) {
      std::string line = problem;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      throw CommandFailure{kBoardUnusable, line};
    }
  }
  return ChooseDevice(invocation);
}

}  // namespace

ChipJob::ChipJob(const Invocation& invocation, std::ostream& err)
    : options_(ReadJobOptions(invocation)), device_(CheckedBoardAndDevice(invocation)), err_(err) {
  qd::Settings settings = invocation.settings;
  const int register_index = RegisterInUse(settings);
  if (IsSim(settings)) {
    settings.sim_chip = std::string(device_.Name);  // the chip in the socket
    try {
      qd::SimOptions check;  // the settings alone, no chip file
      check.chip = settings.sim_chip;
      check.fault = settings.sim_fault;
      qd::SimBoard board(check);
    } catch (const std::runtime_error& error) {
      throw CommandFailure{kBadInput, error.what()};
    }
  }
  try {
    services_ = qd::MakeCommandServices("QD", settings, invocation.board_port ? invocation.board_port() : nullptr);
  } catch (const std::runtime_error& error) {
    throw CommandFailure{kBoardUnusable, error.what()};
  }
  link_.PortRegisterIndex = register_index;
  link_.PortBase = qd::kPortAddresses[register_index - 1];
  link_.StatusPort = static_cast<std::uint16_t>(link_.PortBase + 1);
  link_.ReadbackFlag = 0;
  qd::programmer::SetChosenDevice(link_, device_);
  link_.PacedWaitNs = ProgramWaitNs(device_, options_.chip_pace);
  link_.PacedEraseWaitNs = EraseWaitNs(device_, options_.chip_pace);
  if (::isatty(STDERR_FILENO) == 1 && &err_ == &std::cerr) bar_ = std::make_unique<ProgressBar>(err_);
}

ChipJob::~ChipJob() {
  if (begun_ && !ended_) {
    // Left by an exception (a device that failed): the board off all the same.
    try {
      qd::programmer::SwitchBoardOff(link_, *services_);
    } catch (...) {
    }
    qd::ReleaseBoard(*services_);
    RestoreStopSignals();
  }
  if (services_) services_->programs.RunExitHooks();
}

void ChipJob::Begin(bool needs_readback) {
  try {
    qd::TakeBoard(*services_, link_.PortBase, options_.wait_seconds);
  } catch (const qd::BoardRefused& refused) {
    throw CommandFailure{kBoardUnusable, std::string(refused.what()) +
                                             (options_.wait_seconds > 0 ? "" : " (--wait SECONDS waits for it)")};
  }
  begun_ = true;
  CatchStopSignals();
  started_ns_ = services_->clock->MonotonicNs();
  if (needs_readback) {
    if (!BoardReadsBack(link_, *services_)) {
      End();
      throw CommandFailure{kBoardUnusable,
                           "the board gives no read-back: the chip's data line does not reach the "
                           "port's ACK input, so nothing can be verified or read"};
    }
    link_.ReadbackFlag = 1;
  }
}

qd::programmer::JobControl ChipJob::Control() {
  qd::programmer::JobControl control;
  if (bar_) {
    control.OnProgress = [this](const qd::programmer::JobProgress& progress) {
      bar_->Show(progress, services_->clock->MonotonicNs());
    };
  }
  control.StopRequested = [] { return g_stop_signal != 0; };
  return control;
}

bool ChipJob::StopRequested() const { return g_stop_signal != 0; }

double ChipJob::Seconds() {
  return static_cast<double>(services_->clock->MonotonicNs() - started_ns_) / 1e9;
}

void ChipJob::End(const std::string& stopped) {
  if (ended_ || !begun_) return;
  ended_ = true;
  if (bar_) bar_->Clear();
  qd::programmer::SwitchBoardOff(link_, *services_);
  qd::ReleaseBoard(*services_);
  RestoreStopSignals();
  // A chip file the simulated board could not save: the next job would read an old chip.
  if (const std::string problem = services_->port->TakeProblem(); !problem.empty()) {
    err_ << "qd: " << qd::Lower(problem) << "\n";
  }
  const int signal = g_stop_signal;
  if (signal != 0) {
    const std::string how = signal == SIGINT ? "Ctrl-C" : "signal " + std::to_string(signal);
    throw CommandFailure{kSignalled + signal,
                         "stopped by " + how + (stopped.empty() ? "" : " " + stopped) + "; the board is off"};
  }
}

std::string Hex4h(int value) { return qd::HexDigits(static_cast<unsigned>(value) & 0xFFFF, 4) + "h"; }
std::string Hex2h(int value) { return qd::HexDigits(static_cast<unsigned>(value) & 0xFF, 2) + "h"; }

std::string Count(int n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace qdcli
