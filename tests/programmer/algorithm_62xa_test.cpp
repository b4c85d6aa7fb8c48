// The 16F62xA's own algorithm on the simulated 16F627A, 16F628A and 16F648A,
// and the 16F84's algorithm failing on them. The simulated chip times every
// cycle by the virtual clock: a command before a bulk erase, a word or an
// EEPROM byte has had its longest time is a violation.
#include "common/programmer/algorithm_62xa.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/pic/device_id.h"
#include "common/pic/devices.h"
#include "common/platform/services.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/core.h"
#include "common/programmer/identify.h"
#include "common/sim/board.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

namespace prog = qd::programmer;
using prog::kNoWord;

class Algorithm62xa : public ::testing::Test {
 protected:
  void Start(const std::string& chip = "16F628A") {
    qd::SimOptions options;
    options.chip = chip;
    auto board = std::make_unique<qd::SimBoard>(options);
    board_ = board.get();
    services_.reset();
    services_ = qd::MakeTestServices("QDMAIN02", root_.Root(), "", std::move(board));
    board_->UseClock([this] { return services_->clock->MonotonicNs(); });
    link_ = {};
    link_.ReadbackFlag = 1;
    link_.TimingCount = qdtest::kVirtualTimingCount;
  }
  // The chip's own pace, as qd's --pace chip sets it from the row: a word's
  // 4 ms, a bulk erase's and an EEPROM byte's 6 ms.
  void ChipPace(const std::string& chip = "16F628A") {
    const qd::pic::Device& device = *qd::pic::FindDevice(chip);
    link_.PacedWaitNs = std::int64_t{device.ProgramCycleUs} * 1000;
    link_.PacedEraseWaitNs = std::int64_t{device.EraseCycleUs} * 1000;
    link_.PacedEepromWaitNs = std::int64_t{device.EepromCycleUs} * 1000;
  }
  qd::SimChip& Chip() { return *board_->Chip(); }
  std::vector<std::string> Violations() const { return board_->Violations(); }

  qdtest::TempDriveRoot root_;
  qd::SimBoard* board_ = nullptr;
  std::unique_ptr<qd::Services> services_;
  prog::LinkState link_;
};

const qd::pic::Device& Row(const std::string& name) { return *qd::pic::FindDevice(name); }

// A sparse program reaching the chip's last word, EEPROM with a gap, IDs and
// a configuration word with MCLR on and the internal oscillator.
prog::ChipImage SparseImage(const qd::pic::Device& device) {
  prog::ChipImage image;
  image.Words.assign(static_cast<std::size_t>(device.ProgramWords), kNoWord);
  for (int a = 0; a < 6; ++a) image.Words[static_cast<std::size_t>(a)] = 0x1000 + a;
  image.Words[21] = 0x0123;
  image.Words.back() = 0x3456;
  image.Eeprom.assign(static_cast<std::size_t>(device.EepromBytes), kNoWord);
  image.Eeprom[0] = 0x48;
  image.Eeprom[2] = 0x69;
  image.Eeprom.back() = 0x21;
  image.IdWords = {1, 2, 3, 4};
  image.ConfigWord = 0x3F30;
  return image;
}

// What a chip held before: every word and byte something else, program and
// data protected.
void Dirty(qd::SimChip& chip) {
  chip.program.assign(chip.program.size(), 0x1555);
  chip.eeprom.assign(chip.eeprom.size(), 0x55);
  chip.config[0] = 0x000A;
  chip.config[7] = 0x0000;
}

int Expected(const std::vector<int>& units, std::size_t a, int erased) {
  return units[a] == kNoWord ? erased : units[a];
}

