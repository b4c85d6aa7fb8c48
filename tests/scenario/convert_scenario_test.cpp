// The source converters on a user's road through the real programs: the sample
// converted to MPASM and assembled by gpasm gives the words our assembler
// makes of it, and converted back it carries the marks on its ORG lines.
#include <gtest/gtest.h>

#include <sstream>

#include "common/platform/services.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "tests/support/gpasm.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"

namespace {

TEST(ConvertScenario, SampleToMpasmAssemblesToOurWordsAndBackMarksItsOrigins) {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  {
    auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
    qdsetup::WriteDefaultSet(services->files, qdsetup::DefaultSetValues{});
    qdsetup::WriteSamples(services->files);
    services->files.MakeDirectory("C:\\ASMCNV");
  }

  qdtest::ScenarioOptions options;
  options.root = root->Root();
  // 8 on the default file and device; A and Enter twice (the sample's .OBJ,
  // then on to option 2, left with M); 9 on its default, the file 8 wrote; quit.
  options.keys = "8\n\n A\n\nM\n9\n\n Q";
  const auto result = qdtest::RunScenario(options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;

  bool note_shown = false;
  for (const auto& snapshot : result.snapshots) {
    note_shown |=
        snapshot.Text(24, 13, 53) == "DATA FOR PIC LOCATIONS 0-3 ADDED - SEE NEW MPASM FILE";
  }
  EXPECT_TRUE(note_shown);

  // gpasm's words: GOTO 5, NOP, NOP, NOP, then the .OBJ's words from location 4.
  std::string obj = root->Read("C:\\PIC\\QDTEST1.OBJ");
  ASSERT_GE(obj.size(), 4u);
  obj.resize(obj.size() - 2);  // its CR LF
  std::vector<std::uint16_t> expected(1024, qdtest::kErasedWord);
  expected[0] = 0x2805;
  expected[1] = expected[2] = expected[3] = 0;
  for (std::size_t i = 0; i + 1 < obj.size(); i += 2) {
    expected[4 + i / 2] = static_cast<std::uint16_t>(static_cast<unsigned char>(obj[i]) << 8 |
                                                     static_cast<unsigned char>(obj[i + 1]));
  }
  const qdtest::GpasmResult gpasm =
      qdtest::RunGpasm(root->HostPath("C:\\ASMCNV\\QDTEST1.ASM"), 1024);
  EXPECT_TRUE(gpasm.ok) << gpasm.output;
  EXPECT_EQ(gpasm.words, expected);

  // Back in TASM: every origin is marked for the user to check.
  std::istringstream back(root->Read("C:\\PIC\\QDTEST1.ASM"));
  int origins = 0;
  for (std::string line; std::getline(back, line);) {
    if (line.find(".ORG") == std::string::npos) continue;
    ++origins;
    EXPECT_NE(line.find("; CHECK ORG!"), std::string::npos) << line;
  }
  EXPECT_EQ(origins, 3);  // the start words' ORG 0, then ORG 4 and ORG 5
}

// A real program's forms through option 9 and then the assembler: a CBLOCK
// name of 14 characters and an equate after the first ORG assemble to gpasm's
// words.
TEST(ConvertScenario, MpasmWithLongNamesAndLateEquatesAssemblesToGpasmsWords) {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  {
    auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
    qdsetup::WriteDefaultSet(services->files, qdsetup::DefaultSetValues{});
    qdsetup::WriteSamples(services->files);
    services->files.MakeDirectory("C:\\ASMCNV");
  }
  root->Write("C:\\ASMCNV\\REAL.ASM",
              "\tlist\tp=16f84\r\n\torg\t4\r\n\tgoto\t5\r\n\torg\t5\r\n"
              "R_CONTA\tequ\t0x0E\r\n\tcblock\t0x0C\r\n\tVueltasHorario\r\n\tendc\r\n"
              "\tmovwf\tR_CONTA\r\n\tmovwf\tVueltasHorario\r\n\tend\r\n");

  qdtest::ScenarioOptions options;
  options.root = root->Root();
  // 9 on REAL and the default device, any key; A on REAL, any key at its end; quit.
  options.keys = "9REAL\n\n AREAL\nXQ";
  const auto result = qdtest::RunScenario(options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;

  EXPECT_NE(root->Read("C:\\PIC\\QDTEMP.ERR").find("NO ERRORS"), std::string::npos)
      << root->Read("C:\\PIC\\QDTEMP.ERR");
  const qdtest::GpasmResult gpasm = qdtest::RunGpasm(root->HostPath("C:\\ASMCNV\\REAL.ASM"), 7);
  ASSERT_TRUE(gpasm.ok) << gpasm.output;
  std::string words;
  for (std::size_t location = 4; location < 7; ++location) {
    words += static_cast<char>(gpasm.words[location] >> 8);
    words += static_cast<char>(gpasm.words[location] & 0xFF);
  }
  EXPECT_EQ(root->Read("C:\\PIC\\REAL.OBJ"), words + "\r\n");
  EXPECT_EQ(gpasm.words[5], 0x008E);
  EXPECT_EQ(gpasm.words[6], 0x008C);
}

}  // namespace
