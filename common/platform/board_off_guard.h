// The board switched off on every way out: a port in front of the backend
// that remembers which data registers were written.
#pragma once

#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/port/port.h"

namespace qd {

// Remembers every data register written and writes 00h to each of them when
// asked: the board is switched off on every way out. Plain flags, so the
// signal handler may read them.
class BoardOffGuard final : public Port {
 public:
  explicit BoardOffGuard(std::unique_ptr<Port> backend) : backend_(std::move(backend)) {}
  ~BoardOffGuard() override { SwitchOff(); }
  BoardOffGuard(const BoardOffGuard&) = delete;
  BoardOffGuard& operator=(const BoardOffGuard&) = delete;

  void Out(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t address) override { return backend_->In(address); }
  std::string TakeProblem() override { return backend_->TakeProblem(); }
  void BeginJob() override { backend_->BeginJob(); }

  void SwitchOff() noexcept;

 private:
  std::unique_ptr<Port> backend_;
  volatile sig_atomic_t written_[3] = {0, 0, 0};
};

// Switches the board off through the guard, when `port` is one (a test may
// put a port of its own in the guard's place).
void SwitchOffThroughGuard(Port* port) noexcept;

}  // namespace qd
