// The directory paths and defaults editor (menu D or P): where each file
// function reads and writes, the read-back status, the port register in use
// and the default chip; saved to QDFACTS.TXT on leaving when the user agrees.
#pragma once

#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// Draws the editor and takes keys until one leaves it; always returns to the menu.
void DefaultsEditor(MainState& state, qd::Services& services);

}  // namespace qdmain
