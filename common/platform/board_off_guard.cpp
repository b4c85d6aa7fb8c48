/*
 * Flags a listed register before forwarding its write, so that switching off zeroes only the
 * flagged ones.
 */
#include "common/platform/board_off_guard.h"

namespace qd {

void BoardOffGuard::Out(std::uint16_t address, std::uint8_t value) {
  for (int i = 0; i < 3; ++i) {
    if (address == kPortAddresses[i]) written_[i] = 1;  // before the write: a signal may come
  }
  backend_->Out(address, value);
}

void BoardOffGuard::SwitchOff() noexcept {
  for (int i = 0; i < 3; ++i) {
    if (written_[i] == 0) continue;
    // Cleared first, so a repeated call, such as the destructor's, skips this register even if its
    // write threw.
    written_[i] = 0;
    // A failed write must not keep the remaining registers from their zero.
    try {
      backend_->Out(kPortAddresses[i], 0x00);
    } catch (...) {
    }
  }
}

void SwitchOffThroughGuard(Port* port) noexcept {
  if (auto* guard = dynamic_cast<BoardOffGuard*>(port)) guard->SwitchOff();
}

}  // namespace qd
