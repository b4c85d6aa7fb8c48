// Options 2 and 3: a program from a TASM .OBJ or an MPASM HEX file into the
// chip's program memory, verified word by word when the port reads back.
#pragma once

#include <string>
#include <string_view>

#include "common/programmer/obj.h"
#include "main/programmer_names.h"
#include "main/hex/hexconv.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// Option 2: PROGRAM PIC 84/87 FROM TASM BINARY CODE.
void ProgramFromObj(MainState& state, qd::Services& services);
// Option 3: PROGRAM PIC 84/87 FROM MPASM HEX CODE.
void ProgramFromHex(MainState& state, qd::Services& services);

// What both options share once the image is in memory: the statistics, the
// confirmation, programming and verifying, the report, and the board off.
// `high_address_line` is the HEX line that ended the image, or empty.
// `hex`, for a HEX file, is what reading it gave: when the file holds more
// than the program, the user may program all of it.
void ProgramImage(MainState& state, qd::Services& services, std::string image,
                  std::string_view start_words, const std::string& chosen_file,
                  const std::string& high_address_line, bool from_hex,
                  const HexResult* hex = nullptr);

}  // namespace qdmain
