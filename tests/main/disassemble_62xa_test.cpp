// Options 6 and 7 on the 16F627A, 16F628A and 16F648A: their built-in
// register names, the jump field as wide as the chip's memory, and a listing
// that gpasm takes back for the chip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/pic/devices.h"
#include "main/disassemble/disassemble.h"
#include "tests/main/select_fixture.h"
#include "tests/support/gpasm.h"
#include "tests/support/temp_drive_root.h"

namespace {

using files_test::MainRun;
using qdmain::Dialect;

std::uint32_t Frame(int word) { return static_cast<std::uint32_t>(2 * word); }

struct Tables62xa : ::testing::Test {
  MainRun run;
  void SetUp() override { run.Start(""); }
  qdmain::DecodeTables tables() const { return qdmain::TablesOf(run.state); }
};

TEST_F(Tables62xa, RegistersAreNamedByTheChipAndJumpsReachItsMemory) {
  const qdmain::ListingDevice f627a = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F627A"));
  const qdmain::ListingDevice f628a = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F628A"));
  const qdmain::ListingDevice f648a = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F648A"));
  ASSERT_EQ(f628a.Registers, qd::pic::RegisterList::kBuiltIn);
  auto line = [&](const qdmain::ListingDevice& device, int word) {
    qdmain::JumpTargetMarks m = qdmain::EmptyMarks(device);
    return qdmain::DecodeWord(tables(), Dialect::kMpasm, device, Frame(word), m);
  };
  EXPECT_EQ(line(f628a, 0x009A), "MOVWF  RCREG  ");   // 1Ah: bank 0's name
  EXPECT_EQ(line(f628a, 0x169C), "BSF    EECON1\\5");  // 1Ch: only bank 1 has a register there
  EXPECT_EQ(line(f628a, 0x019F), "CLRF   CMCON  ");
  EXPECT_EQ(line(f628a, 0x00FF), "MOVWF  REG7F  ");   // common RAM, named like any file register
  EXPECT_EQ(line(f628a, 0x2FFF), "GOTO   JMP2047");
  EXPECT_EQ(line(f648a, 0x2FFF), "GOTO   JMP2047");
  EXPECT_EQ(line(f627a, 0x2FFF), "GOTO   JMP1023");
  // The 16F84's list knows none of them.
  const qdmain::ListingDevice f84 = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F84"));
  EXPECT_EQ(line(f84, 0x009A), "MOVWF  REG1A  ");
}

// A 2K program read back as MPASM source assembles with gpasm for the chip
// into the same words.
TEST_F(Tables62xa, AListingOfA628aAssemblesBackToItsWords) {
  const qdmain::ListingDevice f628a = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F628A"));
  std::vector<std::uint32_t> frames;
  std::vector<std::uint16_t> words;
  for (int a = 0; a < 2048; ++a) {
    // GOTO across the whole 2K, file registers 00h..7Fh, literals.
    const int kinds[] = {0x2800 | ((a * 37) & 0x7FF), 0x0080 | (a & 0x7F), 0x1400 | (a & 0x3FF),
                         0x3000 | (a & 0xFF), 0x0800 | (a & 0xFF)};
    const int word = kinds[a % 5];
    words.push_back(static_cast<std::uint16_t>(word));
    frames.push_back(Frame(word));
  }
  const std::vector<std::string> lines =
      qdmain::DisassembleFrames(tables(), Dialect::kMpasm, f628a, frames, "01-02-2027", "03:04:05");
  qdtest::TempDriveRoot dir;
  const std::filesystem::path source = std::filesystem::path(dir.Root()) / "decode.asm";
  {
    std::ofstream out(source, std::ios::binary);
    for (const std::string& text : lines) out << text << "\r\n";
  }
  const qdtest::GpasmResult result = qdtest::RunGpasm(source, 2048, "16f628a");
  ASSERT_TRUE(result.ok) << result.output;
  EXPECT_EQ(result.words, words);
}

}  // namespace
