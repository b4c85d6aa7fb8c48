// The chip operations each programming algorithm does its own way, and the
// one place that picks them, by the algorithm of the device chosen
// (DeviceChoice::Algorithm). A new algorithm is one more set of steps here;
// the jobs (core.h) and the commands call these and never ask which chip it
// is.
#pragma once

#include "common/pic/devices.h"
#include "common/programmer/link.h"

namespace qd {
struct Services;
}

namespace qd::programmer {

struct AlgorithmSteps {
  // The erase that takes code protection off, from Load Configuration with
  // `value` on; it leaves the address at 2007h.
  void (*Erase)(LinkState& link, qd::Services& services, int value);
};

// The steps of an algorithm. The 16x84 and the 16F87x share every one: on the
// 16F87x the same protection-off pair erases the whole chip.
const AlgorithmSteps& StepsOf(pic::Algorithm algorithm);

// The erase of the device chosen, by its algorithm (for the 16x84 and the
// 16F87x SendEraseSequence).
void EraseChip(LinkState& link, qd::Services& services, int value);

}  // namespace qd::programmer
