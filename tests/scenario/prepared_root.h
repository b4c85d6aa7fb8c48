// A drive root as setup leaves it, with the port's read-back found, for the
// scenarios that program or read the simulated chip.
#pragma once

#include <memory>

#include "common/platform/services.h"
#include "setup/contents.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace qdtest {

inline std::shared_ptr<TempDriveRoot> RootWithReadBack() {
  auto root = std::make_shared<TempDriveRoot>();
  auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
  qdsetup::DefaultSetValues values;
  values.readback_flag = 1;
  values.timing_count = kVirtualTimingCount;
  qdsetup::WriteDefaultSet(services->files, values);
  return root;
}

}  // namespace qdtest
