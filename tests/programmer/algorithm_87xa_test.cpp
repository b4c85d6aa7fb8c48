// The 16F87xA's own algorithm on the simulated 16F87xA, the 16F87x's
// algorithm failing on it, and the times of the wire.
#include "common/programmer/algorithm_87xa.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/pic/commands.h"
#include "common/pic/devices.h"
#include "common/platform/services.h"
#include "common/programmer/core.h"
#include "common/programmer/identify.h"
#include "common/sim/board.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

namespace prog = qd::programmer;
using prog::kNoWord;

// Every write with the time it was made, and the commands the chip saw
// decoded from them: the command, the time of its last clock's fall.
class TimedLog final : public qd::Port {
 public:
  TimedLog(std::unique_ptr<qd::Port> inner, std::function<std::int64_t()> now)
      : inner_(std::move(inner)), now_(std::move(now)) {}
  void Out(std::uint16_t address, std::uint8_t value) override {
    Decode(value);
    inner_->Out(address, value);
  }
  std::uint8_t In(std::uint16_t address) override { return inner_->In(address); }

  struct Sent {
    int command;
    std::int64_t ns;       // when its last clock fell
    std::int64_t next_ns;  // when the next command's first clock rose (-1: none came)
  };
  std::vector<Sent> commands;

 private:
  void Decode(std::uint8_t value) {
    const bool on = (value & 0x18) == 0x10;
    const bool clock = on && (value & 0x02) != 0;
    if (!on) {
      bits_ = 0;
      frame_ = 0;
      clock_ = false;
      return;
    }
    if (clock && !clock_ && frame_ == 0 && bits_ == 0 && !commands.empty() && commands.back().next_ns < 0) {
      commands.back().next_ns = now_();
    }
    if (!clock && clock_) {
      if (frame_ > 0) {
        --frame_;
      } else {
        shift_ |= (value & 1u) << bits_;
        if (++bits_ == 6) {
          commands.push_back({static_cast<int>(shift_), now_(), -1});
          frame_ = (shift_ <= 5 && shift_ != 1) ? 16 : 0;
          bits_ = 0;
          shift_ = 0;
        }
      }
    }
    clock_ = clock;
  }
  std::unique_ptr<qd::Port> inner_;
  std::function<std::int64_t()> now_;
  bool clock_ = false;
  int bits_ = 0;
  int frame_ = 0;
  std::uint32_t shift_ = 0;
};

class Algorithm87xA : public ::testing::Test {
 protected:
  void Start(const std::string& chip = "16F877A") {
    qd::SimOptions options;
    options.chip = chip;
    auto board = std::make_unique<qd::SimBoard>(options);
    board_ = board.get();
    services_.reset();
    auto log = std::make_unique<TimedLog>(std::move(board), [this] { return services_->clock->MonotonicNs(); });
    log_ = log.get();
    services_ = qd::MakeTestServices("QDMAIN02", root_.Root(), "", std::move(log));
    board_->UseClock([this] { return services_->clock->MonotonicNs(); });
    link_ = {};
    link_.ReadbackFlag = 1;
    link_.TimingCount = qdtest::kVirtualTimingCount;
  }
  qd::SimChip& Chip() { return *board_->Chip(); }
  std::vector<std::string> Violations() const { return board_->Violations(); }

  qdtest::TempDriveRoot root_;
  qd::SimBoard* board_ = nullptr;
  TimedLog* log_ = nullptr;
  std::unique_ptr<qd::Services> services_;
  prog::LinkState link_;
};

// A sparse program with gaps inside its blocks, EEPROM, IDs and a
// configuration word, on a chip that held something else and was protected.
prog::ChipImage SparseImage() {
  prog::ChipImage image;
  image.Words.assign(8192, kNoWord);
  for (int a = 0; a < 8; ++a) image.Words[static_cast<std::size_t>(a)] = 0x1000 + a;  // a full block
  image.Words[8] = 0x2805;   // the next block holds one word
  image.Words[21] = 0x0123;  // and one in the middle of the third
  image.Words[8191] = 0x3456;
  image.Eeprom = {0x48, kNoWord, 0x69};
  image.IdWords = {1, 2, 3, 4};
  image.ConfigWord = 0x3F72;
  return image;
}

void Dirty(qd::SimChip& chip) {
  chip.program.assign(chip.program.size(), 0x1555);
  chip.eeprom.assign(chip.eeprom.size(), 0x55);
  chip.config[7] = 0x0000;  // program and data protected
}

int Expected(const prog::ChipImage& image, int a) {
  const int w = image.Words[static_cast<std::size_t>(a)];
  return w == kNoWord ? 0x3FFF : w;
}

