#include "common/sim/board.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "common/dos/files.h"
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

// The number after a fault's "name:", from `lowest` to `highest`; otherwise
// an error that says what the fault needs.
int ParseFaultNumber(const std::string& fault, std::size_t prefix, long lowest, long highest,
                     const std::string& needs) {
  const std::string number = fault.substr(prefix);
  std::size_t used = 0;
  long value = -1;
  try {
    value = std::stol(number, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (number.empty() || used != number.size() || value < lowest || value > highest) {
    throw std::runtime_error("QD_SIM_FAULT \"" + fault + "\": " + needs);
  }
  return static_cast<int>(value);
}

bool Starts(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

SimBoard::SimBoard(const SimOptions& options)
    : options_(options), no_ack_(options.fault == "noack") {
  const std::string chip_name = Upper(options.chip.empty() ? pic::kDefaultDeviceName : options.chip);
  if (chip_name != "NONE") {
    const pic::Device* device = pic::FindDevice(chip_name);
    if (device == nullptr) {
      throw std::runtime_error("unknown simulated chip \"" + options.chip + "\" (QD_SIM_CHIP must be " +
                               pic::DeviceNameList("none") + ")");
    }
    chip_ = std::make_unique<SimChip>(*device);
  }
  const std::string& fault = options.fault;
  if (!fault.empty() && fault != "noack" && fault != "stuckconfig" && !Starts(fault, "stuck:") &&
      !Starts(fault, "slow:")) {
    throw std::runtime_error("unknown simulated fault \"" + fault +
                             "\" (QD_SIM_FAULT must be noack, stuck:N, stuckconfig or slow:MS)");
  }
  // Checked with an empty socket too: a bad setting is an error whatever is plugged in.
  const int stuck_word =
      Starts(fault, "stuck:")
          ? ParseFaultNumber(fault, 6, 0, 0x1FFF, "stuck: needs a program word number from 0 to 8191")
          : -1;
  const int slow_ms =
      Starts(fault, "slow:")
          ? ParseFaultNumber(fault, 5, 1, 60000,
                             "slow: needs a programming time in milliseconds from 1 to 60000")
          : 0;
  if (!chip_) return;
  chip_->stuck_word = stuck_word;
  chip_->stuck_config = fault == "stuckconfig";
  if (slow_ms > 0) chip_->program_cycle_us = chip_->erase_cycle_us = slow_ms * 1000;
  chip_->now_ns = options.monotonic_ns;
  chip_->on_violation = [this](const std::string& text) { OnViolation(text); };
  chip_->on_memory_changed = [this] { Persist(); };
  if (options.board_dir.empty()) return;
  chip_file_ = (std::filesystem::path(options.board_dir) / (std::string(chip_->Device().Name) + ".hex"))
                   .string();
  LoadChipFile();
}

// The chip file's text, or nullopt when there is none.
std::optional<std::string> SimBoard::ChipFileText() const {
  std::ifstream in(chip_file_, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void SimBoard::LoadChipFile() {
  const std::optional<std::string> text = ChipFileText();
  // No file yet: an erased chip. Read into a fresh chip, so that a damaged
  // file leaves the memories as they were.
  SimChip fresh(chip_->Device());
  if (text) {
    try {
      fresh.LoadHex(*text);
    } catch (const std::runtime_error& error) {
      throw std::runtime_error("the simulated chip's file " + chip_file_ + " is damaged, " +
                               error.what() + " (repair it or delete it for an erased chip)");
    }
  }
  chip_->program = fresh.program;
  chip_->config = fresh.config;
  chip_->eeprom = fresh.eeprom;
  seen_text_ = text;
}

void SimBoard::BeginJob() {
  // In programming mode the chip's memories are this process's own work;
  // a file as this board last read or wrote it holds nothing new.
  if (!chip_ || chip_file_.empty() || chip_->InProgrammingMode()) return;
  if (ChipFileText() == seen_text_) return;
  LoadChipFile();
}

SimBoard::~SimBoard() {
  if (chip_ && chip_->InProgrammingMode()) chip_->SetPins(ResetPin::k0V, false, false, false);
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
  if (no_ack_ || (data_ & kLineProgrammingVoltage) == 0) return kSimStatusFixedBits;
  if (chip_) chip_->Sampled();
  const bool level = chip_ && chip_->Driving() ? chip_->DrivenLevel() : (data_ & kLineData) != 0;
  return static_cast<std::uint8_t>(kSimStatusFixedBits | (level ? kStatusAck : 0));
}

void SimBoard::UseClock(std::function<std::int64_t()> monotonic_ns) {
  if (chip_) chip_->now_ns = std::move(monotonic_ns);
}

const std::vector<std::string>& SimBoard::Violations() const {
  return chip_ ? chip_->Violations() : no_violations_;
}

void SimBoard::OnViolation(const std::string& text) {
  if (!trace_) trace_ = options_.trace;
  if (!trace_ && !options_.trace_path.empty()) {
    try {
      trace_ = std::make_shared<TraceWriter>(options_.trace_path, false);
    } catch (const std::runtime_error&) {
      options_.trace_path.clear();  // the violation is still counted; nowhere to write it
    }
  }
  if (!trace_) return;
  const std::string line = "SIM protocol violation " + std::to_string(Violations().size()) + ": " +
                           text + "\n";
  trace_->Append(line.data(), line.size());
}


// Written whole to a temporary file of a name no other process uses, created
// afresh (never through a link planted under that name), made durable, and
// renamed over the old one: an interrupted run or a power cut never leaves half
// a chip behind, and the save writes nothing but the board folder's own files.
void SimBoard::Persist() {
  if (chip_file_.empty()) return;
  const std::filesystem::path target(chip_file_);
  std::filesystem::path temporary;
  const auto report = [&](const std::string& why) {
    problem_ = "CHIP FILE NOT SAVED: " + why;
    // Said once, however many times the job leaves programming mode.
    if (why != reported_) std::cerr << "quarden: cannot write the simulated chip's file " << chip_file_ << ": " << why << "\n";
    reported_ = why;
  };
  // The same temporaries as the DOS files', which the start-up sweep knows.
  std::FILE* file = CreateTemporaryBeside(target, temporary);
  if (file == nullptr) return report(std::strerror(errno));  // nothing was made
  const auto fail = [&](const std::string& what, int error) {
    report(what + ": " + std::strerror(error));
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };
  const std::string text = chip_->ToHex();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written) return fail("write", written ? errno : write_error);
  if (std::rename(temporary.c_str(), target.c_str()) != 0) return fail("rename", errno);
  SyncFolder(target.parent_path());
  seen_text_ = text;
  problem_.clear();
  reported_.clear();
}

std::string SimBoard::TakeProblem() {
  std::string problem;
  problem.swap(problem_);
  return problem;
}

std::unique_ptr<Port> MakeSimBoard(const SimOptions& options) {
  return std::make_unique<SimBoard>(options);
}

}  // namespace qd