// Each row: its whole image programmed over a protected part at the chip's
// pace and at the menu's, verified, read back word for word, and the chip
// known by its ID.
TEST_F(Algorithm62xa, EveryRowProgramsVerifiesReadsAndIdentifies) {
  for (const char* name : {"16F627A", "16F628A", "16F648A"}) {
    for (const bool chip_pace : {true, false}) {
      SCOPED_TRACE(std::string(name) + (chip_pace ? " at the chip's pace" : " at the menu's pace"));
      const qd::pic::Device& device = Row(name);
      Start(name);
      if (chip_pace) ChipPace(name);
      Dirty(Chip());
      const prog::ChipImage image = SparseImage(device);
      const prog::ChipImageOutcome outcome = prog::ProgramDeviceImage(link_, *services_, device, image, {});
      prog::SwitchBoardOff(link_, *services_);
      EXPECT_EQ(outcome.Words.Sent, 8);
      EXPECT_TRUE(outcome.Words.Verified);
      EXPECT_EQ(outcome.Words.Verify.Count, 0);
      EXPECT_EQ(outcome.Eeprom.Verify.Count, 0);
      EXPECT_EQ(outcome.IdWords.Verify.Count, 0);
      EXPECT_EQ(outcome.ConfigRead, 0x3F30);
      EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());

      const prog::ChipReading reading =
          prog::ReadChip(link_, *services_, device.ProgramWords, device.EepromBytes, {});
      prog::SwitchBoardOff(link_, *services_);
      for (std::size_t a = 0; a < image.Words.size(); ++a) {
        ASSERT_EQ(reading.Words[a], Expected(image.Words, a, 0x3FFF)) << a;
      }
      for (std::size_t a = 0; a < image.Eeprom.size(); ++a) {
        ASSERT_EQ(reading.Eeprom[a], Expected(image.Eeprom, a, 0xFF)) << a;
      }
      EXPECT_EQ(reading.IdWords, (std::array<int, 4>{1, 2, 3, 4}));
      EXPECT_EQ(reading.ConfigWord, 0x3F30);

      const int id = prog::ReadDeviceIdWord(link_, *services_);
      prog::SwitchBoardOff(link_, *services_);
      EXPECT_EQ(id, device.DeviceId);
      EXPECT_EQ(qd::pic::DeviceOfIdWord(id), &device);
    }
  }
}

