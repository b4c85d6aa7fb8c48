// The four commands that work on the chip.
#pragma once

#include <iosfwd>
#include <string>

#include "cli/commands.h"
#include "common/programmer/core.h"

namespace qdcli {

class ChipJob;

int RunProgram(const Invocation& invocation, std::ostream& out, std::ostream& err);
int RunVerify(const Invocation& invocation, std::ostream& out, std::ostream& err);
int RunRead(const Invocation& invocation, std::ostream& out, std::ostream& err);
int RunErase(const Invocation& invocation, std::ostream& out, std::ostream& err);
// The chip in the socket: name, revision, ID word, configuration, protection.
int RunIdentify(const Invocation& invocation, std::ostream& out, std::ostream& err);

// The whole chip read back, as qd read reads it, for a job that needs what the
// chip holds (qd run on a real board): the board held and its read-back
// tested, the progress bar, the board off at the end. A stop fails the job
// saying where, then `after_stop`.
qd::programmer::ChipReading ReadWholeChip(ChipJob& job, const std::string& after_stop);

}  // namespace qdcli
