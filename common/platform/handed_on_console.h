// The headless console of a program in a run: its keys handed on from the
// program before it, and those it leaves handed on to the next.
#pragma once

#include <memory>
#include <string>

#include "common/console/console.h"

namespace qd {

struct Services;

// The headless console over the keys handed on (keys_files.h), counting the
// keys it hands out so that those left go back to the run's keys file on every
// way out, or on to the next program started.
std::unique_ptr<Console> MakeHandedOnHeadlessConsole(Services& services, const ConsoleOptions& options);

// What a program (or the launcher) says on standard error when the headless
// display ends for want of any key at all; `name` is the program's own.
std::string NoKeysMessage(const std::string& name);

}  // namespace qd
