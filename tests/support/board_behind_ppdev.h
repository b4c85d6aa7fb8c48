// A stand-in for the kernel's ppdev with a board behind it: port register 1's
// data writes and status reads reach the board (a simulated one, in tests),
// so the ppdev backend can be driven, and its faults injected, with no
// parallel port at all.
#pragma once

#include <sys/ioctl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>

#include <memory>
#include <string>

#include "common/port/port.h"
#include "common/port/ppdev.h"

namespace qdtest {

class BoardBehindPpdev final : public qd::PpdevSystem {
 public:
  explicit BoardBehindPpdev(std::shared_ptr<qd::Port> board) : board_(std::move(board)) {}
  int Open(const std::string&) override { return 7; }
  int Ioctl(int, unsigned long request, void* argument) override {
    if (request == PPWDATA) board_->Out(qd::kPortAddresses[0], *static_cast<unsigned char*>(argument));
    if (request == PPRSTATUS) *static_cast<unsigned char*>(argument) = board_->In(qd::kPortAddresses[0] + 1);
    return 0;
  }
  int Close(int) override { return 0; }

 private:
  std::shared_ptr<qd::Port> board_;
};

}  // namespace qdtest
