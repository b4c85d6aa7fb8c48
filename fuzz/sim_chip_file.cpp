// The simulated chip's file over any text: the first byte picks the chip, the
// rest is written as <chip>.hex in the board folder before the board is made.
// A file it cannot read is refused by std::runtime_error; what it reads is
// written back as a file it reads again to the same memories.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/pic/devices.h"
#include "common/sim/board.h"
#include "common/sim/chip.h"
#include "fuzz/fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto& kChips = qd::pic::kDevices;
  qd::SimOptions options;
  options.chip = std::string(kChips[data[0] % kChips.size()].Name);
  options.board_dir = (qdfuzz::FuzzRoot() / "board").string();
  static const bool made = [&] {
    std::filesystem::create_directories(options.board_dir);
    return true;
  }();
  (void)made;
  {
    std::ofstream(std::filesystem::path(options.board_dir) / (options.chip + ".hex"),
                  std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  }
  try {
    qd::SimBoard board(options);
    const qd::SimChip& chip = *board.Chip();
    qd::SimChip again(chip.Device());
    again.LoadHex(chip.ToHex());
    if (again.program != chip.program || again.config != chip.config || again.eeprom != chip.eeprom) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
