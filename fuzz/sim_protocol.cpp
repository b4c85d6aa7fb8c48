// The simulated board's serial protocol over any sequence of data register
// writes, status reads and pauses: whatever the pins do, the chip keeps its
// memories in range and never fails. The first byte picks the chip and the
// fault; then each byte is written to the data register, and every fourth
// byte is followed by a status read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/pic/devices.h"
#include "common/sim/board.h"
#include "common/sim/chip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& kChips = qd::pic::kDevices;
  static constexpr std::array<const char*, 3> kFaults = {"", "noack", "stuck:5"};
  qd::SimOptions options;
  options.chip = std::string(kChips[data[0] % kChips.size()].Name);
  options.fault = kFaults[(data[0] / kChips.size()) % kFaults.size()];
  qd::SimBoard board(options);
  const std::uint16_t base = options.port_base;
  for (size_t i = 1; i < size; ++i) {
    board.Out(base, data[i]);
    if (i % 4 == 0) {
      const std::uint8_t status = board.In(static_cast<std::uint16_t>(base + 1));
      if ((status & qd::kSimStatusFixedBits) != qd::kSimStatusFixedBits) std::abort();
    }
  }
  const qd::SimChip& chip = *board.Chip();
  for (std::uint16_t word : chip.program) {
    if (word > 0x3FFF) std::abort();
  }
  for (std::uint16_t word : chip.config) {
    if (word > 0x3FFF) std::abort();
  }
  if (chip.program.size() != static_cast<std::size_t>(chip.Device().ProgramWords)) std::abort();
  if (chip.eeprom.size() != static_cast<std::size_t>(chip.Device().EepromBytes)) std::abort();
  return 0;
}
