// The programming core on the simulated board: what reaches the chip, what
// the port sees, where a stop leaves the chip, and what verify counts.
#include "common/programmer/core.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/pic/commands.h"
#include "common/pic/devices.h"
#include "common/programmer/device_choice.h"
#include "common/platform/services.h"
#include "common/sim/board.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"
#include "tests/support/write_log.h"

namespace {

using qdtest::WriteLog;

class Core : public ::testing::Test {
 protected:
  void Start(const std::string& chip = "16F84", const std::string& fault = "") {
    qd::SimOptions options;
    options.chip = chip;
    options.fault = fault;
    auto board = std::make_unique<qd::SimBoard>(options);
    board_ = board.get();
    services_.reset();  // the board before switched off first
    writes_.clear();
    services_ = qd::MakeTestServices("QDMAIN02", root_.Root(), "",
                                     std::make_unique<WriteLog>(std::move(board), writes_));
    board_->UseClock([this] { return services_->clock->MonotonicNs(); });
    link_ = {};
    link_.ReadbackFlag = 1;
    link_.TimingCount = qdtest::kVirtualTimingCount;
  }
  qd::SimChip& Chip() { return *board_->Chip(); }
  void ExpectNoViolations() {
    EXPECT_TRUE(board_->Violations().empty()) << ::testing::PrintToString(board_->Violations());
  }
  // The programming waits (DA7 raised): one after every Begin Programming.
  int ProgrammingWaits() const {
    int n = 0;
    for (int w : writes_) n += (w & qd::pic::kLineWaitMarker) != 0;
    return n;
  }

