#include "cli/job.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/pic/board.h"
#include "common/pic/device_id.h"
#include "common/programmer/identify.h"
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
// The loops below and g_previous count these four by hand, so a signal added here needs all three
// changed.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The signal that asked the job in progress to stop (0: none). The core
// stops at the next word and the board is switched off in order.
volatile sig_atomic_t g_stop_signal = 0;
struct sigaction g_previous[4];

// A signal can land in the middle of a port access, so only the number is stored; a second signal
// overwrites it and End reports the latest.
void OnStopSignal(int number) { g_stop_signal = number; }

void CatchStopSignals() {
  // Cleared before the handlers go in, so a signal that stopped an earlier job does not stop this
  // one.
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
  // Stays at its defaults when the file is missing; after a failed read it holds whatever was
  // stored until then, so both callers check the range of what they take.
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

std::string SuccessorOnDisk(const qd::Settings& settings) {
  qd::RuntimeErrors errors;
  qd::Drive drive(settings.root, errors);
  if (!drive.TryResolve(qd::kSuccessorFile)) return "";
  qd::Files files(drive, errors);
  std::string name;
  try {
    name = qd::ReadSuccessorChosen(files);
  } catch (const qd::RuntimeError&) {
  }
  files.CloseAll();
  return name;
}

std::string kWhichChip() {
  return "which chip is in the programmer? Name it with --chip (" + About("{chips}") + ")";
}

int RegisterInUse(const qd::Settings& settings) {
  if (IsSim(settings)) return 1;  // the simulated board hangs on 378h
  const int index = static_cast<int>(FactsOnDisk(settings).PortRegisterIndex);
  // The constructor indexes kPortAddresses with this value minus 1, so anything outside 1 to 3
  // becomes 1.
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
  // Trailing text is refused: "5s" parses as 5 with used at 1 of 2 characters. The test !(value >=
  // 0) also catches NaN, which value < 0 would let through.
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
    } else if (name == "--force") {
      options.force = true;
    } else if (name == "--wait") {
      options.wait_seconds = ParseSeconds(value);
    } else if (name == "--verbose") {
      options.verbose = true;
    } else if (name == "--keep-eeprom") {
      options.keep_eeprom = true;
    } else if (name == "--only") {
      options.only = true;
      if (value == "program") {
        options.only_program = true;
      } else if (value == "eeprom") {
        options.only_eeprom = true;
      } else if (value == "config") {
        options.only_config = true;
      } else if (value == "ids") {
        options.only_ids = true;
      } else {
        throw CommandFailure{kBadInput, "--only must be program, eeprom, config or ids, not \"" + Quoted(value) + "\""};
      }
    } else if (name == "--pace") {
      if (value != "seed" && value != "chip") {
        throw CommandFailure{kBadInput, "--pace must be seed or chip, not \"" + Quoted(value) + "\""};
      }
      options.chip_pace = value == "chip";
    }
  }
  if (options.keep_eeprom && options.only) {
    throw CommandFailure{kBadInput, "--keep-eeprom goes without --only (--only leaves the EEPROM as it is "
                                    "unless it names eeprom)"};
  }
  return options;
}

const qd::pic::Device& ChooseDevice(const Invocation& invocation, bool* by_id) {
  const qd::Settings& settings = invocation.settings;
  const auto named = [](const std::string& name, const char* option) -> const qd::pic::Device& {
    if (const qd::pic::Device* device = qd::pic::FindDevice(name)) return *device;
    throw CommandFailure{kBadInput, std::string(option) + " must be " + About("{chips}") + ", not \"" +
                                        Quoted(name) + "\""};
  };
  if (invocation.chip_given) return named(invocation.chip, "--chip");
  if (IsSim(settings)) {
    // qd identify says an empty socket is empty.
    if (qd::EqualIgnoringCase(settings.sim_chip, "none") && invocation.command == "identify") {
      return *qd::pic::FindDevice(qd::pic::kDefaultDeviceName);
    }
    if (qd::EqualIgnoringCase(settings.sim_chip, "none")) {
      throw CommandFailure{kBoardUnusable, "the simulated board's socket is empty (--socket none, "
                                           "QD_SIM_CHIP=none); name a chip with --socket"};
    }
    return named(settings.sim_chip.empty() ? std::string(qd::pic::kDefaultDeviceName) : settings.sim_chip, "--socket");
  }
  const int type = static_cast<int>(FactsOnDisk(settings).DeviceType);
  const qd::pic::Device* device = qd::pic::FindDeviceOfType(type);
  if (device == nullptr) {
    // None chosen yet: the chip's ID may still name it (ChipJob::CheckSocket).
    // Until then the largest of the selection page's devices, so that
    // no file is refused for its size before the chip is known.
    if (by_id != nullptr) {
      *by_id = true;
      return qd::pic::DeviceOfType(qd::pic::kDeviceTypes);
    }
    throw CommandFailure{kBadInput, kWhichChip()};
  }
  // A successor chosen on the menu's successors page stands for that device.
  if (const qd::pic::Device* successor = qd::pic::FindDevice(SuccessorOnDisk(settings));
      successor != nullptr && successor->FactsDeviceType == type && qd::pic::DeviceTypeOf(*successor) == 0) {
    return *successor;
  }
  return *device;
}

