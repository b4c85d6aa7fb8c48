// The assembler as the real program: from the menu's A to the hand-off back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/platform/services.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

std::shared_ptr<qdtest::TempDriveRoot> RootWithSamples(int readback_flag = 0) {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
  qdsetup::DefaultSetValues values;
  values.readback_flag = readback_flag;
  values.timing_count = qdtest::kVirtualTimingCount;
  qdsetup::WriteDefaultSet(services->files, values);
  qdsetup::WriteSamples(services->files);
  return root;
}

std::string Golden(const std::string& name) {
  std::ifstream in(std::string(QD_TEST_INPUTS) + "/assembler/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A file-size limit (ulimit -f) reached while assembling fails the write as
// a full disk does: the error screen names the file, and no signal ends the
// program.
TEST(AssemblerScenario, AFileSizeLimitIsTheDiskFullErrorScreen) {
  auto root = RootWithSamples();
  std::string source = "        .ORG 5\r\n";
  for (int i = 0; i < 3000; ++i) source += "        NOP\r\n";
  root->Write("C:\\PIC\\QDTEST1.ASM", source + "        .END\r\n");
  qdtest::ScenarioOptions options;
  options.root = root->Root();
  options.keys = "A\n";
  options.file_size_limit = 48 * 1024;
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, qd::kKeysRanOutStatus) << result.err;
  ASSERT_FALSE(result.snapshots.empty()) << result.err;
  const auto& last = result.Last();
  EXPECT_EQ(last.program, "QDPROG02");
  EXPECT_NE(last.Row(4).find("KORVEL NUMBER 61"), std::string::npos) << last.Row(4);
  EXPECT_NE(last.Row(5).find("FILE QDTEMP."), std::string::npos) << last.Row(5);
}

TEST(AssemblerScenario, MenuAThenEnterAssemblesAndHandsBackForProgramming) {
  auto root = RootWithSamples();
  qdtest::ScenarioOptions options;
  options.root = root->Root();
  options.keys = "A\n\n";
  const auto result = qdtest::RunScenario(options);
  ASSERT_FALSE(result.timed_out);

  // Menu, the source prompt, the final menu, then the main program again.
  std::vector<std::string> programs;
  for (const auto& snapshot : result.snapshots) programs.push_back(snapshot.program);
  ASSERT_GE(programs.size(), 4u) << result.err;
  EXPECT_EQ(programs[0], "QDMAIN02");
  EXPECT_EQ(programs[1], "QDPROG02");
  EXPECT_EQ(programs[2], "QDPROG02");
  EXPECT_EQ(programs[3], "QDMAIN02");

  const auto& prompt = result.snapshots[1];
  EXPECT_EQ(prompt.Text(5, 21, 18), "PROCESS WHICH FILE");
  EXPECT_EQ(prompt.Text(6, 42, 18), "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(prompt.Colour(6, 42), 11);
  const auto& finished = result.snapshots[2];
  EXPECT_EQ(finished.Text(18, 31, 8), "FINISHED");
  EXPECT_EQ(finished.Text(19, 21, 45), "<ENTER>   PROGRAM PIC WITH C:\\PIC\\QDTEST1.OBJ");
  EXPECT_EQ(finished.Text(15, 21, 40), "BYTE COUNT OF C:\\PIC\\QDTEST1.OBJ CODE = ");

  EXPECT_EQ(root->Read("C:\\PIC\\QDTEST1.OBJ"), Golden("qdtest1.obj"));
  // The main program has taken the request (line 3 back to "0") with the .OBJ as its file.
  EXPECT_EQ(root->Read("C:\\PIC\\QDFILE.TXT"), "C:\\PIC\\QDTEST1.OBJ\r\nQDMAIN02\r\n0\r\n");
  const std::string defaults = root->Read("C:\\PIC\\QDDEFALT.TXT");
  EXPECT_NE(defaults.find("\r\nC:\\PIC\\QDTEST1.OBJ\r\n"), std::string::npos);
}

// The typical road: assemble, then program, in one go. The assembler's Enter
// hands the new .OBJ to option 2, whose Enter takes it as the default; the
// simulated chip then holds and verifies its words.
TEST(AssemblerScenario, AssembleThenProgramAndVerifyTheSimulatedChip) {
  auto root = RootWithSamples(1);
  qdtest::ScenarioOptions options;
  options.root = root->Root();
  options.keys = "A\n\n\nY Q";
  const auto result = qdtest::RunScenario(options);
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 0) << result.err;

  const qdtest::Snapshot* sent = nullptr;
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Text(21, 24, 27) == "ANY KEY PRESS RESTORES MENU") sent = &snapshot;
  }
  ASSERT_NE(sent, nullptr) << result.err;
  EXPECT_EQ(sent->program, "QDMAIN02");
  // The count is of words: the four start words and the file's fourteen.
  EXPECT_EQ(sent->Text(7, 21, 39), "C:\\PIC\\QDTEST1.OBJ LOADED WITH 18 BYTES");
  EXPECT_EQ(sent->Text(16, 17, 46), " 0 VERIFYING ERRORS FOUND OUT OF 18 BYTES SENT");
  EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");

  // GOTO 5, three NOPs, then the program's words, low byte first.
  std::ifstream chip_file(root->Path() / "board" / "16F84.hex");
  std::string chip;
  for (std::string line; std::getline(chip_file, line);) chip += line;
  EXPECT_NE(chip.find("05280000000000000528850186018316"), std::string::npos) << chip;
}

}  // namespace
