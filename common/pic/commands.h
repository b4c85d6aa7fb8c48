// The chips' serial programming mode: its commands and frame sizes, the same
// on the PIC16C84, PIC16F84(A) and PIC16F87x(A).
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
  kBeginProgrammingOnly = 24,  // write without erase (on the 16F87xA externally timed)
  // The 16F87xA's own.
  kEndProgramming = 23,  // ends a Begin Programming Only; the 8 latches back to 3FFFh
  kChipErase = 31,       // everything, protection included (the IDs too from 2000h)
};

// The 16F87xA writes program memory in blocks of this many words, from as
// many latches chosen by address bits 2..0.
inline constexpr int kWriteBlockWords = 8;
// Their Begin Programming Only is timed by the programmer: at least 1 ms
// before End Programming.
inline constexpr std::int64_t kBlockWriteMinNs = 1'000'000;

inline constexpr int kCommandBits = 6;
// A data frame: start bit 0, fourteen data bits least significant first, stop bit 0.
inline constexpr int kFrameBits = 16;

}  // namespace qd::pic
