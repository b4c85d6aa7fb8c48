// A port that passes every access on to another (a simulated board) and keeps
// the bytes written, so a test can see how a job left the wire.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/port/port.h"

namespace qdtest {

class WriteLog final : public qd::Port {
 public:
  WriteLog(std::unique_ptr<qd::Port> inner, std::vector<int>& writes)
      : inner_(std::move(inner)), writes_(writes) {}
  void Out(std::uint16_t address, std::uint8_t value) override {
    writes_.push_back(value);
    inner_->Out(address, value);
  }
  std::uint8_t In(std::uint16_t address) override { return inner_->In(address); }
  std::string TakeProblem() override { return inner_->TakeProblem(); }

 private:
  std::unique_ptr<qd::Port> inner_;
  std::vector<int>& writes_;
};

}  // namespace qdtest
