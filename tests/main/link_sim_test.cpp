// The link against the simulated board and chip, for each of the six devices.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>

#include "common/platform/services.h"
#include "common/sim/board.h"
#include "common/programmer/link.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

// Runs the link's programming and reading functions against a simulated board, once for each entry
// in a table of chips. A test calls Start to build the board and services, brackets transfers with
// entering programming mode and switching the board off, then compares what comes back with what
// was sent. The board also keeps a list of violations, so a transfer can return the right data and
// still fail. The last test does the same by hand with no chip in the socket.
struct Chip {
  const char* name;
  int program_words;
  int eeprom_bytes;
  int config;  // what the configuration dialog sends for its family by default
};

class LinkOnSimulatedChip : public ::testing::TestWithParam<Chip> {
 protected:
  // An empty fault means a board that works. Calling this again within a test replaces board and
  // services, but link_ keeps its other fields.
  void Start(const std::string& fault = "") {
    qd::SimOptions options;
    options.chip = GetParam().name;
    options.fault = fault;
    auto board = std::make_unique<qd::SimBoard>(options);
    // The raw pointer has to be taken before the move below, which leaves the local board null.
    board_ = board.get();
    services_ = qd::MakeTestServices("QDMAIN02", root_.Root(), "", std::move(board));
    // With readback on, SendProgramBlock reads the block again after writing and counts mismatches
    // in VerifyErrorCount.
    link_.ReadbackFlag = 1;
    // The programming wait is (TimingCount + 1) / (100 x TimingCount) seconds, so a count of 10000
    // gives 10.001 ms.
    link_.TimingCount = qdtest::kVirtualTimingCount;
  }
  void ExpectNoViolations() {
    EXPECT_TRUE(board_->Violations().empty()) << ::testing::PrintToString(board_->Violations());
  }

  // A whole memory of distinct words, high byte first.
  std::string Image(int words) {
    std::string bytes;
    for (int k = 0; k < words; ++k) {
      // The mask keeps the 14 bits of a program word. Word 0 is 2805h and word 2 is 2A4Bh, stored
      // as 2Ah, 4Bh.
      const int word = k == 1 ? 0x3FFF : (k * 0x0123 + 0x2805) & 0x3FFF;
      bytes += static_cast<char>(word >> 8);
      bytes += static_cast<char>(word & 0xFF);
    }
    return bytes;
  }

  // Declared before services_, so it is destroyed after the services that were given its path.
  qdtest::TempDriveRoot root_;
  qd::SimBoard* board_ = nullptr;
  std::unique_ptr<qd::Services> services_;
  qd::programmer::LinkState link_;
};

TEST_P(LinkOnSimulatedChip, ProgramMemoryVerifiesAndReadsBackWordForWord) {
  Start();
  const int words = GetParam().program_words;
  const std::string image = Image(words);
  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::SendProgramBlock(link_, *services_, image, "A", "PIC");
  EXPECT_EQ(link_.VerifyErrorCount, 0);
  // Entering again takes the chip back to word 0; each read then steps on by one word.
  qd::programmer::EnterProgramMode(link_, *services_);
  for (int k = 0; k < words; ++k) {
    const std::uint32_t frame = qd::programmer::ReadProgramWord(link_, *services_);
    // Without the casts a byte of 80h or more would turn negative where char is signed.
    const std::uint32_t expected = 256u * static_cast<unsigned char>(image[2 * k]) +
                                   static_cast<unsigned char>(image[2 * k + 1]);
    // The frame carries the word one bit up, above the start bit: 2805h arrives as 500Ah.
    ASSERT_EQ(frame, 2 * expected) << "word " << k;
  }
  qd::programmer::SwitchBoardOff(link_, *services_);
  ExpectNoViolations();
}

TEST_P(LinkOnSimulatedChip, EepromBytesAndTheConfigurationWordReadBack) {
  Start();
  const int size = GetParam().eeprom_bytes;
  qd::programmer::EnterProgramMode(link_, *services_);
  for (int n = 0; n < size; ++n) {
    // The factor 37 is odd, so even 256 bytes hold no value twice and a read from the wrong
    // address shows.
    qd::programmer::SendDataByte(link_, *services_, (n * 37 + 5) & 0xFF);
  }
  qd::programmer::SwitchBoardOff(link_, *services_);
  qd::programmer::EnterProgramMode(link_, *services_);
  for (int n = 0; n < size; ++n) {
    ASSERT_EQ(qd::programmer::ReadDataByte(link_, *services_), (n * 37 + 5) & 0xFF) << "byte " << n;
    qd::programmer::ProgramPulseDelay(link_, *services_);
  }
  qd::programmer::SwitchBoardOff(link_, *services_);

  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::SendConfigWord(link_, *services_, GetParam().config);
  qd::programmer::SwitchBoardOff(link_, *services_);
  // ReadBackConfig enters programming mode itself, so only the switching off is left to the
  // caller.
  EXPECT_EQ(qd::programmer::ReadBackConfig(link_, *services_), GetParam().config);
  qd::programmer::SwitchBoardOff(link_, *services_);
  ExpectNoViolations();
}

