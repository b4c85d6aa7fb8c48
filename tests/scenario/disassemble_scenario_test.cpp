// The chip read back as source by the real programs: a user's road from the
// sample program to both listings and back to the same words.
#include <gtest/gtest.h>

#include "common/platform/services.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "tests/support/gpasm.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

TEST(DisassembleScenario, SampleProgrammedThenReadBackAsBothDialectsRebuildsItsWords) {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  {
    auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
    qdsetup::DefaultSetValues values;
    values.readback_flag = 1;
    values.timing_count = qdtest::kVirtualTimingCount;
    qdsetup::WriteDefaultSet(services->files, values);
    qdsetup::WriteSamples(services->files);
    services->files.MakeDirectory("C:\\ASMCNV");
  }

  qdtest::ScenarioOptions options;
  options.root = root->Root();
  // Assemble QDTEST1 and program it (A, Enter, Enter, then Enter and Y at
  // option 2); 6, Enter, Y; assemble the listing (A, DECODE); 7, Enter, Y; quit.
  options.keys = "A\n\n\nY 6\nY ADECODE\n 7\nY Q";
  const auto result = qdtest::RunScenario(options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;

  const qdtest::Snapshot* tasm = nullptr;
  const qdtest::Snapshot* mpasm = nullptr;
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Text(18, 21, 26) != "FINISHED DISASSEMBLING PIC") continue;
    (snapshot.Text(3, 37, 6) == "C:\\PIC" ? tasm : mpasm) = &snapshot;
  }
  ASSERT_NE(tasm, nullptr) << result.err;
  ASSERT_NE(mpasm, nullptr) << result.err;
  EXPECT_EQ(tasm->Text(18, 21, 40), "FINISHED DISASSEMBLING PIC16C84 TO TASM ");
  EXPECT_EQ(mpasm->Text(3, 24, 33), "OUTPUT IS TO C:\\ASMCNV\\DECODE.ASM");

  // The TASM listing names the sample's registers and jump targets, and our
  // assembler makes the sample's words of it, then the erased rest as ADDLW 255.
  const std::string listing = root->Read("C:\\PIC\\DECODE.ASM");
  EXPECT_NE(listing.find("\r\n          BSF    STATUS,5\r\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\r\nJMP0005:  "), std::string::npos);
  EXPECT_NE(listing.find("PORTB"), std::string::npos);
  std::string sample = root->Read("C:\\PIC\\QDTEST1.OBJ");
  ASSERT_GE(sample.size(), 2u);
  sample.resize(sample.size() - 2);
  std::string rebuilt = sample;
  while (rebuilt.size() < 2 * (1024 - 4)) rebuilt += "\x3E\xFF";
  EXPECT_EQ(root->Read("C:\\PIC\\DECODE.OBJ"), rebuilt + "\r\n");

  // gpasm makes every word of the chip from the MPASM listing.
  std::vector<std::uint16_t> chip =
      qdtest::HexProgramWords(root->Path() / "board" / "16F84.hex", 1024);
  ASSERT_EQ(chip[0], 0x2805);
  for (auto& word : chip) {
    if (word == qdtest::kErasedWord) word = 0x3EFF;
  }
  const qdtest::GpasmResult gpasm =
      qdtest::RunGpasm(root->HostPath("C:\\ASMCNV\\DECODE.ASM"), 1024);
  EXPECT_TRUE(gpasm.ok) << gpasm.output;
  EXPECT_EQ(gpasm.words, chip);
}

}  // namespace
