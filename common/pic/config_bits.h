// The configuration word (2007h) of each layout, bit by bit. Code protection
// bits read 1 for "not protected"; an erased word is 3FFFh.
#pragma once

#include <cstdint>

namespace qd::pic {

// Oscillator selection, bits 1:0 on every family: 00 LP, 01 XT, 10 HS, 11 RC.
inline constexpr std::uint16_t kConfigOscillator = 0x0003;
inline constexpr std::uint16_t kConfigWatchdog = 0x0004;  // WDTE, 1 = on
// PWRTE, bit 3: on the 16F84 and 16F87x 0 turns the power-up timer on, on the 16C84 1 does.
inline constexpr std::uint16_t kConfigPowerUpTimer = 0x0008;

// The 16C84: bit 4 alone protects the program (0 = protected).
inline constexpr std::uint16_t kConfig16C84Protect = 0x0010;
// The 16C84 holds bits 4..0 only; its data sheet has bits 13..5 unimplemented,
// read as 1.
inline constexpr std::uint16_t kConfig16C84Unimplemented = 0x3FE0;
// The 16F84: bits 13..4 are all protection bits; all of them 0 protect the part.
inline constexpr std::uint16_t kConfig16F84Protect = 0x3FF0;

// The 16F87x.
inline constexpr std::uint16_t kConfig87xProtectLow = 0x0030;   // CP1:CP0, bits 5:4
inline constexpr std::uint16_t kConfig87xProtectHigh = 0x3000;  // CP1:CP0 again, bits 13:12
inline constexpr std::uint16_t kConfig87xBrownOut = 0x0040;     // BOREN, 1 = on
inline constexpr std::uint16_t kConfig87xLowVoltage = 0x0080;   // LVP, 1 = on (so when erased)
inline constexpr std::uint16_t kConfig87xDataProtect = 0x0100;  // CPD, 0 = data EEPROM protected
inline constexpr std::uint16_t kConfig87xWrite = 0x0200;        // WRT, 1 = program memory writable by the program
inline constexpr std::uint16_t kConfig87xDebug = 0x0800;        // DEBUG, 0 = in-circuit debugger on
// Both copies of CP1:CP0 with CPD: the bits an ordinary write may clear but
// only the erase sequence sets again.
inline constexpr std::uint16_t kConfig87xProtect =
    kConfig87xProtectLow | kConfig87xProtectHigh | kConfig87xDataProtect;

// The 16F87xA: one CP bit for all program memory, CPD for the EEPROM, and a
// pair of WRT bits that limit only the running program's own writes.
inline constexpr std::uint16_t kConfig87xAProtect = 0x2000;   // CP, bit 13, 0 = protected
inline constexpr std::uint16_t kConfig87xAWrite = 0x0600;     // WRT1:WRT0, bits 10:9, 11 = off
// Bits 12, 5 and 4 are not implemented: they read 1.
inline constexpr std::uint16_t kConfig87xAUnimplemented = 0x1030;

// The 16F87x's program protection level, CP1:CP0 of both copies taken
// together: 3 none, 2 the upper 256 words, 1 the upper half, 0 all.
constexpr int ProtectionLevel87x(std::uint16_t config) {
  return ((config >> 4) & 3) & ((config >> 12) & 3);
}

// How a configuration word read back stands against the word sent: all
// fourteen bits alike; or, on a chip taken for a 16C84 whose bits 13..5 read
// as that chip's unimplemented bits read, bits 4..0 alike; or neither. A
// protection bit that the chip holds always counts.
enum class ConfigMatch { kAllBits, kLowBits, kNone };
constexpr ConfigMatch MatchConfig(int sent, int read, bool taken_for_16c84) {
  constexpr int kAll = 0x3FFF;
  if ((sent & kAll) == (read & kAll)) return ConfigMatch::kAllBits;
  constexpr int kHeld = kAll & ~kConfig16C84Unimplemented;
  if (taken_for_16c84 && (read & kConfig16C84Unimplemented) == kConfig16C84Unimplemented &&
      (sent & kHeld) == (read & kHeld))
    return ConfigMatch::kLowBits;
  return ConfigMatch::kNone;
}

}  // namespace qd::pic
