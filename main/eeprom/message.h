// Options S and R: data EEPROM messages. The core compiles a message file's
// text into bytes and writes the lines of a read-back file; the screen file
// sends and reads them over the link.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The message byte table's size: bytes past it are dropped.
inline constexpr std::size_t kMessageTableSize = 8192;

struct CompiledMessage {
  // The values in order, as the 16-bit table holds them; only their low 8
  // bits reach the chip.
  std::vector<int> Bytes;
  // The line (from 1) whose value does not fit 16 bits, which stops the
  // compiling; 0 when every line fitted.
  int OverflowLine = 0;
};

// The text's lines: each ends at an LF (a CR before it is not part of the
// line); text after the last LF is a line too.
std::vector<std::string_view> MessageLines(std::string_view text);

// Every line by its form: empty or ";" nothing; "$" hexadecimal; "%" binary;
// a number above 0 (or a line starting "0") decimal; anything else text, one
// byte per character, a leading quote dropped and the line cut at its last
// quote or, after the text, at a ";".
CompiledMessage CompileMessage(std::string_view text);

// A read-back file's first line: ";PIC16F84 DECODED EEPROM MESSAGE mm-dd-yyyy hh:mm:ss".
std::string ReadBackHeader(std::string_view short_name, std::string_view date,
                           std::string_view time);
// One byte's line: "$41 %01000001  65  \"A\"" (the character only above 13).
std::string ReadBackLine(int byte);

// Option S: a message file into the chip's whole EEPROM, checked with read-back.
void SendMessage(MainState& state, qd::Services& services);
// Option R: the whole EEPROM into the read-back file (with read-back only:
// the menu does not start it otherwise).
void ReadMessage(MainState& state, qd::Services& services);

}  // namespace qdmain
