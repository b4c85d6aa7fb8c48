// The chips' serial programming mode: its commands and frame sizes, the same
// on the PIC16C84, PIC16F84 and PIC16F87x.
#pragma once

#include <cstdint>

namespace qd::pic {

// Six bits each, least significant first, latched as the clock falls.
enum Command : std::uint32_t {
  kLoadConfiguration = 0,  // address := 2000h; a data frame follows
  kProtectOffFirst = 1,    // the pair around a Begin Programming that erases a protected part
  kLoadDataProgram = 2,
  kLoadDataData = 3,
  kReadDataProgram = 4,
  kReadDataData = 5,
  kIncrementAddress = 6,
  kProtectOffSecond = 7,
  kBeginProgramming = 8,  // erase and write, internally timed
  kBulkEraseProgram = 9,
  kBulkEraseData = 11,
  kBeginProgrammingOnly = 24,  // write without erase
};

inline constexpr int kCommandBits = 6;
// A data frame: start bit 0, fourteen data bits least significant first, stop bit 0.
inline constexpr int kFrameBits = 16;

}  // namespace qd::pic
