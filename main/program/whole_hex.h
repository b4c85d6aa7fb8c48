// Option 3 with a HEX file that holds more than a program: the configuration
// word, ID words and data EEPROM bytes that today's assemblers write beside
// it. The core checks them against the device; the screen file lists them,
// asks, and programs all of it in the order the chip needs.
#pragma once

#include <string>
#include <vector>

#include "common/pic/devices.h"
#include "main/hex/hexconv.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// What does not fit the device: EEPROM data beyond its EEPROM, program words
// beyond its program memory. One line of text each; none when all fits.
std::vector<std::string> SizeProblems(const HexExtras& extras, int words,
                                      const qd::pic::Device& device);

// Four upper-case hexadecimal digits.
std::string HexWord(int value);

// The ID words as the list shows them: four hexadecimal digits each, "----"
// for one the file does not give.
std::string IdWordsText(const HexExtras& extras);

enum class WholeHexChoice {
  kAll,          // erase, program words, EEPROM, ID words, configuration
  kProgramOnly,  // the program words only, as for a file without the rest
  kMenu,         // nothing
};

// The page that lists what the file holds besides its `words` program words,
// for the device chosen last, and asks.
WholeHexChoice AskWholeHex(MainState& state, qd::Services& services, const HexExtras& extras,
                           const std::string& chosen_file, int words);

// Programs all of it on that page: the erase, the program words, the EEPROM
// bytes, the ID words, then the configuration word, each part verified when
// the port reads back; the advice screen after any error.
void ProgramWholeHex(MainState& state, qd::Services& services, const std::string& image,
                     const HexExtras& extras, const std::string& chosen_file);

}  // namespace qdmain
