// The services of one program, made once for all the runs of a fuzzing
// process: a new screen, drive and file table for every run cost more than
// most runs do. Each run gets a console of its own keys, a clock and a screen
// as a program finds them at its start, and no file or handler of the run
// before it; it ends as a program's way out ends it.
#pragma once

#include <memory>
#include <string>

#include "common/console/console.h"
#include "common/platform/board_lock.h"
#include "common/platform/clock.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"

namespace qdfuzz {

inline void StartRun(qd::Services& services, const std::string& keys) {
  services.files.DiscardAll();
  services.errors.SetHandler(nullptr);
  services.clock = qd::MakeVirtualClock();
  services.screen.SetRows(25);
  qd::ConsoleOptions options;
  options.program_name = services.program;
  options.on_keys_ran_out = [] { throw qd::ProgramExit{"", qd::kKeysRanOutStatus}; };
  services.console = qd::MakeHeadlessConsole(services.screen, options, keys, false);
}

// What the end of the program does: the exit hooks switch the board off and
// close every file, and the hold of the board goes back.
inline void EndRun(qd::Services& services) {
  services.programs.RunExitHooks();
  qd::ReleaseBoard(services);
}

inline qd::Services& ServicesForRun(const std::string& program, const std::string& keys) {
  static const std::unique_ptr<qd::Services> services =
      qd::MakeTestServices(program, FuzzRoot().string(), "");
  StartRun(*services, keys);
  return *services;
}

}  // namespace qdfuzz