// Cycle times are in microseconds: 10000 becomes 10'000'000 ns, the same as kSeedWaitNs. The cast
// comes before the multiplication, so the product is 64 bits wide.
std::int64_t ProgramWaitNs(const qd::pic::Device& device, bool chip_pace) {
  return chip_pace ? static_cast<std::int64_t>(device.ProgramCycleUs) * 1000 : kSeedWaitNs;
}

std::int64_t EraseWaitNs(const qd::pic::Device& device, bool chip_pace) {
  return chip_pace ? static_cast<std::int64_t>(device.EraseCycleUs) * 1000 : kSeedWaitNs;
}

std::int64_t EepromWaitNs(const qd::pic::Device& device, bool chip_pace) {
  const int cycle_us = std::max(device.EepromCycleUs, device.ProgramCycleUs);
  return chip_pace ? static_cast<std::int64_t>(cycle_us) * 1000 : kSeedWaitNs;
}

namespace {

// A real port that cannot be used is said first, before the chip is asked
// for: no device choice makes it usable.
// The commands whose chip the ID may name when no device is chosen: those
// that read it before they work on the chip.
bool NamedByTheId(const std::string& command) {
  return command == "program" || command == "verify" || command == "read" || command == "erase";
}

const qd::pic::Device& CheckedBoardAndDevice(const Invocation& invocation, bool* by_id) {
  const qd::Settings& settings = invocation.settings;
  if (!IsSim(settings) && !invocation.board_port) {
    if (const std::string problem = qd::BoardProblem(settings, RegisterInUse(settings)); !problem.empty()) {
      std::string line = problem;
      while (!line.empty() && line.back() == '\n') line.pop_back();
      throw CommandFailure{kBoardUnusable, line};
    }
  }
  return ChooseDevice(invocation, by_id);
}

}  // namespace