// The 16F84's way on a part that holds a program: its Begin Programming no
// longer erases, so each word is the AND of the old and the new, and the
// verify says so. The 16F62xA's own way erases first.
TEST_F(Algorithm62xa, The84AlgorithmFailsOnAPartThatIsNotBlank) {
  Start();
  Chip().program.assign(Chip().program.size(), 0x2AAA);
  prog::ChipImage image = SparseImage(Row("16F628A"));
  image.ConfigWord = kNoWord;
  const prog::ChipImageOutcome outcome = prog::ProgramChipImage(link_, *services_, image, 2048, 128, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Words.Verify.Count, 8);
  EXPECT_EQ(outcome.Words.Verify.FirstAddress, 0);
  EXPECT_EQ(outcome.Words.Verify.Read, 0x1000 & 0x2AAA);
  EXPECT_EQ(Chip().program[3], 0x1003 & 0x2AAA);
  EXPECT_EQ(Chip().program[6], 0x2AAA);  // a gap keeps the old program
  ASSERT_FALSE(Violations().empty());
  EXPECT_NE(Violations().front().find("undefined command 1"), std::string::npos) << Violations().front();

  Start();
  Chip().program.assign(Chip().program.size(), 0x2AAA);
  const prog::ChipImageOutcome own = prog::ProgramChipImage62xa(link_, *services_, image, 2048, 128, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(own.Words.Verify.Count, 0);
  EXPECT_EQ(Chip().program[6], 0x3FFF);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
}

// The protection-off pair is no 16F62xA command: a protected part stays
// protected, reads 0 and takes no word. Its bulk erase clears it.
TEST_F(Algorithm62xa, The84AlgorithmLeavesAProtectedPartProtected) {
  Start();
  Dirty(Chip());
  prog::ChipImage image = SparseImage(Row("16F628A"));
  const prog::ChipImageOutcome outcome = prog::ProgramChipImage(link_, *services_, image, 2048, 128, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Words.Verify.Count, 8);
  EXPECT_EQ(outcome.Words.Verify.Read, 0);
  EXPECT_EQ(outcome.Eeprom.Verify.Count, 3);
  EXPECT_EQ(Chip().config[7] & 0x2000, 0);
  EXPECT_EQ(Chip().program[0], 0x1555);

  Start();
  Dirty(Chip());
  const prog::ChipImageOutcome own = prog::ProgramChipImage62xa(link_, *services_, image, 2048, 128, {}, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(own.Words.Verify.Count, 0);
  EXPECT_EQ(own.Eeprom.Verify.Count, 0);
  EXPECT_EQ(own.ConfigRead, 0x3F30);
}

// The bulk erase of program memory takes the EEPROM too when CPD protects
// it, and leaves it when it does not; Bulk Erase Data Memory erases it
// either way. The ID words go only with the address among them.
TEST_F(Algorithm62xa, TheBulkErasesActAsTheFactsGive) {
  for (const bool data_protected : {true, false}) {
    SCOPED_TRACE(data_protected ? "CPD on" : "CPD off");
    Start();
    Chip().eeprom[3] = 0x42;
    Chip().config[0] = 0x0005;
    Chip().config[7] = data_protected ? 0x3EFF : 0x3FFF;
    prog::EnterProgramMode(link_, *services_);
    prog::PortSendBits(link_, *services_, qd::pic::kBulkEraseProgram, qd::pic::kCommandBits);
    prog::ProgramPulseDelay(link_, *services_);
    prog::SwitchBoardOff(link_, *services_);
    EXPECT_EQ(Chip().eeprom[3], data_protected ? 0xFF : 0x42);
    EXPECT_EQ(Chip().config[0], 0x0005);  // the address was at 0
    EXPECT_EQ(Chip().config[7], 0x3FFF);
  }
  Start();
  Chip().eeprom[3] = 0x42;
  Chip().config[0] = 0x0005;
  prog::EnterProgramMode(link_, *services_);
  prog::EraseChip62xa(link_, *services_);
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(Chip().eeprom[3], 0xFF);
  EXPECT_EQ(Chip().config[0], 0x3FFF);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
}

// At the chip's pace an EEPROM byte gets its own longer cycle; with a word's
// 4 ms the chip finds the next command too early.
TEST_F(Algorithm62xa, AnEepromByteWaitsItsOwnCycle) {
  Start();
  ChipPace();
  prog::EnterProgramMode(link_, *services_);
  prog::SendEepromBytes(link_, *services_, {0x11, 0x22}, 128, {});
  prog::SwitchBoardOff(link_, *services_);
  ASSERT_FALSE(Violations().empty());
  EXPECT_NE(Violations().front().find("before the programming cycle had ended"), std::string::npos)
      << Violations().front();

  Start();
  ChipPace();
  prog::EnterProgramMode(link_, *services_);
  prog::SendEepromBytes62xa(link_, *services_, {0x11, 0x22}, 128, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(Chip().eeprom[1], 0x22);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());
}

// Program words only (options 2 and 3, qd program with an .OBJ): the erase
// first, then the words. A stop asked before it leaves the chip as it was.
TEST_F(Algorithm62xa, ProgramOnlyErasesFirstAndAStopBeforeItTouchesNothing) {
  Start("16F627A");
  Dirty(Chip());
  prog::WordImage words(40);
  for (int a = 0; a < 40; ++a) words[static_cast<std::size_t>(a)] = (a * 0x0123 + 0x2805) & 0x3FFF;
  prog::EnterProgramMode(link_, *services_);
  prog::JobOutcome outcome = prog::ProgramDeviceWords(link_, *services_, Row("16F627A"), words, {});
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Sent, 40);
  EXPECT_EQ(outcome.Verify.Count, 0);
  EXPECT_EQ(Chip().program[40], 0x3FFF);
  EXPECT_EQ(Chip().config[7], 0x3FFF);
  EXPECT_TRUE(Violations().empty()) << ::testing::PrintToString(Violations());

  Start("16F627A");
  Dirty(Chip());
  prog::JobControl stop_at_once;
  stop_at_once.StopRequested = [] { return true; };
  prog::EnterProgramMode(link_, *services_);
  outcome = prog::ProgramWords62xa(link_, *services_, words, 1024, stop_at_once);
  prog::SwitchBoardOff(link_, *services_);
  EXPECT_TRUE(outcome.Stopped);
  EXPECT_EQ(outcome.At.Total, 40);
  EXPECT_EQ(Chip().program[0], 0x1555);
  EXPECT_EQ(Chip().config[7], 0x0000);
}

// Neither the 16F84's pair nor the 16F87xA's Begin Programming Only is a
// 16F62xA command.
TEST_F(Algorithm62xa, CommandsOneSevenAnd18hAreViolations) {
  Start();
  prog::EnterProgramMode(link_, *services_);
  for (const auto command : {qd::pic::kProtectOffFirst, qd::pic::kProtectOffSecond,
                             qd::pic::kBeginProgrammingOnly}) {
    prog::PortSendBits(link_, *services_, command, qd::pic::kCommandBits);
  }
  prog::SwitchBoardOff(link_, *services_);
  ASSERT_EQ(Violations().size(), 3u);
  EXPECT_NE(Violations()[2].find("undefined command 24"), std::string::npos) << Violations()[2];
}

}  // namespace