TEST_F(Algorithm87xA, AWholeImageLandsOnAProtectedChipGapsErased) {
  Start();
  Dirty(Chip());
  const prog::ChipImage image = SparseImage();
  const prog::ChipImageOutcome outcome = prog::ProgramChipImage87xA(link_, *services_, image, 8192, 256, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Words.Sent, 11);
  EXPECT_EQ(outcome.Words.Verify.Count + outcome.Eeprom.Verify.Count + outcome.IdWords.Verify.Count, 0);
  EXPECT_EQ(outcome.ConfigRead, 0x3F72 | 0x1030);  // the bits it lacks read 1
  for (int a = 0; a < 8192; ++a) ASSERT_EQ(Chip().program[static_cast<std::size_t>(a)], Expected(image, a)) << a;
  EXPECT_EQ(Chip().eeprom[0], 0x48);
  EXPECT_EQ(Chip().eeprom[1], 0xFF);
  EXPECT_EQ(Chip().config[3], 4);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
}

// The 16F87x's way writes one word per Begin Erase/Programming: on the
// 16F87xA that writes the word's whole block from latches that still hold
// the last block's words, so a sparse file's gaps take stale data. Its own
// words verify; only reading the gaps shows it.
TEST_F(Algorithm87xA, The87xAlgorithmLeavesStaleLatchDataInGaps) {
  Start();
  prog::ChipImage image = SparseImage();
  image.ConfigWord = kNoWord;
  const prog::ChipImageOutcome outcome = prog::ProgramChipImage(link_, *services_, image, 8192, 256, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Words.Verify.Count, 0);
  EXPECT_EQ(Chip().program[9], 0x1001);   // latch 1 from word 1
  EXPECT_EQ(Chip().program[16], 0x2805);  // latch 0 from word 8
  EXPECT_NE(Chip().program[20], 0x3FFF);
  // With its own algorithm every gap is erased.
  Start();
  prog::ProgramChipImage87xA(link_, *services_, image, 8192, 256, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  for (int a : {9, 16, 20}) EXPECT_EQ(Chip().program[static_cast<std::size_t>(a)], 0x3FFF) << a;
}

// The protection-off pair is no 16F87xA command: a protected part stays
// protected, reads 0 and takes no word. Chip Erase clears it.
TEST_F(Algorithm87xA, The87xAlgorithmLeavesAProtectedPartProtected) {
  Start();
  Dirty(Chip());
  const prog::ChipImage image = SparseImage();
  const prog::ChipImageOutcome outcome = prog::ProgramChipImage(link_, *services_, image, 8192, 256, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Words.Verify.Count, 11);
  EXPECT_EQ(outcome.Words.Verify.Read, 0);
  EXPECT_EQ(Chip().config[7] & 0x2000, 0);
  ASSERT_FALSE(Violations().empty());
  EXPECT_NE(Violations().front().find("undefined command 1"), std::string::npos) << Violations().front();

  Start();
  Dirty(Chip());
  const prog::ChipImageOutcome own = prog::ProgramChipImage87xA(link_, *services_, image, 8192, 256, {}, {});
  EXPECT_EQ(own.Words.Verify.Count, 0);
}

// The timed wire: Begin Programming Only ended by End Programming 1 ms or
// more after it, and 8 ms or more from every self-timed cycle to the next
// command, at the chip's pace (8 ms waits) as at the menu's.
TEST_F(Algorithm87xA, TheWireKeepsEveryTime) {
  for (const bool chip_pace : {true, false}) {
    SCOPED_TRACE(chip_pace ? "chip pace" : "menu pace");
    Start();
    if (chip_pace) link_.PacedWaitNs = link_.PacedEraseWaitNs = 8'000'000;
    prog::ProgramChipImage87xA(link_, *services_, SparseImage(), 8192, 256, {}, {});
    prog::SwitchBoardOff(link_, *services_);
    int blocks = 0;
    int cycles = 0;
    const auto& sent = log_->commands;
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const int c = sent[i].command;
      if (c == qd::pic::kBeginProgrammingOnly) {
        ++blocks;
        ASSERT_LT(i + 1, sent.size());
        EXPECT_EQ(sent[i + 1].command, qd::pic::kEndProgramming);
        EXPECT_GE(sent[i + 1].ns - sent[i].ns, 1'000'000) << "block " << blocks;
      }
      if (c == qd::pic::kBeginProgramming || c == qd::pic::kChipErase) {
        ++cycles;
        if (sent[i].next_ns >= 0) {
          EXPECT_GE(sent[i].next_ns - sent[i].ns, 8'000'000) << "cycle " << cycles;
        }
      }
    }
    EXPECT_EQ(blocks, 4);
    // Chip erase, two EEPROM bytes, the ID words, the configuration word.
    EXPECT_EQ(cycles, 5);
    EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
  }
}

