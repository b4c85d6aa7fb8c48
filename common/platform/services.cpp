/*
 * Builds and tears down the services of a program for a real run, a command or a test. Each of the
 * three Make functions constructs Services, wraps the port in a BoardOffGuard and adds exit hooks,
 * which share the one Services object through a raw pointer. The constructor prepares the drive
 * root first, since the drive and files rest on it. The exit hooks and the destructor both switch
 * the board off through the guard.
 */
#include "common/platform/services.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "common/platform/board_off_guard.h"
#include "common/platform/endings.h"
#include "common/platform/folder_sweep.h"
#include "common/sim/board.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"

namespace qd {

namespace {

// The hooks look up the port and console when they run, not now, so the console may be made later.
// It is still null if making it failed, hence the test. The deferred messages are added after
// Restore because they must not reach a terminal still showing the full screen.
void AddStandardHooks(Services& services) {
  Services* s = &services;
  s->programs.AddExitHook([s] { SwitchOffThroughGuard(s->port.get()); });
  s->programs.AddExitHook([s] { s->files.CloseAll(); });
  s->programs.AddExitHook([s] {
    if (s->console) s->console->Restore();
  });
  s->programs.AddExitHook(FlushDeferredMessages);
}

}  // namespace

std::string DriveRootProblem(const std::string& root) {
  const std::filesystem::path pic = std::filesystem::path(root) / "C" / "PIC";
  std::error_code error;
  std::filesystem::create_directories(pic, error);
  if (error) {
    return "the drive root " + root + " cannot be created (" + error.message() +
           "); choose another with --root or QD_ROOT";
  }
  // An existing folder passes create_directories even when it is read-only, so writing is tested
  // separately.
  if (::access(pic.c_str(), W_OK) != 0) {
    return "the folder " + pic.string() + " (C:\\PIC) cannot be written (" + std::strerror(errno) +
           "); make it writable, or choose another drive root with --root or QD_ROOT";
  }
  return "";
}

namespace {

// Lets the root be checked inside the constructor's initialiser list, before the drive is built on
// it. A throw here abandons the construction, and ~Services does not run.
std::filesystem::path PreparedRoot(const std::string& root) {
  if (const std::string problem = DriveRootProblem(root); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  return root;
}

}  // namespace

// Members are built in the order the header declares them, whatever the order here: errors must
// stay declared before drive, files and printer, and drive before files.
Services::Services(std::string program_name, const Settings& settings_in, bool capture_starts)
    : program(std::move(program_name)),
      settings(settings_in),
      drive(PreparedRoot(settings_in.root), errors),
      files(drive, errors),
      programs(capture_starts),
      printer(settings_in.printer, errors),
      clock(MakeClock(settings_in.clock)) {}

// The answers to signals and exits stop first, so that none works on services being taken down.
// This body runs before the members are destroyed, so the port is still there to switch off.
Services::~Services() {
  StopAnsweringForEndings(*this);
  SwitchOffThroughGuard(port.get());
}

std::unique_ptr<Services> MakeServices(const std::string& program, const Settings& settings) {
  std::unique_ptr<Services> services;
  try {
    if (!settings.display.empty() && settings.display != "terminal" &&
        settings.display != "headless") {
      throw std::runtime_error("unknown display \"" + settings.display +
                               "\" (QD_DISPLAY must be terminal or headless)");
    }
    services = std::make_unique<Services>(program, settings, false);
    // The callbacks below keep this pointer. It stays good after the return, because handing over
    // the unique_ptr does not move the object.
    Services* s = services.get();
    services->port = std::make_unique<BoardOffGuard>(MakeServicesPort(settings, *s));
    SweepFoldersWritten(settings);
    MakeWorkFilesDurable(s->files);
    ConsoleOptions options;
    options.program_name = program;
    options.screen_log = settings.screen_log;
    options.screen_png = settings.screen_png;
    options.on_keys_ran_out = [s] { s->programs.End(kKeysRanOutStatus); };
    options.progress_snapshots = settings.screen_log_progress == "1";
    options.monotonic_ns = [s] { return s->clock->MonotonicNs(); };
    options.sleep_until_ns = [s](std::int64_t deadline) { s->clock->SleepUntilNs(deadline); };
    // Hooks and signal answers are in place before the console is made, so a failure there still
    // finds the board-off hook to run.
    AddStandardHooks(*s);
    AnswerForEndings(*s);
    s->console = settings.Headless() ? MakeHandedOnHeadlessConsole(*s, options)
                                     : MakeTerminalConsole(s->screen, options);
  } catch (const std::exception& error) {
    // std::exit does not destroy local objects, so ~Services will not run and the hooks must be
    // called here. With no services yet, there are none to call.
    if (services) services->programs.RunExitHooks();
    std::fprintf(stderr, "%s: %s\n", Lower(program).c_str(), error.what());
    std::exit(2);
  }
  return services;
}

// Nothing is caught here, so a bad root or board reaches the caller as an exception. The console
// stays null.
std::unique_ptr<Services> MakeCommandServices(const std::string& program, const Settings& settings,
                                              std::unique_ptr<Port> port) {
  auto services = std::make_unique<Services>(program, settings, true);
  Services* s = services.get();
  if (!port) port = MakeServicesPort(settings, *s);
  services->port = std::make_unique<BoardOffGuard>(std::move(port));
  SweepFoldersWritten(settings, false);  // a command, too, finds a set all old or all new
  s->programs.AddExitHook([s] { SwitchOffThroughGuard(s->port.get()); });
  s->programs.AddExitHook(FlushDeferredMessages);
  // A crash, or a signal outside the job (which stops a job at its next word
  // itself), leaves the board off.
  AnswerForEndings(*s);
  return services;
}

std::unique_ptr<Services> MakeTestServices(const std::string& program, const std::string& root,
                                           const std::string& keys, std::unique_ptr<Port> port) {
  // Settings not overridden below, such as the simulated chip and fault, still come from the
  // environment.
  Settings settings = Settings::FromEnvironment();
  settings.root = root;
  settings.display = "headless";
  settings.screen_log.clear();
  settings.screen_png.clear();
  settings.clock = "virtual";
  settings.port_trace.clear();
  settings.port_trace_times.clear();
  settings.printer = "file:" + (std::filesystem::path(root) / "printer.txt").string();
  auto services = std::make_unique<Services>(program, settings, true);
  if (!port) port = std::make_unique<RecordingPort>();
  // This has to come before the wrapping: once inside the guard, the port can no longer be
  // recognised as a SimBoard.
  if (auto* board = dynamic_cast<SimBoard*>(port.get()); board != nullptr && !board->HasClock()) {
    board->UseClock(MonotonicOf(*services));
  }
  services->port = std::make_unique<BoardOffGuard>(std::move(port));
  ConsoleOptions options;
  options.program_name = program;
  options.on_keys_ran_out = [] { throw ProgramExit{"", kKeysRanOutStatus}; };
  Services* s = services.get();
  options.monotonic_ns = [s] { return s->clock->MonotonicNs(); };
  options.sleep_until_ns = [s](std::int64_t deadline) { s->clock->SleepUntilNs(deadline); };
  services->console = MakeHeadlessConsole(services->screen, options, keys, false);
  // AnswerForEndings is left out here, so signals stay with the test process.
  AddStandardHooks(*services);
  return services;
}

}  // namespace qd
