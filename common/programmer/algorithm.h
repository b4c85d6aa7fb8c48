// The chip operations each programming algorithm does its own way, and the
// one place that picks them, by the algorithm of the device's row. A new
// algorithm is one more set of steps here; the jobs (core.h), the menu's
// pages and the commands call these and never ask which chip it is.
#pragma once

#include <functional>
#include <vector>

#include "common/pic/devices.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"

namespace qd {
struct Services;
}

namespace qd::programmer {

using PartDone = std::function<void(ChipPart, const JobOutcome&)>;

struct AlgorithmSteps {
  // The erase that takes code protection off, from Load Configuration with
  // `value` on; it leaves the address at 2007h.
  void (*Erase)(LinkState& link, qd::Services& services, int value);
  // The EEPROM bytes from the current data address (SendEepromBytes with the
  // algorithm's own cycle).
  JobOutcome (*SendEeprom)(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                           int chip_bytes, const JobControl& control);
  // Program words from address 0, just after EnterProgramMode, and their
  // verify (ProgramWords).
  JobOutcome (*ProgramWords)(LinkState& link, qd::Services& services, const WordImage& words,
                             int chip_words, const JobControl& control);
  // A whole image, as ProgramChipImage gives it.
  ChipImageOutcome (*ProgramImage)(LinkState& link, qd::Services& services, const ChipImage& image,
                                   int chip_words, int chip_bytes, const JobControl& control,
                                   const PartDone& on_part_done);
  // Option 1's send, in programming mode: the erase that clears protection,
  // then the configuration word.
  void (*SendConfig)(LinkState& link, qd::Services& services, int value);
};

// The steps of an algorithm. The 16x84 and the 16F87x share every one: on the
// 16F87x the same protection-off pair erases the whole chip.
const AlgorithmSteps& StepsOf(pic::Algorithm algorithm);

// The erase of the device chosen, by its algorithm (for the 16x84 and the
// 16F87x SendEraseSequence).
void EraseChip(LinkState& link, qd::Services& services, int value);

// The EEPROM bytes of the device chosen, by its algorithm: on the 16F62xA
// each byte waits its longer cycle at the chip's pace.
JobOutcome SendChipEeprom(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                          int chip_bytes, const JobControl& control);

// The same steps by a device's row, for a job that knows the chip in the
// socket: its program words (the 16F87xA first erases program memory, which
// its block writes need; the 16F62xA its whole chip, since its bulk erase of
// program memory takes the configuration word and so the protection), its
// whole image, its erase and option 1's send.
JobOutcome ProgramDeviceWords(LinkState& link, qd::Services& services, const pic::Device& device,
                              const WordImage& words, const JobControl& control);
ChipImageOutcome ProgramDeviceImage(LinkState& link, qd::Services& services, const pic::Device& device,
                                    const ChipImage& image, const JobControl& control,
                                    const PartDone& on_part_done = {});
void EraseDevice(LinkState& link, qd::Services& services, const pic::Device& device, int value);
void SendDeviceConfigWord(LinkState& link, qd::Services& services, const pic::Device& device, int value);

}  // namespace qd::programmer
