#include "common/programmer/algorithm.h"

namespace qd::programmer {

namespace {

constexpr AlgorithmSteps kProtectOffPair = {&SendEraseSequence};

}  // namespace

const AlgorithmSteps& StepsOf(pic::Algorithm algorithm) {
  switch (algorithm) {
    case pic::Algorithm::k16x84:
    case pic::Algorithm::k16F87x:
      break;
  }
  return kProtectOffPair;
}

void EraseChip(LinkState& link, qd::Services& services, int value) {
  StepsOf(link.Algorithm).Erase(link, services, value);
}

}  // namespace qd::programmer
