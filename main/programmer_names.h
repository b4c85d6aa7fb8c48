// The menu's pages are written over the shared programming core and name its
// parts (LinkState, SendProgramBlock, ...) as their own.
#pragma once

namespace qd::programmer {}

namespace qdmain {
using namespace qd::programmer;
}
