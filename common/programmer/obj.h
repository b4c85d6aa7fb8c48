// An .OBJ file as option 2 sends it: the file begins at location 4, so GOTO 5
// and three NOPs go in front of it for locations 0-3.
#pragma once

#include <string>
#include <string_view>

#include "common/programmer/core.h"

namespace qd::programmer {

// GOTO 5, NOP, NOP, NOP for locations 0-3, high byte first: what an .OBJ file,
// which starts at location 4, is sent behind.
inline constexpr std::string_view StartWords{"\x28\x05\x00\x00\x00\x00\x00\x00", 8};

// The words sent for an .OBJ file's bytes: the line end the assembler puts
// after the code dropped, the start words in front, every word from 0 held.
inline WordImage ObjImageWords(std::string_view file_bytes) {
  if (file_bytes.size() >= 2 && file_bytes.substr(file_bytes.size() - 2) == "\r\n") {
    file_bytes.remove_suffix(2);
  }
  return WordsOfBytes(std::string(StartWords) + std::string(file_bytes));
}

}  // namespace qd::programmer