  qdtest::TempDriveRoot root_;
  qd::SimBoard* board_ = nullptr;
  std::vector<int> writes_;
  std::unique_ptr<qd::Services> services_;
  qd::programmer::LinkState link_;
};

qd::programmer::WordImage Distinct(int words) {
  qd::programmer::WordImage image(static_cast<std::size_t>(words));
  for (int k = 0; k < words; ++k) image[static_cast<std::size_t>(k)] = (k * 0x0123 + 0x2805) & 0x3FFF;
  return image;
}

std::string Bytes(const qd::programmer::WordImage& words) {
  std::string bytes;
  for (int w : words) {
    bytes += static_cast<char>(w >> 8);
    bytes += static_cast<char>(w & 0xFF);
  }
  return bytes;
}

// A whole image goes out exactly as the link's own block send puts it.
TEST_F(Core, AWholeImageGoesOutAsTheBlockSendPutsIt) {
  const qd::programmer::WordImage image = Distinct(40);
  Start();
  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::SendProgramBlock(link_, *services_, Bytes(image), "A", "PIC");
  const std::vector<int> block = writes_;
  Start();
  qd::programmer::EnterProgramMode(link_, *services_);
  const qd::programmer::JobOutcome outcome = qd::programmer::ProgramWords(link_, *services_, image, 1024, {});
  EXPECT_EQ(writes_, block);
  EXPECT_EQ(outcome.Sent, 40);
  EXPECT_TRUE(outcome.Verified);
  EXPECT_EQ(outcome.Verify.Count, 0);
  ExpectNoViolations();
}

// Only the words an image holds are programmed; the rest stay erased and
// are moved over with Increment Address, as a sparse HEX file means.
TEST_F(Core, ASparseImageProgramsOnlyItsOwnWords) {
  Start("16F877");
  qd::programmer::WordImage image(8192, qd::programmer::kNoWord);
  image[0] = 0x2805;
  image[5] = 0x1683;
  image[0x7FF] = 0x3455;
  image[8191] = 0x0123;
  qd::programmer::EnterProgramMode(link_, *services_);
  const qd::programmer::JobOutcome outcome = qd::programmer::ProgramWords(link_, *services_, image, 8192, {});
  qd::programmer::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(outcome.Sent, 4);
  EXPECT_EQ(outcome.Verify.Count, 0);
  EXPECT_EQ(ProgrammingWaits(), 4 + 1);  // one per word, and the one before the verify
  for (int a = 0; a < 8192; ++a) {
    const int expected = image[static_cast<std::size_t>(a)] == qd::programmer::kNoWord ? 0x3FFF : image[static_cast<std::size_t>(a)];
    ASSERT_EQ(Chip().program[static_cast<std::size_t>(a)], expected) << "word " << a;
  }
  ExpectNoViolations();
}

// Nothing goes past the chip's last word: no wrap-round onto word 0.
TEST_F(Core, NothingIsSentPastTheChipsLastWord) {
  Start("16F84");
  const qd::programmer::WordImage image = Distinct(1030);
  qd::programmer::EnterProgramMode(link_, *services_);
  const qd::programmer::JobOutcome outcome = qd::programmer::ProgramWords(link_, *services_, image, 1024, {});
  EXPECT_EQ(outcome.Sent, 1024);
  EXPECT_EQ(outcome.BeyondChip, 6);
  EXPECT_EQ(outcome.Verify.Count, 0);
  EXPECT_EQ(Chip().program[0], image[0]);
  EXPECT_EQ(Chip().program[1023], image[1023]);
}

// A stop between words leaves exactly the words before it, in both passes,
// and the progress seen counts words done of the words to do.
TEST_F(Core, AStopLeavesExactlyTheWordsDoneBefore) {
  for (const qd::programmer::JobPass pass : {qd::programmer::JobPass::kSending, qd::programmer::JobPass::kVerifying}) {
    SCOPED_TRACE(pass == qd::programmer::JobPass::kSending ? "sending" : "verifying");
    Start();
    const qd::programmer::WordImage image = Distinct(100);
    std::vector<qd::programmer::JobProgress> seen;
    qd::programmer::JobControl control;
    control.OnProgress = [&](const qd::programmer::JobProgress& p) { seen.push_back(p); };
    control.StopRequested = [&] { return !seen.empty() && seen.back().Pass == pass && seen.back().Done == 37; };
    qd::programmer::EnterProgramMode(link_, *services_);
    const qd::programmer::JobOutcome outcome = qd::programmer::ProgramWords(link_, *services_, image, 1024, control);
    qd::programmer::SwitchBoardOff(link_, *services_);
    ASSERT_TRUE(outcome.Stopped);
    EXPECT_EQ(outcome.At.Pass, pass);
    EXPECT_EQ(outcome.At.Done, 37);
    EXPECT_EQ(outcome.At.Total, 100);
    EXPECT_FALSE(outcome.Verified);
    EXPECT_EQ(writes_.back(), 0x00);
    const int sent = pass == qd::programmer::JobPass::kSending ? 37 : 100;
    EXPECT_EQ(outcome.Sent, sent);
    for (int a = 0; a < 100; ++a) {
      ASSERT_EQ(Chip().program[static_cast<std::size_t>(a)], a < sent ? image[static_cast<std::size_t>(a)] : 0x3FFF) << a;
    }
    EXPECT_EQ(seen.front().Done, 0);
    ExpectNoViolations();
  }
}

// Verify counts every word that differs, and names the first one.
TEST_F(Core, VerifyCountsEveryDifferenceAndNamesTheFirst) {
  Start("16F84", "stuck:7");
  qd::programmer::WordImage image = Distinct(20);
  image[7] = 0x0AAA;
  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::JobOutcome outcome = qd::programmer::ProgramWords(link_, *services_, image, 1024, {});
  EXPECT_EQ(outcome.Verify.Count, 1);
  EXPECT_EQ(outcome.Verify.FirstAddress, 7);
  EXPECT_EQ(outcome.Verify.Expected, 0x0AAA);
  EXPECT_EQ(outcome.Verify.Read, 0x3FFF);

  // Against other words every word differs, each counted once.
  qd::programmer::WordImage other = image;
  for (int& w : other) w ^= 1;
  outcome = qd::programmer::VerifyProgramWords(link_, *services_, other, 1024, {});
  EXPECT_EQ(outcome.Verify.Count, 20);
  EXPECT_EQ(outcome.Verify.FirstAddress, 0);
}

// The whole image: erased first, then the program's own words, EEPROM, IDs,
// and the configuration last; what the image leaves out stays erased.
TEST_F(Core, AWholeImageErasesThenWritesEachPart) {
  Start("16F84");
  Chip().program.assign(1024, 0x1111);
  Chip().config[7] = 0x0000;  // protected
  qd::programmer::ChipImage image;
  image.Words.assign(1024, qd::programmer::kNoWord);
  image.Words[0] = 0x2805;
  image.Words[1023] = 0x0008;
  image.Eeprom = {0x48, qd::programmer::kNoWord, 0x69};
  image.IdWords = {1, qd::programmer::kNoWord, 3, 4};
  image.ConfigWord = 0x3FF1;
  std::vector<qd::programmer::ChipPart> parts;
  const qd::programmer::ChipImageOutcome outcome = qd::programmer::ProgramChipImage(
      link_, *services_, image, 1024, 64, {}, [&](qd::programmer::ChipPart part, const qd::programmer::JobOutcome&) { parts.push_back(part); });
  qd::programmer::SwitchBoardOff(link_, *services_);
  EXPECT_FALSE(outcome.Stopped);
  EXPECT_EQ(outcome.Words.Sent, 2);
  EXPECT_EQ(outcome.Eeprom.Sent, 2);
  EXPECT_EQ(outcome.IdWords.Sent, 3);
  EXPECT_EQ(outcome.Words.Verify.Count + outcome.Eeprom.Verify.Count + outcome.IdWords.Verify.Count, 0);
  EXPECT_EQ(outcome.ConfigRead, 0x3FF1);
  EXPECT_EQ(parts, (std::vector<qd::programmer::ChipPart>{qd::programmer::ChipPart::kProgram, qd::programmer::ChipPart::kEeprom,
                                                  qd::programmer::ChipPart::kIdWords}));
  EXPECT_EQ(Chip().program[0], 0x2805);
  EXPECT_EQ(Chip().program[500], 0x3FFF);
  EXPECT_EQ(Chip().program[1023], 0x0008);
  EXPECT_EQ(Chip().eeprom[1], 0xFF);
  EXPECT_EQ(Chip().eeprom[2], 0x69);
  EXPECT_EQ(Chip().config[7], 0x3FF1);
  ExpectNoViolations();
}

// A whole chip read back, and a read that is stopped.
TEST_F(Core, ReadsTheWholeChipOrStopsReading) {
  Start("16F84");
  Chip().program[3] = 0x0ABC;
  Chip().eeprom[63] = 0x5A;
  Chip().config[0] = 0x0007;
  Chip().config[7] = 0x3FF2;
  qd::programmer::ChipReading reading = qd::programmer::ReadChip(link_, *services_, 1024, 64, {});
  EXPECT_FALSE(reading.Outcome.Stopped);
  EXPECT_EQ(reading.Words[3], 0x0ABC);
  EXPECT_EQ(reading.Words[4], 0x3FFF);
  EXPECT_EQ(reading.IdWords[0], 7);
  EXPECT_EQ(reading.ConfigWord, 0x3FF2);
  EXPECT_EQ(reading.Eeprom[63], 0x5A);

  int asked = 0;
  qd::programmer::JobControl control;
  control.StopRequested = [&] { return ++asked > 10; };
  reading = qd::programmer::ReadChip(link_, *services_, 1024, 64, control);
  EXPECT_TRUE(reading.Outcome.Stopped);
  EXPECT_EQ(reading.Outcome.At.Pass, qd::programmer::JobPass::kReading);
  EXPECT_EQ(reading.Outcome.At.Done, 10);
  EXPECT_TRUE(reading.Eeprom.empty());
  qd::programmer::SwitchBoardOff(link_, *services_);
  ExpectNoViolations();
}

// A pace of the chip's own: every wait is that long, whatever TimingCount says.
TEST_F(Core, APacedWaitReplacesTheTimingCount) {
  Start("16F877");  // an 8 ms programming cycle
  link_.TimingCount = 0;  // one read: far too short for the chip
  link_.PacedWaitNs = 8'000'000;
  const std::int64_t start = services_->clock->MonotonicNs();
  qd::programmer::EnterProgramMode(link_, *services_);
  const qd::programmer::JobOutcome outcome = qd::programmer::ProgramWords(link_, *services_, Distinct(10), 1024, {});
  EXPECT_EQ(outcome.Verify.Count, 0);
  EXPECT_GE(services_->clock->MonotonicNs() - start, (10 + 2) * 8'000'000);
  ExpectNoViolations();
}

// Every chip in the device table, protected at the start, takes a whole image
// by its own algorithm, verifies it and reads it back: a new row is covered
// by being there.
TEST(EveryDevice, IsProgrammedVerifiedAndReadBack) {
  for (const qd::pic::Device& device : qd::pic::kDevices) {
    SCOPED_TRACE(std::string(device.Name));
    qdtest::TempDriveRoot root;
    qd::SimOptions options;
    options.chip = std::string(device.Name);
    auto board = std::make_unique<qd::SimBoard>(options);
    qd::SimBoard* sim = board.get();
    std::unique_ptr<qd::Services> services = qd::MakeTestServices("QD", root.Root(), "", std::move(board));
    sim->UseClock([&services] { return services->clock->MonotonicNs(); });
    qd::programmer::LinkState link;
    link.ReadbackFlag = 1;
    link.TimingCount = qdtest::kVirtualTimingCount;
    qd::programmer::SetChosenDevice(link, device);
    EXPECT_EQ(link.ProgramWords, device.ProgramWords);
    EXPECT_EQ(link.EepromBytes, device.EepromBytes);
    sim->Chip()->program.assign(static_cast<std::size_t>(device.ProgramWords), 0x1111);
    sim->Chip()->config[7] = static_cast<std::uint16_t>(qd::pic::kErasedWord & ~device.ConfigProtectBits);

    qd::programmer::ChipImage image;
    image.Words = Distinct(device.ProgramWords);
    for (int n = 0; n < device.EepromBytes; ++n) image.Eeprom.push_back((n * 37 + 5) & 0xFF);
    image.IdWords = {1, 2, 3, 4};
    image.ConfigWord = 0x3FF1;  // protects nothing on any layout
    const qd::programmer::ChipImageOutcome sent = qd::programmer::ProgramChipImage(
        link, *services, image, device.ProgramWords, device.EepromBytes, {});
    EXPECT_FALSE(sent.Stopped);
    EXPECT_EQ(sent.Words.Sent, device.ProgramWords);
    EXPECT_TRUE(sent.Words.Verified);
    EXPECT_EQ(sent.Words.Verify.Count + sent.Eeprom.Verify.Count + sent.IdWords.Verify.Count, 0);
    EXPECT_EQ(sent.ConfigRead, 0x3FF1);

    const qd::programmer::ChipReading read =
        qd::programmer::ReadChip(link, *services, device.ProgramWords, device.EepromBytes, {});
    qd::programmer::SwitchBoardOff(link, *services);
    EXPECT_EQ(read.Words, image.Words);
    EXPECT_EQ(read.Eeprom, image.Eeprom);
    EXPECT_EQ(read.IdWords, image.IdWords);
    EXPECT_EQ(read.ConfigWord, 0x3FF1);
    EXPECT_TRUE(sim->Violations().empty()) << ::testing::PrintToString(sim->Violations());
  }
}

}  // namespace