// A cycle cut short is caught by the chip: End Programming too soon, and a
// command before Begin Programming Only is ended.
TEST_F(Algorithm87xA, TheChipCatchesAShortOrUnendedBlockWrite) {
  Start();
  link_.PacedWaitNs = 8'000'000;
  prog::EnterProgramMode(link_, *services_);
  prog::PortSendBits(link_, *services_, qd::pic::kLoadDataProgram, 6);
  prog::PortSendBits(link_, *services_, 2 * 0x0AAA, 16);
  prog::PortSendBits(link_, *services_, qd::pic::kBeginProgrammingOnly, 6);
  prog::PortSendBits(link_, *services_, qd::pic::kEndProgramming, 6);
  ASSERT_EQ(Violations().size(), 1u);
  EXPECT_NE(Violations()[0].find("End Programming came"), std::string::npos) << Violations()[0];
  EXPECT_EQ(Chip().program[0], 0x3FFF);
  prog::PortSendBits(link_, *services_, qd::pic::kLoadDataProgram, 6);
  prog::PortSendBits(link_, *services_, 2 * 0x0AAA, 16);
  prog::PortSendBits(link_, *services_, qd::pic::kBeginProgrammingOnly, 6);
  prog::PortSendBits(link_, *services_, qd::pic::kIncrementAddress, 6);
  ASSERT_EQ(Violations().size(), 2u);
  EXPECT_NE(Violations()[1].find("before End Programming"), std::string::npos) << Violations()[1];
  prog::SwitchBoardOff(link_, *services_);
}

// Program words only (options 2 and 3, qd program with an .OBJ): the bulk
// erase of program memory, then the blocks; EEPROM and configuration stay.
TEST_F(Algorithm87xA, ProgramOnlyKeepsEepromAndConfiguration) {
  Start("16F873A");
  Chip().program.assign(4096, 0x1555);
  Chip().eeprom[5] = 0x42;
  Chip().config[7] = 0x3F71;
  prog::WordImage words(40);
  for (int a = 0; a < 40; ++a) words[static_cast<std::size_t>(a)] = (a * 0x0123 + 0x2805) & 0x3FFF;
  prog::EnterProgramMode(link_, *services_);
  prog::BulkEraseProgram87xA(link_, *services_);
  prog::EnterProgramMode(link_, *services_);
  const prog::JobOutcome outcome = prog::ProgramBlocks87xA(link_, *services_, words, 4096, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Sent, 40);
  EXPECT_TRUE(outcome.Verified);
  EXPECT_EQ(outcome.Verify.Count, 0);
  EXPECT_EQ(Chip().program[40], 0x3FFF);
  EXPECT_EQ(Chip().eeprom[5], 0x42);
  EXPECT_EQ(Chip().config[7], 0x3F71);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
}

// A stop comes between blocks: the chip holds exactly the blocks before.
TEST_F(Algorithm87xA, AStopComesBetweenBlocks) {
  Start();
  prog::WordImage words(100);
  for (int a = 0; a < 100; ++a) words[static_cast<std::size_t>(a)] = a;
  std::vector<prog::JobProgress> seen;
  prog::JobControl control;
  control.OnProgress = [&](const prog::JobProgress& p) { seen.push_back(p); };
  control.StopRequested = [&] { return !seen.empty() && seen.back().Done >= 37; };
  prog::EnterProgramMode(link_, *services_);
  const prog::JobOutcome outcome = prog::ProgramBlocks87xA(link_, *services_, words, 8192, control);
  prog::SwitchBoardOff(link_, *services_);
  ASSERT_TRUE(outcome.Stopped);
  EXPECT_EQ(outcome.At.Done, 40);
  EXPECT_EQ(outcome.At.Total, 100);
  EXPECT_EQ(Chip().program[39], 39);
  EXPECT_EQ(Chip().program[40], 0x3FFF);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
}

// Every row answers at 2006h with its ID, a chip without one with 3FFFh,
// an empty socket with 0000h.
TEST_F(Algorithm87xA, EveryRowAnswersWithItsId) {
  auto rows = std::vector<const qd::pic::Device*>{};
  for (const auto& d : qd::pic::kDevices) rows.push_back(&d);
  for (const qd::pic::Device* device : rows) {
    SCOPED_TRACE(std::string(device->Name));
    Start(std::string(device->Name));
    const int id = prog::ReadDeviceIdWord(link_, *services_);
    EXPECT_EQ(id, device->HasDeviceId() ? device->DeviceId : 0x3FFF);
    EXPECT_EQ(prog::ReadNextConfigWord(link_, *services_), 0x3FFF);
    prog::SwitchBoardOff(link_, *services_);
  }
  Start("none");
  EXPECT_EQ(prog::ReadDeviceIdWord(link_, *services_), 0);
  prog::SwitchBoardOff(link_, *services_);
}

}  // namespace
