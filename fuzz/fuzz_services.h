// The services of one program, made once for all the runs of a fuzzing
// process: a new screen, drive and file table for every run cost more than
// most runs do. Each run gets a console of its own keys, and no file or
// handler of the run before it.
#pragma once

#include <memory>
#include <string>

#include "common/console/console.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"

namespace qdfuzz {

inline qd::Services& ServicesForRun(const std::string& program, const std::string& keys) {
  static const std::unique_ptr<qd::Services> services =
      qd::MakeTestServices(program, FuzzRoot().string(), "");
  services->files.DiscardAll();
  services->errors.SetHandler(nullptr);
  qd::ConsoleOptions options;
  options.program_name = program;
  options.on_keys_ran_out = [] { throw qd::ProgramExit{"", qd::kKeysRanOutStatus}; };
  services->console = qd::MakeHeadlessConsole(services->screen, options, keys, false);
  return *services;
}

}  // namespace qdfuzz
