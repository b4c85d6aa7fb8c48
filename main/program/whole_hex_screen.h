// Option 3's page for a HEX file that holds more than a program: the list of
// what it holds, the question, and programming all of it.
#pragma once

#include <string>

#include "common/pic/devices.h"
#include "common/programmer/whole_hex.h"
#include "main/programmer_names.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

enum class WholeHexChoice {
  kAll,          // erase, program words, EEPROM, ID words, configuration
  kProgramOnly,  // the program words only, as for a file without the rest
  kMenu,         // nothing
};

// The page that lists what the file holds besides its `held_words` program
// words (those its records give), for the job's device (the chip in the
// socket, or the device chosen last), and asks; `words` is the image's length
// in words, which the device must hold. The configuration word stands under
// the device's own bit names, and the device is named as the chip in the
// socket when it is not the device chosen. Esc is no: back to the menu.
WholeHexChoice AskWholeHex(MainState& state, qd::Services& services, const HexExtras& extras,
                           const std::string& chosen_file, int words, int held_words,
                           const qd::pic::Device& device);

// The program words a HEX file's records give, gaps left out.
int HeldWordCount(const std::string& image, const HexResult& hex);

// Programs all of it on that page: the erase, the program words, the EEPROM
// bytes, the ID words, then the configuration word, each part verified when
// the port reads back; the advice screen after any error.
// Only the program words the file holds are programmed (`hex` says which);
// the others stay as the erase leaves them.
// The device's own algorithm does it (the 16F87xA's Chip Erase and blocks).
void ProgramWholeHex(MainState& state, qd::Services& services, const std::string& image,
                     const HexResult& hex, const std::string& chosen_file, const qd::pic::Device& device);

}  // namespace qdmain
