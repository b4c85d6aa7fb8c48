// The programmer board's wiring on the parallel port, as the link drives it,
// the simulated board answers it and setup's port test shows it.
#pragma once

#include <cstdint>

namespace qd::pic {

// Data register lines. The board takes the register as one whole byte.
inline constexpr std::uint8_t kLineData = 0x01;                // DA0: data to the chip (RB7)
inline constexpr std::uint8_t kLineClock = 0x02;               // DA1: clock (RB6)
inline constexpr std::uint8_t kLineUnused = 0x04;              // DA2: wired to nothing
inline constexpr std::uint8_t kLineReset = 0x08;               // DA3: holds MCLR at 0 V, wins over DA4
inline constexpr std::uint8_t kLineProgrammingVoltage = 0x10;  // DA4: 12 V on MCLR
inline constexpr std::uint8_t kLineWaitMarker = 0x80;          // DA7: raised for every programming wait

// Status register (data register + 1): ACK, pin 10, not inverted, is the
// chip's data pin while the programming voltage is on.
inline constexpr std::uint8_t kStatusAck = 0x40;

// The data register values written as wholes.
inline constexpr std::uint8_t kBoardOff = 0x00;
inline constexpr std::uint8_t kResetHeld = kLineReset;
inline constexpr std::uint8_t kResetHeldVoltageOn = kLineReset | kLineProgrammingVoltage;
inline constexpr std::uint8_t kIdle = kLineProgrammingVoltage;  // inside programming mode

}  // namespace qd::pic
