// The link settings and the printer-port programming link to the board.
#pragma once

#include <cstdint>
#include <string>

namespace qd {
struct Services;
}

namespace qdmain {

// What the link needs to know: the three settings kept in QDFACTS.TXT, the
// addresses derived from them, the speed factor and the link's counters.
struct LinkState {
  int PortRegisterIndex = 1;  // 1..3 -> 378h, 278h, 3BCh
  int ReadbackFlag = 0;       // 1 when the port's ACK input can be read
  int DeviceType = 1;         // 1..6, the device chosen last
  std::uint16_t PortBase = 0x378;
  std::uint16_t StatusPort = 0x379;
  int Is87x = 0;
  double TimingCount = 0;  // timer reads per second / 100, from QDSETUP.TXT line 1
  int VerifyErrorCount = 0;
};

}  // namespace qdmain
