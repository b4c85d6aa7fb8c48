/*
 * Runs a job on the chip a device row describes, testing the row's algorithm with two predicates.
 * Word and image jobs go to the 87xA functions, the 62xA functions or the common routines.
 * EraseDevice takes its step from StepsOf instead.
 */
#include "common/programmer/algorithms.h"

#include "common/programmer/algorithm.h"
#include "common/programmer/algorithm_62xa.h"
#include "common/programmer/algorithm_87xa.h"

namespace qd::programmer {

bool WritesBlocks(const qd::pic::Device& device) { return device.Algorithm == qd::pic::Algorithm::k16F87xA; }

// On these chips a write can only turn 1-bits into 0: 3F0Fh written over 3FF0h leaves 3F00h. The
// jobs that test this therefore go to functions that erase first.
bool WritesWithoutErasing(const qd::pic::Device& device) {
  return device.Algorithm == qd::pic::Algorithm::k16F62xA;
}

JobOutcome ProgramDeviceWords(LinkState& link, qd::Services& services, const qd::pic::Device& device,
                              const WordImage& words, const JobControl& control) {
  if (WritesWithoutErasing(device)) return ProgramWords62xa(link, services, words, device.ProgramWords, control);
  if (!WritesBlocks(device)) return ProgramWords(link, services, words, device.ProgramWords, control);
  // The block writes need erased words; on a protected part this erase does nothing.
  BulkEraseProgram87xA(link, services);
  EnterProgramMode(link, services);  // the address back to 0
  return ProgramBlocks87xA(link, services, words, device.ProgramWords, control);
}

ChipImageOutcome ProgramDeviceImage(LinkState& link, qd::Services& services, const qd::pic::Device& device,
                                    const ChipImage& image, const JobControl& control,
                                    const std::function<void(ChipPart, const JobOutcome&)>& on_part_done) {
  if (WritesWithoutErasing(device)) {
    return ProgramChipImage62xa(link, services, image, device.ProgramWords, device.EepromBytes, control,
                                on_part_done);
  }
  if (WritesBlocks(device)) {
    return ProgramChipImage87xA(link, services, image, device.ProgramWords, device.EepromBytes, control,
                                on_part_done);
  }
  return ProgramChipImage(link, services, image, device.ProgramWords, device.EepromBytes, control, on_part_done);
}

// Programming mode is not entered again here: the 16F87xA is left at 2000h, so a caller going on
// to program words must enter it first.
void EraseDevice(LinkState& link, qd::Services& services, const qd::pic::Device& device, int value) {
  StepsOf(device.Algorithm).Erase(link, services, value);
}

void SendDeviceConfigWord(LinkState& link, qd::Services& services, const qd::pic::Device& device, int value) {
  if (!WritesBlocks(device)) {
    SendConfigWord(link, services, value);
    return;
  }
  // Chip Erase is what clears the protection, and it takes the program words, EEPROM and IDs with
  // it.
  ChipErase87xA(link, services);
  EnterProgramMode(link, services);  // Load Configuration from program memory
  WriteConfigWord87xA(link, services, value);
}

}  // namespace qd::programmer
