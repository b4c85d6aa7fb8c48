// QDMAIN02's program-wide tables and counters.
#pragma once

#include <string>
#include <vector>

#include "main/link.h"

namespace qdmain {

struct MainState {
  LinkState link;
  // The menu, work-file tables and the rest are added by the code that owns them.
};

}  // namespace qdmain
