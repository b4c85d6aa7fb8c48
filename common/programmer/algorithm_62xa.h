// The PIC16F627A, 16F628A and 16F648A: how they are erased and written.
//
// Their Begin Programming (8) writes without erasing, so a word can only lose
// 1-bits, and they lack the 16F84's protection-off pair (1 and 7). So every
// job that writes them starts with their bulk erase, which clears the
// protection whatever it was; the words then go one at a time as on every
// chip, the EEPROM bytes each with its own (longer) cycle, and the
// configuration word last, by a Load Data at 2007h, since their Load
// Configuration loads 2000h.
#pragma once

#include <cstdint>
#include <functional>

#include "common/programmer/core.h"
#include "common/programmer/link.h"

namespace qd {
struct Services;
}

namespace qd::programmer {

// At the chip's pace each wait is the row's time (link.h): a word's after a
// program word, an ID word or the configuration word, the erase's after each
// bulk erase, the EEPROM's after a data byte.

// Load Configuration (so the address counter is in the ID words, which then
// go too), Bulk Erase Program Memory, its wait, Bulk Erase Data Memory, its
// wait. Program memory, the IDs, the configuration word and the EEPROM read
// erased afterwards, protected or not. The address is left at 2000h: only a
// new entry into programming mode takes it back to 0.
void EraseChip62xa(LinkState& link, qd::Services& services);

// Load Configuration, on to 2007h, Load Data with the value, Begin
// Programming and its wait. The word becomes old AND new, so it needs the
// erase before it.
void WriteConfigWord62xa(LinkState& link, qd::Services& services, int value);

// The EEPROM bytes from the current data address, each with the EEPROM
// cycle's wait (PacedEepromWaitNs at the chip's pace).
JobOutcome SendEepromBytes62xa(LinkState& link, qd::Services& services,
                               const std::vector<int>& bytes, int chip_bytes,
                               const JobControl& control);

// A program-only job, from programming mode entered: the erase (a stop asked
// before it leaves the chip untouched), programming mode entered again, then
// the words as ProgramWords sends and verifies them.
JobOutcome ProgramWords62xa(LinkState& link, qd::Services& services, const WordImage& words,
                            int chip_words, const JobControl& control);

// The option 1 send: the erase, then the configuration word. The chip is
// blank but for it afterwards, as the 16F84's erase sequence leaves it.
void SendConfigWord62xa(LinkState& link, qd::Services& services, int value);

// The whole image, as ProgramChipImage does for the other chips, entering
// programming mode itself: the erase, the program words, the EEPROM bytes, the
// ID words and the configuration word last, each verified with read-back.
ChipImageOutcome ProgramChipImage62xa(
    LinkState& link, qd::Services& services, const ChipImage& image, int chip_words,
    int chip_bytes, const JobControl& control,
    const std::function<void(ChipPart, const JobOutcome&)>& on_part_done = {});

}  // namespace qd::programmer
