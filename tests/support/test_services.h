// In-process services over a fresh drive root, for tests that drive a
// program's functions directly.
#pragma once

#include <memory>
#include <string>

#include "common/platform/services.h"
#include "common/port/port.h"
#include "tests/support/temp_drive_root.h"

namespace qdtest {

struct TestServices {
  TempDriveRoot root;                      // removed when the test ends
  std::unique_ptr<qd::Services> services;  // headless, virtual clock, starts captured
  qd::RecordingPort* port = nullptr;       // the port behind the board-off guard
};

// MakeTestServices for `program` over a fresh TempDriveRoot, with the keys (in
// the key notation) and a RecordingPort.
std::unique_ptr<TestServices> MakeTestServicesOnTempRoot(const std::string& program,
                                                         const std::string& keys = "");

}  // namespace qdtest
