// The four commands that work on the chip.
#pragma once

#include <iosfwd>

#include "cli/commands.h"

namespace qdcli {

int RunProgram(const Invocation& invocation, std::ostream& out, std::ostream& err);
int RunVerify(const Invocation& invocation, std::ostream& out, std::ostream& err);
int RunRead(const Invocation& invocation, std::ostream& out, std::ostream& err);
int RunErase(const Invocation& invocation, std::ostream& out, std::ostream& err);

}  // namespace qdcli
