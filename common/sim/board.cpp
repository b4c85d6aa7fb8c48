#include "common/sim/board.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "common/pic/board.h"
#include "common/pic/devices.h"
#include "common/text/text.h"

namespace qd {

namespace {

using pic::kLineClock;
using pic::kLineData;
using pic::kLineProgrammingVoltage;
using pic::kLineReset;
using pic::kLineWaitMarker;
using pic::kStatusAck;

int ParseStuckWord(const std::string& fault) {
  const std::string number = fault.substr(6);
  std::size_t used = 0;
  long value = -1;
  try {
    value = std::stol(number, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (number.empty() || used != number.size() || value < 0 || value > 0x1FFF) {
    throw std::runtime_error("QD_SIM_FAULT \"" + fault +
                             "\": stuck: needs a program word number from 0 to 8191");
  }
  return static_cast<int>(value);
}

}  // namespace

SimBoard::SimBoard(const SimOptions& options) : options_(options) {
  const std::string chip_name = Upper(options.chip.empty() ? "16F84" : options.chip);
  if (chip_name != "NONE") {
    const pic::Device* device = pic::FindDevice(chip_name);
    if (device == nullptr) {
      throw std::runtime_error("unknown simulated chip \"" + options.chip +
                               "\" (QD_SIM_CHIP must be 16C84, 16F84, 16F873, 16F874, 16F876, "
                               "16F877 or none)");
    }
    chip_ = std::make_unique<SimChip>(*device);
  }
  const std::string& fault = options.fault;
  if (!fault.empty() && fault != "noack" && fault != "stuckconfig" && fault.rfind("stuck:", 0) != 0) {
    throw std::runtime_error("unknown simulated fault \"" + fault +
                             "\" (QD_SIM_FAULT must be noack, stuck:N or stuckconfig)");
  }
  // Checked with an empty socket too: a bad setting is an error whatever is plugged in.
  const int stuck_word = fault.rfind("stuck:", 0) == 0 ? ParseStuckWord(fault) : -1;
  if (!chip_) return;
  chip_->stuck_word = stuck_word;
  chip_->stuck_config = fault == "stuckconfig";
  chip_->on_violation = [this](const std::string& text) { OnViolation(text); };
  chip_->on_memory_changed = [this] { Persist(); };
  if (options.board_dir.empty()) return;
  chip_file_ = (std::filesystem::path(options.board_dir) / (std::string(chip_->Device().Name) + ".hex"))
                   .string();
  std::ifstream in(chip_file_, std::ios::binary);
  if (!in) return;  // no file yet: an erased chip
  std::stringstream text;
  text << in.rdbuf();
  try {
    chip_->LoadHex(text.str());
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("the simulated chip's file " + chip_file_ + " is damaged, " +
                             error.what() + " (repair it or delete it for an erased chip)");
  }
}

SimBoard::~SimBoard() {
  if (chip_ && chip_->InProgrammingMode()) chip_->SetPins(ResetPin::k0V, false, false, false);
  if (trace_fd_ >= 0) ::close(trace_fd_);
}

void SimBoard::Out(std::uint16_t address, std::uint8_t value) {
  if (address != options_.port_base) return;
  data_ = value;
  if (!chip_) return;
  const bool powered = (value & kLineProgrammingVoltage) != 0;
  const ResetPin reset = (value & kLineReset) != 0 ? ResetPin::k0V
                         : powered                ? ResetPin::kProgrammingVoltage
                                                  : ResetPin::k5V;
  chip_->SetPins(reset, powered && (value & kLineClock) != 0, powered && (value & kLineData) != 0,
                 (value & kLineWaitMarker) != 0);
}

std::uint8_t SimBoard::In(std::uint16_t address) {
  if (address == options_.port_base) return data_;
  if (address != options_.port_base + 1) return kEmptyPortReading;
  if (options_.fault == "noack" || (data_ & kLineProgrammingVoltage) == 0) return kSimStatusFixedBits;
  const bool level = chip_ && chip_->Driving() ? chip_->DrivenLevel() : (data_ & kLineData) != 0;
  return static_cast<std::uint8_t>(kSimStatusFixedBits | (level ? kStatusAck : 0));
}

const std::vector<std::string>& SimBoard::Violations() const {
  return chip_ ? chip_->Violations() : no_violations_;
}

void SimBoard::OnViolation(const std::string& text) {
  if (options_.trace_path.empty()) return;
  if (trace_fd_ < 0) {
    trace_fd_ = ::open(options_.trace_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (trace_fd_ < 0) return;
  }
  const std::string line = "SIM protocol violation " + std::to_string(Violations().size()) + ": " +
                           text + "\n";
  [[maybe_unused]] ssize_t written = ::write(trace_fd_, line.data(), line.size());
}

// Written whole to a temporary file and renamed over the old one, so that an
// interrupted run never leaves half a chip behind.
void SimBoard::Persist() {
  if (chip_file_.empty()) return;
  const std::string temporary = chip_file_ + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << chip_->ToHex();
    out.flush();
    if (!out) {
      std::cerr << "quarden: cannot write the simulated chip's file " << temporary << "\n";
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, chip_file_, error);
  if (error) {
    std::cerr << "quarden: cannot write the simulated chip's file " << chip_file_ << ": "
              << error.message() << "\n";
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
}

std::unique_ptr<Port> MakeSimBoard(const SimOptions& options) {
  return std::make_unique<SimBoard>(options);
}

}  // namespace qd
