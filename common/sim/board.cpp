#include "common/sim/board.h"

namespace qd {

// Placeholder until the simulated chip lands: an empty board.
std::unique_ptr<Port> MakeSimBoard(const SimOptions&) { return std::make_unique<NullPort>(); }

}  // namespace qd