TEST_P(LinkOnSimulatedChip, AStuckWordIsAVerifyError) {
  Start("stuck:4");
  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::SendProgramBlock(link_, *services_, Image(8), "A", "PIC");
  // Exactly one error also shows that the words after the bad one are still read in step.
  EXPECT_EQ(link_.VerifyErrorCount, 1);
  qd::programmer::SwitchBoardOff(link_, *services_);
  ExpectNoViolations();
}

// The link waits 10.001 ms: cycles of 10 ms end in time, of 11 ms they do not.
TEST_P(LinkOnSimulatedChip, ProgrammingCyclesLongerThanTheWaitFailVerify) {
  // Every word is lost; word 1, 3FFFh, reads as if it were written.
  for (const auto& [fault, lost, errors] : {std::tuple{"slow:10", 0, 0}, std::tuple{"slow:11", 8, 7}}) {
    SCOPED_TRACE(fault);
    // A fresh board for each fault starts with an empty violation list.
    Start(fault);
    qd::programmer::EnterProgramMode(link_, *services_);
    qd::programmer::SendProgramBlock(link_, *services_, Image(8), "A", "PIC");
    EXPECT_EQ(link_.VerifyErrorCount, errors);
    qd::programmer::SwitchBoardOff(link_, *services_);
    // Each lost word is expected to leave one violation, hence a count here instead of
    // ExpectNoViolations.
    EXPECT_EQ(board_->Violations().size(), static_cast<std::size_t>(lost));
  }
}

TEST_P(LinkOnSimulatedChip, WithoutAckEveryReadGivesZero) {
  Start("noack");
  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::SendProgramBlock(link_, *services_, Image(4), "A", "PIC");
  // None of the four words is 0, so each one differs from the zero read back.
  EXPECT_EQ(link_.VerifyErrorCount, 4);
  qd::programmer::EnterProgramMode(link_, *services_);
  EXPECT_EQ(qd::programmer::ReadProgramWord(link_, *services_), 0u);
  EXPECT_EQ(qd::programmer::ReadDataByte(link_, *services_), 0);
  qd::programmer::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(qd::programmer::ReadBackConfig(link_, *services_), 0);
  qd::programmer::SwitchBoardOff(link_, *services_);
  EXPECT_EQ(board_->Chip()->program[3], (3 * 0x0123 + 0x2805) & 0x3FFF);  // written all the same
  ExpectNoViolations();
}

INSTANTIATE_TEST_SUITE_P(SixDevices, LinkOnSimulatedChip,
                         ::testing::Values(Chip{"16C84", 1024, 64, 0x3FF1},
                                           Chip{"16F84", 1024, 64, 0x3FF1},
                                           Chip{"16F873", 4096, 128, 0x3F31},
                                           Chip{"16F874", 4096, 128, 0x3F31},
                                           Chip{"16F876", 8192, 256, 0x3F31},
                                           Chip{"16F877", 8192, 256, 0x3F31}),
                         [](const ::testing::TestParamInfo<Chip>& chip) {
                           // The suffix makes names such as
                           // SixDevices/LinkOnSimulatedChip.AStuckWordIsAVerifyError/PIC16F84.
                           return std::string("PIC") + chip.param.name;
                         });

TEST(LinkOnAnEmptySocket, VerifyFindsEveryWordMissing) {
  qdtest::TempDriveRoot root;
  qd::SimOptions options;
  options.chip = "none";
  auto services = qd::MakeTestServices("QDMAIN02", root.Root(), "", qd::MakeSimBoard(options));
  qd::programmer::LinkState link;
  link.ReadbackFlag = 1;
  link.TimingCount = qdtest::kVirtualTimingCount;
  qd::programmer::EnterProgramMode(link, *services);
  // The explicit length keeps the zero bytes, which would otherwise end the string after two. Of
  // the three words only 2805h can mismatch.
  qd::programmer::SendProgramBlock(link, *services, std::string("\x28\x05\x00\x00\x00\x00", 6), "A", "PIC");
  EXPECT_EQ(link.VerifyErrorCount, 1);  // a 0 word reads as 0 off the idle data line
}

}  // namespace
