// QDMAIN02's program-wide tables and counters.
#pragma once

#include <string>
#include <vector>

#include "main/link.h"

namespace qd {
struct Services;
}

namespace qdmain {

struct MainState {
  LinkState link;
  // The menu, work-file tables and the rest are added by the code that owns them.
};

// Reads QDFACTS.TXT into the function facts and the link settings (and derives
// the port addresses from them).
void LoadFacts(MainState& state, qd::Services& services);
// Rewrites QDFACTS.TXT whole from the function facts and the link settings.
void SaveFacts(MainState& state, qd::Services& services);

}  // namespace qdmain
