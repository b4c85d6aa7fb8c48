// The 16F873A/874A/876A/877A's own way: program memory written in 8-word
// blocks from 8 latches by Begin Programming Only, which the programmer times
// and End Programming ends; the protection cleared by Chip Erase alone (the
// 16F87x's protection-off pair is no command of theirs).
//
// Each function works from where the caller left the chip, as the rest of
// the core does, and leaves the board in programming mode.
#pragma once

#include <array>
#include <cstdint>

#include "common/programmer/core.h"

namespace qd::programmer {

// Load Configuration first, so that the address lies in 2000h..201Fh and the
// ID words go too; then Chip Erase and its wait: program memory, EEPROM, IDs
// and the configuration word erased, protection included. Leaves the address
// at 2000h.
void ChipErase87xA(LinkState& link, qd::Services& services);

// Bulk Erase Program Memory with its Begin Erase/Programming and wait: the
// program words erased, the EEPROM and the configuration left (nothing
// happens on a protected part). From program memory; leaves the address.
void BulkEraseProgram87xA(LinkState& link, qd::Services& services);

// The program words the image holds below `chip_words`, from address 0 (just
// after EnterProgramMode) on an erased program memory: every 8-word block
// holding one as eight Load Data with Increment Address between, the words
// the image does not hold as 3FFFh, then Begin Programming Only, at least
// 1 ms, End Programming and Increment Address; a block holding none is moved
// over. Then, when ReadbackFlag is 1, the verify (VerifyProgramWords). A stop
// comes between blocks, so that a block is never half written.
JobOutcome ProgramBlocks87xA(LinkState& link, qd::Services& services, const WordImage& words,
                             int chip_words, const JobControl& control);

// The four ID words as one group: Load Configuration with the first (kNoWord
// loads 3FFFh, which leaves an erased word erased), three Load Data with
// Increment Address before each, one Begin Erase/Programming and its wait,
// then on to 2004h.
void SendIdWords87xA(LinkState& link, qd::Services& services, const std::array<int, 4>& ids);

// Load Configuration, on to 2007h, Load Data with the value, Begin
// Erase/Programming and its wait.
void WriteConfigWord87xA(LinkState& link, qd::Services& services, int value);

// A whole image as ProgramChipImage gives it, the 16F87xA's way: Chip Erase,
// the program blocks, the EEPROM bytes (Load Data for Data Memory, Begin
// Erase/Programming, its wait each), the ID words, the configuration last.
ChipImageOutcome ProgramChipImage87xA(LinkState& link, qd::Services& services, const ChipImage& image,
                                      int chip_words, int chip_bytes, const JobControl& control,
                                      const std::function<void(ChipPart, const JobOutcome&)>& on_part_done);

}  // namespace qd::programmer
