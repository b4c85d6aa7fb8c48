#include "common/platform/port_factory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "common/platform/services.h"
#include "common/port/ioport.h"
#include "common/port/ppdev.h"
#include "common/sim/board.h"

namespace qd {

namespace {

// What the port backends have to say while a program runs waits until the
// terminal is given back, so that it is neither written under the
// full-screen display nor wiped by it.
std::ostringstream& DeferredMessages() {
  static std::ostringstream messages;
  return messages;
}

constexpr char kReportedDevicesVariable[] = "QD_PARPORT_REPORTED";

// The backend the settings name; with the services of a program, a device
// that fails raises device fault (25) in it, messages wait for the end, and
// the simulated chip times its programming cycles on the program's clock.
std::unique_ptr<Port> MakeBackend(const Settings& settings, Services* services,
                                  std::ostream& messages) {
  std::unique_ptr<Port> port;
  // One writer for the trace, which the simulated chip's violations share.
  std::shared_ptr<TraceWriter> trace;
  const bool trace_times = settings.port_trace_times == "1";
  if (!settings.port_trace.empty()) trace = std::make_shared<TraceWriter>(settings.port_trace, trace_times);
  if (settings.board.empty() || settings.board == "sim") {
    SimOptions options;
    if (services != nullptr) options.monotonic_ns = MonotonicOf(*services);
    if (!settings.sim_chip.empty()) options.chip = settings.sim_chip;
    options.fault = settings.sim_fault;
    options.trace_path = settings.port_trace;
    options.trace = trace;
    if (const std::string problem = BoardFolderProblem(settings.root); !problem.empty()) {
      throw std::runtime_error(problem);
    }
    std::filesystem::path board_dir = std::filesystem::path(settings.root) / "board";
    std::filesystem::create_directories(board_dir);
    options.board_dir = board_dir.string();
    port = MakeSimBoard(options);
  } else if (settings.board == "ppdev") {
    auto ppdev = MakePpdevPort(settings.parport, services != nullptr ? DeferredMessages() : messages);
    if (services != nullptr) RaisePpdevFaults(*services, *ppdev);
    port = std::move(ppdev);
  } else if (settings.board == "ioport") {
    port = MakeIoPort();
  } else {
    throw std::runtime_error("unknown board \"" + settings.board +
                             "\" (QD_BOARD must be sim, ppdev or ioport)");
  }
  if (trace) {
    TraceOptions options;
    options.times = trace_times;
    if (services != nullptr) options.monotonic_ns = MonotonicOf(*services);
    port = MakeTracingPort(std::move(port), std::move(trace), std::move(options));
  }
  return port;
}

}  // namespace

std::string BoardFolderProblem(const std::string& root) {
  const std::filesystem::path folder = std::filesystem::path(root) / "board";
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(folder, ec))) return "";
  const std::filesystem::path real = std::filesystem::weakly_canonical(folder, ec);
  const std::filesystem::path real_root = std::filesystem::weakly_canonical(root, ec);
  const auto [end, _] = std::mismatch(real_root.begin(), real_root.end(), real.begin(), real.end());
  if (!ec && (end == real_root.end() || end->empty()) && real != real_root) return "";
  return "the board folder " + folder.string() + " is a link that leads out of the drive root (to " +
         real.string() + "); make it a folder inside the drive root";
}

void RaisePpdevFaults(Services& services, PpdevPort& port) {
  // Setup's port test steps through the registers to find the one the
  // board hangs on: there a missing device is a port with nothing behind
  // it. Every other program works through the register setup chose, and
  // must not report as sent what never reached the board.
  const bool unusable_is_fault = services.program != "QDSET06";
  Services* s = &services;
  PpdevPort* kept = &port;
  port.OnFault([s, kept] { s->errors.Raise(kDeviceFault, kept->FailedDevice()); }, unusable_is_fault);
  // A device's failure is said once in a run of programs that hand on
  // to one another.
  if (const char* reported = std::getenv(kReportedDevicesVariable)) port.KnownReported(reported);
  services.programs.AddExitHook([kept] {
    const std::string reported = kept->Reported();
    if (!reported.empty()) ::setenv(kReportedDevicesVariable, reported.c_str(), 1);
  });
}

std::unique_ptr<Port> MakePort(const Settings& settings) { return MakePort(settings, std::cerr); }

std::unique_ptr<Port> MakePort(const Settings& settings, std::ostream& messages) {
  return MakeBackend(settings, nullptr, messages);
}

std::string BoardProblem(const Settings& settings, int register_index) {
  if (settings.board == "ppdev") return PpdevProblem(settings.parport, register_index, *RealPpdevSystem());
  if (settings.board == "ioport") return IoPortProblem(register_index);
  return "";
}

std::unique_ptr<Port> MakeServicesPort(const Settings& settings, Services& services) {
  return MakeBackend(settings, &services, std::cerr);
}

void FlushDeferredMessages() {
  const std::string text = DeferredMessages().str();
  if (text.empty()) return;
  DeferredMessages().str("");
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

std::function<std::int64_t()> MonotonicOf(Services& services) {
  Services* s = &services;
  return [s] { return s->clock ? s->clock->MonotonicNs() : 0; };
}

}  // namespace qd
