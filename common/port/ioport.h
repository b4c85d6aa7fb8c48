// The direct I/O backend: the port registers reached with in/out instructions
// (x86 only; needs CAP_SYS_RAWIO, in practice root).
#pragma once

#include <memory>
#include <string>

#include "common/port/port.h"

namespace qd {

// Asks for access to the three port registers' data, status and control
// addresses; throws std::runtime_error with a clear message when that is not
// permitted or the machine has no port I/O.
std::unique_ptr<Port> MakeIoPort();

// Why direct I/O to port register `index` (1 to 3) is not possible, saying
// what failed and what to do, in lines of at most 80 columns; "" when it is.
std::string IoPortProblem(int index);

}  // namespace qd
