// The configuration word (2007h) of the 18-pin PIC16F627A, 16F628A and
// 16F648A, bit by bit, as their maker's programming sheet and gputils'
// headers give it:
//
//   bit  13  12..9  8    7    6      5      4      3      2     1      0
//        CP  -      CPD  LVP  BOREN  MCLRE  FOSC2  PWRTE  WDTE  FOSC1  FOSC0
//
// CP and CPD read 1 for "not protected"; an erased word is 3FFFh, so an
// erased part has LVP on and MCLR as its reset pin.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qd::pic {

inline constexpr std::uint16_t kConfig62xaProtect = 0x2000;      // CP, 0 = program memory protected
inline constexpr std::uint16_t kConfig62xaDataProtect = 0x0100;  // CPD, 0 = data EEPROM protected
inline constexpr std::uint16_t kConfig62xaLowVoltage = 0x0080;   // LVP, 1 = RB4 is PGM
inline constexpr std::uint16_t kConfig62xaBrownOut = 0x0040;     // BOREN, 1 = on
inline constexpr std::uint16_t kConfig62xaMclr = 0x0020;         // MCLRE, 1 = RA5 is MCLR
inline constexpr std::uint16_t kConfig62xaPowerUpTimer = 0x0008; // PWRTE, 0 = timer on
inline constexpr std::uint16_t kConfig62xaWatchdog = 0x0004;     // WDTE, 1 = on
// The oscillator: FOSC2 (bit 4) over FOSC1:FOSC0 (bits 1:0).
inline constexpr std::uint16_t kConfig62xaOscillator = 0x0013;
// The bits the chip holds; bits 12..9 are not there and read 1.
inline constexpr std::uint16_t kConfig62xaImplemented = 0x21FF;
inline constexpr std::uint16_t kConfig62xaUnimplemented = 0x3FFF & ~kConfig62xaImplemented;

// The eight oscillator modes, in the order of FOSC2:FOSC1:FOSC0 (0 to 7).
struct Oscillator62xa {
  std::string_view Name;         // gputils' name without _FOSC_, shown when chosen
  std::string_view Description;  // its line in the option 1 dialog
};
inline constexpr std::array<Oscillator62xa, 8> kOscillators62xa = {{
    {"LP", "LP CRYSTAL 32kHz - 200kHz"},
    {"XT", "XT CRYSTAL 100kHz - 4MHz"},
    {"HS", "HS CRYSTAL 4MHz - 20MHz"},
    {"ECIO", "ECIO EXTERNAL CLOCK, RA6 I/O"},
    {"INTOSCIO", "INTOSCIO 4MHz, RA6 RA7 I/O"},
    {"INTOSCCLK", "INTOSCCLK 4MHz, CLKOUT RA6"},
    {"EXTRCIO", "EXTRCIO RC OSC, RA6 I/O"},
    {"EXTRCCLK", "EXTRCCLK RC OSC, CLKOUT RA6"},
}};

// The configuration bits of a mode 0..7.
constexpr std::uint16_t OscillatorBits62xa(int mode) {
  return static_cast<std::uint16_t>((mode & 3) | ((mode & 4) << 2));
}
// The mode 0..7 a configuration word selects.
constexpr int OscillatorMode62xa(std::uint16_t config) {
  return (config & 3) | ((config >> 2) & 4);
}

// The internal oscillator with MCLR off: such a part starts its program as
// soon as it has power, and a board that raises the supply before the
// programming voltage may not get it into programming mode.
constexpr bool RunsBeforeProgramming62xa(std::uint16_t config) {
  const int mode = OscillatorMode62xa(config);
  return (config & kConfig62xaMclr) == 0 && (mode == 4 || mode == 5);
}

}  // namespace qd::pic
