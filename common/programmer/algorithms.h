// Each device's own way through the jobs that write: the 16F87xA's block
// writes and Chip Erase, every other device the link's word by word.
#pragma once

#include <functional>

#include "common/pic/devices.h"
#include "common/programmer/core.h"

namespace qd::programmer {

bool WritesBlocks(const qd::pic::Device& device);
// The 16F62xA: Begin Programming writes without erasing (algorithm_62xa.h).
bool WritesWithoutErasing(const qd::pic::Device& device);

// Program words from address 0, just after EnterProgramMode, and their
// verify (ProgramWords). The 16F87xA first erases program memory (its block
// writes need it erased) and enters programming mode again; the 16F62xA its
// whole chip, since its bulk erase of program memory takes the configuration
// word and so the protection.
JobOutcome ProgramDeviceWords(LinkState& link, qd::Services& services, const qd::pic::Device& device,
                              const WordImage& words, const JobControl& control);

// ProgramChipImage the device's way.
ChipImageOutcome ProgramDeviceImage(LinkState& link, qd::Services& services, const qd::pic::Device& device,
                                    const ChipImage& image, const JobControl& control,
                                    const std::function<void(ChipPart, const JobOutcome&)>& on_part_done = {});

// The erase that clears protection, in programming mode: the 16F87xA's
// Chip Erase, the 16F62xA's bulk erases (then the value, unless erased),
// else the protection-off sequence with the value.
void EraseDevice(LinkState& link, qd::Services& services, const qd::pic::Device& device, int value);

// Option 1's send, in programming mode: the erase that clears protection,
// then the configuration word, the device's way (SendConfigWord, or on the
// 16F87xA its Chip Erase and WriteConfigWord87xA).
void SendDeviceConfigWord(LinkState& link, qd::Services& services, const qd::pic::Device& device, int value);

}  // namespace qd::programmer
