/*
 * Maps a chip's algorithm to the routines that erase and write it: three constant tables of
 * function pointers hold the steps, and StepsOf picks one. The job functions at the end look up a
 * table and call a single entry. EraseChip and SendChipEeprom choose by link.Algorithm, the Device
 * functions by the row passed in, so a caller mixing them must keep the two in agreement.
 */
#include "common/programmer/algorithm.h"

#include "common/programmer/algorithm_62xa.h"
#include "common/programmer/algorithm_87xa.h"

namespace qd::programmer {

namespace {

// The 16x84 and the 16F87x: word by word, the protection-off pair as the erase.
ChipImageOutcome ProgramImageWordByWord(LinkState& link, qd::Services& services, const ChipImage& image,
                                        int chip_words, int chip_bytes, const JobControl& control,
                                        const PartDone& on_part_done) {
  return ProgramChipImage(link, services, image, chip_words, chip_bytes, control, on_part_done);
}
// The entries follow the field order of AlgorithmSteps. Erase and SendConfig have the same
// signature, so swapping them would still compile.
constexpr AlgorithmSteps kProtectOffPair = {&SendEraseSequence, &SendEepromBytes, &ProgramWords,
                                            &ProgramImageWordByWord, &SendConfigWord};

// Chip Erase leaves the configuration word erased: the value is written
// after it by whoever needs it.
void ChipErase(LinkState& link, qd::Services& services, int /*value*/) { ChipErase87xA(link, services); }
// The block writes need erased program memory; the address goes back to 0.
JobOutcome ProgramBlocks(LinkState& link, qd::Services& services, const WordImage& words, int chip_words,
                         const JobControl& control) {
  // This erase must start from program memory. It runs before ProgramBlocks87xA first looks at
  // StopRequested, so a stop asked earlier still finds the words erased.
  BulkEraseProgram87xA(link, services);
  EnterProgramMode(link, services);
  return ProgramBlocks87xA(link, services, words, chip_words, control);
}
ChipImageOutcome ProgramImage87xA(LinkState& link, qd::Services& services, const ChipImage& image,
                                  int chip_words, int chip_bytes, const JobControl& control,
                                  const PartDone& on_part_done) {
  return ProgramChipImage87xA(link, services, image, chip_words, chip_bytes, control, on_part_done);
}
void SendConfig87xA(LinkState& link, qd::Services& services, int value) {
  // Clearing the protection takes the program words, EEPROM and IDs too, so the chip holds only
  // this value afterwards.
  ChipErase87xA(link, services);
  EnterProgramMode(link, services);  // Load Configuration from program memory
  WriteConfigWord87xA(link, services, value);
}
constexpr AlgorithmSteps k87xA = {&ChipErase, &SendEepromBytes, &ProgramBlocks, &ProgramImage87xA,
                                  &SendConfig87xA};

// The bulk erases leave the configuration word erased; any other value is
// written after them.
void BulkErase62xA(LinkState& link, qd::Services& services, int value) {
  EraseChip62xa(link, services);
  // Only the low 14 bits reach the chip: FFFFh counts as 3FFFh and needs no write, while 3F10h is
  // written. A write can only clear bits, so it has to follow the erase.
  if ((value & 0x3FFF) != pic::kErasedWord) WriteConfigWord62xa(link, services, value);
}
ChipImageOutcome ProgramImage62xA(LinkState& link, qd::Services& services, const ChipImage& image,
                                  int chip_words, int chip_bytes, const JobControl& control,
                                  const PartDone& on_part_done) {
  return ProgramChipImage62xa(link, services, image, chip_words, chip_bytes, control, on_part_done);
}
constexpr AlgorithmSteps k62xA = {&BulkErase62xA, &SendEepromBytes62xa, &ProgramWords62xa, &ProgramImage62xA,
                                  &SendConfigWord};

}  // namespace

// The two algorithms that share a table break out to the final return, which also catches a value
// outside the enumerators. The tables have static storage, so the reference stays valid.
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

// Call it just after EnterProgramMode, since the word steps count from address 0.
// device.ProgramWords is the chip's size in words, not the step of that name.
JobOutcome ProgramDeviceWords(LinkState& link, qd::Services& services, const pic::Device& device,
                              const WordImage& words, const JobControl& control) {
  return StepsOf(device.Algorithm).ProgramWords(link, services, words, device.ProgramWords, control);
}

ChipImageOutcome ProgramDeviceImage(LinkState& link, qd::Services& services, const pic::Device& device,
                                    const ChipImage& image, const JobControl& control,
                                    const PartDone& on_part_done) {
  return StepsOf(device.Algorithm)
      .ProgramImage(link, services, image, device.ProgramWords, device.EepromBytes, control, on_part_done);
}

// What happens to the value depends on the table: given 3F10h, k62xA writes it after erasing,
// while k87xA ignores it and leaves 3FFFh.
void EraseDevice(LinkState& link, qd::Services& services, const pic::Device& device, int value) {
  StepsOf(device.Algorithm).Erase(link, services, value);
}

void SendDeviceConfigWord(LinkState& link, qd::Services& services, const pic::Device& device, int value) {
  StepsOf(device.Algorithm).SendConfig(link, services, value);
}

}  // namespace qd::programmer
