// The port register test: the user drives the board's data lines by hand from
// keys 1 to 5 and checks them with a meter, steps through the three port
// registers with P, and the program watches ACK to learn whether the port can
// read data back from the chip.
#pragma once

#include <array>
#include <cstdint>

#include "common/pic/board.h"

namespace qd {
struct Services;
}

namespace qdsetup {

// The data lines DA0..DA4 that keys 1 to 5 set, in bit order.
inline constexpr std::array<std::uint8_t, 5> kTestedLines = {
    qd::pic::kLineData, qd::pic::kLineClock, qd::pic::kLineUnused, qd::pic::kLineReset,
    qd::pic::kLineProgrammingVoltage};
inline constexpr int kPortLines = static_cast<int>(kTestedLines.size());

struct PortTestState {
  int PortRegisterIndex = 1;  // 1..3 into qd::kPortAddresses
  std::uint16_t PortAddress = 0x378;
  std::array<int, kPortLines> OutputBits{};  // 0 or 1 per line DA0..DA4
  int AckReading = 0;                        // the reading last taken (0 before any)
  int PreviousAck = 0;
  int AckChangeCount = 0;
  int ReadbackFlag = 0;
};

// The byte the set lines make (DA0 = 1 ... DA4 = 16).
std::uint8_t OutputPattern(const PortTestState& state);

// Draws the test page and runs it until Enter, which writes 0 to the data
// register in use and returns with the register and read-back result in state.
void RunPortTest(PortTestState& state, qd::Services& services);

}  // namespace qdsetup
