// The simulated programmer board with a PIC chip in its socket, as a port backend.
#pragma once

#include <memory>
#include <string>

#include "common/port/port.h"

namespace qd {

struct SimOptions {
  std::string chip = "16F84";  // 16C84, 16F84, 16F873, 16F874, 16F876, 16F877, none
  std::string fault;           // "", "noack", "stuck:N"
  std::string board_dir;       // where <chip>.hex persists ("" = no persistence)
};

std::unique_ptr<Port> MakeSimBoard(const SimOptions& options);

}  // namespace qd
