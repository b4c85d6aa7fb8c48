// Options 8 and 9: the screens that convert a source file between the two
// assembler dialects (the conversions themselves are in main/convert/convert.h).
#pragma once

#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// Option 8: TEXT CONVERT TASM TO MPASM.
void ConvertTasmToMpasm(MainState& state, qd::Services& services);
// Option 9: TEXT CONVERT MPASM TO TASM.
void ConvertMpasmToTasm(MainState& state, qd::Services& services);

}  // namespace qdmain
