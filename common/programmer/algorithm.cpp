#include "common/programmer/algorithm.h"

#include "common/programmer/algorithm_87xa.h"

namespace qd::programmer {

namespace {

constexpr AlgorithmSteps kProtectOffPair = {&SendEraseSequence};

// Chip Erase leaves the configuration word erased: the value is written
// after it by whoever needs it.
void ChipErase(LinkState& link, qd::Services& services, int /*value*/) { ChipErase87xA(link, services); }
constexpr AlgorithmSteps k87xA = {&ChipErase};

}  // namespace

const AlgorithmSteps& StepsOf(pic::Algorithm algorithm) {
  switch (algorithm) {
    case pic::Algorithm::k16x84:
    case pic::Algorithm::k16F87x:
      break;
    case pic::Algorithm::k16F87xA:
      return k87xA;
  }
  return kProtectOffPair;
}

void EraseChip(LinkState& link, qd::Services& services, int value) {
  StepsOf(link.Algorithm).Erase(link, services, value);
}

}  // namespace qd::programmer
