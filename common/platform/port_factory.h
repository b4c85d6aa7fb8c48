// The port backend a setting names, and why a real board cannot be reached.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "common/platform/settings.h"
#include "common/port/port.h"

namespace qd {

struct Services;

// The port backend a setting names: "sim" (default), "ppdev", "ioport". The
// ppdev backend's advice about a device it cannot use goes to `messages`
// (standard error in the first form).
std::unique_ptr<Port> MakePort(const Settings& settings);
std::unique_ptr<Port> MakePort(const Settings& settings, std::ostream& messages);

// Why the board the settings name cannot be reached through port register
// `register_index` (1 to 3), with the remedies, in lines of at most 80
// columns; "" when it can, and always for the simulated board.
std::string BoardProblem(const Settings& settings, int register_index);

// The backend of a program's services: a device that fails raises device
// fault (25) in it, what the backend has to say waits for
// FlushDeferredMessages, and the simulated chip times its programming cycles
// on the program's clock. Throws std::runtime_error for an unknown board.
std::unique_ptr<Port> MakeServicesPort(const Settings& settings, Services& services);

// The simulated board's folder in the drive root, where its chip files are
// written and the start-up sweep removes temporaries: a link that leads out
// of the root is refused, as a DOS path through one is. Why, naming it; ""
// when it is sound.
std::string BoardFolderProblem(const std::string& root);

class PpdevPort;
// A ppdev device that fails in a program's job (it stops answering, or, but
// in setup's port test, cannot be opened or claimed) raises device fault (25)
// in it, naming the device; each device's failure is said once in a run.
void RaisePpdevFaults(Services& services, PpdevPort& port);

// Says, on standard error, what the port backends of the programs had to say
// while they ran: the terminal has been given back by then, so it is neither
// written under the full-screen display nor wiped by it.
void FlushDeferredMessages();

// The programs' clock as the simulated chip reads it, whichever clock the
// services hold at the time.
std::function<std::int64_t()> MonotonicOf(Services& services);

}  // namespace qd
