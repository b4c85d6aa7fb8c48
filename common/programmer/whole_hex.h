// A HEX file that holds more than a program: the configuration word, ID words
// and data EEPROM bytes that today's assemblers write beside it, checked
// against the device. Option 3's page (main/program/whole_hex_screen.h) lists
// them, asks, and programs all of it in the order the chip needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/pic/devices.h"
#include "common/programmer/core.h"
#include "common/programmer/records.h"

namespace qd::programmer {

// What does not fit the device: EEPROM data beyond its EEPROM, program words
// beyond its program memory. One line of text each; none when all fits.
std::vector<std::string> SizeProblems(const HexExtras& extras, int words,
                                      const qd::pic::Device& device);

// The program words a HEX image holds (its bytes high byte first, `placed`
// saying per byte whether a record gave it): a word is held when a record
// gave either of its bytes, and the half no record gave is the erased word's;
// every other word is kNoWord, left erased.
WordImage HeldWords(std::string_view image, const std::vector<bool>& placed);

// Four upper-case hexadecimal digits.
std::string HexWord(int value);

// The ID words as the list shows them: four hexadecimal digits each, "----"
// for one the file does not give.
std::string IdWordsText(const HexExtras& extras);

}  // namespace qd::programmer
