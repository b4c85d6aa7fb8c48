#include "common/programmer/algorithm.h"

#include "common/programmer/algorithm_62xa.h"
#include "common/programmer/algorithm_87xa.h"

namespace qd::programmer {

namespace {

constexpr AlgorithmSteps kProtectOffPair = {&SendEraseSequence, &SendEepromBytes};

// Chip Erase leaves the configuration word erased: the value is written
// after it by whoever needs it.
void ChipErase(LinkState& link, qd::Services& services, int /*value*/) { ChipErase87xA(link, services); }
constexpr AlgorithmSteps k87xA = {&ChipErase, &SendEepromBytes};

// The bulk erases leave the configuration word erased; any other value is
// written after them.
void BulkErase62xA(LinkState& link, qd::Services& services, int value) {
  EraseChip62xa(link, services);
  if ((value & 0x3FFF) != pic::kErasedWord) WriteConfigWord62xa(link, services, value);
}
constexpr AlgorithmSteps k62xA = {&BulkErase62xA, &SendEepromBytes62xa};

}  // namespace

const AlgorithmSteps& StepsOf(pic::Algorithm algorithm) {
  switch (algorithm) {
    case pic::Algorithm::k16x84:
    case pic::Algorithm::k16F87x:
      break;
    case pic::Algorithm::k16F87xA:
      return k87xA;
    case pic::Algorithm::k16F62xA:
      return k62xA;
  }
  return kProtectOffPair;
}

void EraseChip(LinkState& link, qd::Services& services, int value) {
  StepsOf(link.Algorithm).Erase(link, services, value);
}

JobOutcome SendChipEeprom(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                          int chip_bytes, const JobControl& control) {
  return StepsOf(link.Algorithm).SendEeprom(link, services, bytes, chip_bytes, control);
}

}  // namespace qd::programmer