ChipJob::ChipJob(const Invocation& invocation, std::ostream& err)
    : options_(ReadJobOptions(invocation)),
      device_(&CheckedBoardAndDevice(invocation, NamedByTheId(invocation.command) ? &by_id_ : nullptr)),
      chip_given_(invocation.chip_given),
      err_(err) {
  qd::Settings settings = invocation.settings;
  const int register_index = RegisterInUse(settings);
  if (IsSim(settings)) {
    // The chip in the socket: the one named, else the device; an empty socket
    // stays empty for qd identify, which says so.
    if ((!invocation.socket_given || settings.sim_chip.empty()) &&
        !(qd::EqualIgnoringCase(settings.sim_chip, "none") && invocation.command == "identify")) {
      settings.sim_chip = std::string(device_->Name);
    }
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
  UseDevice(*device_);
  if (::isatty(STDERR_FILENO) == 1 && &err_ == &std::cerr) bar_ = std::make_unique<ProgressBar>(err_);
}

void ChipJob::UseDevice(const qd::pic::Device& device) {
  device_ = &device;
  qd::programmer::SetChosenDevice(link_, device);
  // A successor stands on the selection page as the device it replaces.
  if (qd::pic::DeviceTypeOf(device) == 0 && device.FactsDeviceType != 0) link_.DeviceType = device.FactsDeviceType;
  link_.PacedWaitNs = ProgramWaitNs(device, options_.chip_pace);
  link_.PacedEraseWaitNs = EraseWaitNs(device, options_.chip_pace);
  link_.PacedEepromWaitNs = EepromWaitNs(device, options_.chip_pace);
  link_.WaitAfterReads = !options_.chip_pace;
}

void ChipJob::CheckSocket() {
  if (link_.ReadbackFlag != 1) return;
  using qd::pic::SocketKind;
  const qd::pic::SocketChip socket =
      qd::pic::ClassifySocket(qd::programmer::ReadDeviceIdWord(link_, *services_), *device_);
  const std::string found = qd::pic::SocketChipName(socket) + " (ID word " + Hex4h(socket.IdWord) + ")";
  const std::string named = "PIC" + std::string(device_->Name);
  switch (socket.Kind) {
    case SocketKind::kNothing:
      End();
      throw CommandFailure{kBoardUnusable, "nothing answers in the socket (ID word 0000h): it is empty, or the "
                                           "board does not read the chip back; nothing was sent"};
    case SocketKind::kNoId:
    case SocketKind::kChosen:
      if (by_id_ && socket.Kind == SocketKind::kNoId) {
        End();
        throw CommandFailure{kBadInput, "the socket holds a chip without an ID; " + kWhichChip()};
      }
      if (by_id_) UseDevice(*socket.Chip);
      by_id_ = false;
      return;
    case SocketKind::kSuccessor:
      err_ << "qd: the socket holds " << found << "; working on it as one\n";
      UseDevice(*socket.Chip);
      by_id_ = false;
      return;
    case SocketKind::kOther:
    case SocketKind::kUnknown:
      if (by_id_ && socket.Kind == SocketKind::kUnknown) {
        End();
        throw CommandFailure{kBadInput, "the socket holds " + found + "; " + kWhichChip()};
      }
      if (chip_given_ && !options_.force) {
        End();
        throw CommandFailure{kDifferences, "the socket holds " + found + ", not the " + named +
                                               " --chip names; nothing was sent (--force goes on)"};
      }
      if (socket.Kind == SocketKind::kOther) {
        err_ << "qd: the socket holds " << found << "; working on it as one\n";
        UseDevice(*socket.Chip);
        by_id_ = false;
      } else {
        err_ << "qd: the socket holds " << found << "; working on it as the " << named << "\n";
      }
      return;
  }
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

void ChipJob::Begin(bool needs_readback, bool check_socket, bool probe_readback) {
  try {
    qd::TakeBoard(*services_, link_.PortBase, options_.wait_seconds);
  } catch (const qd::BoardRefused& refused) {
    throw CommandFailure{kBoardUnusable, std::string(refused.what()) +
                                             (options_.wait_seconds > 0 ? "" : " (--wait SECONDS waits for it)")};
  }
  begun_ = true;
  CatchStopSignals();
  started_ns_ = services_->clock->MonotonicNs();
  Phase("the board held: " + std::string(device_->Name) + (needs_readback ? ", testing its read-back" : ""));
  if (needs_readback) {
    if (!BoardReadsBack(link_, *services_)) {
      End();
      throw CommandFailure{kBoardUnusable,
                           "the board gives no read-back: the chip's data line does not reach the "
                           "port's ACK input, so nothing can be verified or read"};
    }
    link_.ReadbackFlag = 1;
    if (check_socket) CheckSocket();
  } else if (probe_readback && BoardReadsBack(link_, *services_)) {
    // A job that reads nothing back still takes the chip by its ID where it can.
    link_.ReadbackFlag = 1;
    CheckSocket();
    link_.ReadbackFlag = 0;
  }
  if (by_id_ && check_socket) {
    // No ID could be read, and no device has been chosen.
    End();
    throw CommandFailure{kBadInput, kWhichChip()};
  }
}

namespace {

std::string PhaseName(const qd::programmer::JobProgress& progress) {
  using qd::programmer::ChipPart;
  using qd::programmer::JobPass;
  const char* pass = progress.Pass == JobPass::kSending ? "writing" : progress.Pass == JobPass::kVerifying ? "verifying" : "reading";
  const char* part = progress.Part == ChipPart::kProgram  ? "program words"
                     : progress.Part == ChipPart::kEeprom ? "EEPROM bytes"
                     : progress.Part == ChipPart::kIdWords ? "ID words"
                                                           : "the configuration word";
  return std::string(pass) + " " + part + " (" + std::to_string(progress.Total) + ")";
}

}  // namespace

qd::programmer::JobControl ChipJob::Control() {
  qd::programmer::JobControl control;
  if (bar_ || options_.verbose) {
    control.OnProgress = [this](const qd::programmer::JobProgress& progress) {
      if (options_.verbose && (!phase_seen_ || progress.Part != phase_part_ || progress.Pass != phase_pass_)) {
        phase_seen_ = true;
        phase_part_ = progress.Part;
        phase_pass_ = progress.Pass;
        Phase(PhaseName(progress));
      }
      if (bar_) bar_->Show(progress, services_->clock->MonotonicNs());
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
  // A chip file the simulated board could not save (said by the board): the
  // next job would find the old chip, so nothing is reported as done.
  const std::string problem = services_->port->TakeProblem();
  const int signal = g_stop_signal;
  if (signal != 0) {
    const std::string how = signal == SIGINT ? "Ctrl-C" : "signal " + std::to_string(signal);
    throw CommandFailure{kSignalled + signal,
                         "stopped by " + how + (stopped.empty() ? "" : " " + stopped) + "; the board is off"};
  }
  if (!problem.empty()) {
    throw CommandFailure{kBoardUnusable, "the simulated board could not save the chip's file, so the next job "
                                         "would find the chip as it was: nothing is reported as done"};
  }
}

void ChipJob::Phase(const std::string& what) {
  if (!options_.verbose) return;
  if (bar_) bar_->Clear();
  char when[32];
  std::snprintf(when, sizeof when, "%7.3f s", begun_ ? Seconds() : 0.0);
  err_ << "qd: " << when << "  " << what << "\n" << std::flush;
}

std::string StoppedAfter(int done, int total, const std::string& units) {
  return "after " + std::to_string(done) + " of " + std::to_string(total) + " " + units;
}

std::string Hex4h(int value) {
  // Four digits at least: a word number past FFFFh is never cut to its low digits.
  const auto number = static_cast<unsigned>(value);
  int digits = 4;
  while (digits < 8 && (number >> (4 * digits)) != 0) ++digits;
  return qd::HexDigits(number, digits) + "h";
}
std::string Hex2h(int value) { return qd::HexDigits(static_cast<unsigned>(value) & 0xFF, 2) + "h"; }

std::string Count(int n, const std::string& singular, const std::string& plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace qdcli
