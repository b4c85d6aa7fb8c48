// The directory browser between the real programs: D at a file prompt, a
// file picked with the cursor keys, and the caller back with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/glyphs/glyphs.h"
#include "common/platform/services.h"
#include "setup/contents.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"

namespace {

// A drive root as setup leaves it, character table included.
std::shared_ptr<qdtest::TempDriveRoot> SetUpRoot() {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
  qdsetup::DefaultSetValues values;
  values.readback_flag = 1;
  qdsetup::WriteDefaultSet(services->files, values);
  services->screen.SetRows(43);
  qd::CaptureGlyphTable(services->screen, services->files, services->errors);
  return root;
}

qdtest::ScenarioResult RunMain(const std::shared_ptr<qdtest::TempDriveRoot>& root,
                               const std::string& keys) {
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.root = root->Root();
  options.keys = keys;
  return qdtest::RunScenario(options);
}

// The first snapshot of `program` after one of QDDIR03's, or null.
const qdtest::Snapshot* BackFromTheBrowser(const qdtest::ScenarioResult& result,
                                           const std::string& program) {
  bool browsed = false;
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.program == "QDDIR03") browsed = true;
    if (browsed && snapshot.program == program) return &snapshot;
  }
  return nullptr;
}

TEST(BrowserScenario, OptionTwoPicksTheSecondObjAndOffersItAsTheDefault) {
  auto root = SetUpRoot();
  root->Write("C:\\PIC\\ALPHA.OBJ", std::string("\x28\x00", 2));
  root->Write("C:\\PIC\\MY_BLINK.OBJ", std::string("\x16\x83\x28\x05", 4));
  const auto result = RunMain(root, "2D\n{RIGHT}\n\n\nY Q");
  EXPECT_EQ(result.status, 0) << result.err;

  const auto* back = BackFromTheBrowser(result, "QDMAIN02");
  ASSERT_NE(back, nullptr) << result.err;
  EXPECT_EQ(back->Text(8, 21, 34), "DEFAULT FILE = C:\\PIC\\MY_BLINK.OBJ");
  bool loaded = false;
  for (const auto& snapshot : result.snapshots) {
    loaded = loaded || snapshot.Text(7, 21, 31) == "C:\\PIC\\MY_BLINK.OBJ LOADED WITH";
  }
  EXPECT_TRUE(loaded);
  EXPECT_EQ(result.Last().Text(7, 55, 19), "C:\\PIC\\MY_BLINK.OBJ");
  EXPECT_EQ(root->Read("C:\\PIC\\QDOBJ.TXT"), "C:\\PIC\\*.OBJ\r\n");
}

TEST(BrowserScenario, TheAssemblersDGivesItItsSource) {
  auto root = SetUpRoot();
  root->Write("C:\\PIC\\BLINK.ASM", " ORG 0\r\n NOP\r\n END\r\n");
  const auto result = RunMain(root, "AD\n{RIGHT}\n\n");
  const auto* back = BackFromTheBrowser(result, "QDPROG02");
  ASSERT_NE(back, nullptr) << result.err;
  EXPECT_EQ(back->Row(6).substr(20), "DEFAULT =            C:\\PIC\\BLINK.ASM");
  const std::string defaults = root->Read("C:\\PIC\\QDDEFALT.TXT");
  // Line 12, the assembler's source; line 13, the path, was read by the main
  // program on the way back as the assembler's edit line, 12.
  EXPECT_NE(defaults.find("\r\nC:\\PIC\\BLINK.ASM\r\n12\r\n"), std::string::npos) << defaults;
}

TEST(BrowserScenario, TwoHundredFilesOfferTheLastOneThatFits) {
  auto root = SetUpRoot();
  for (int i = 0; i < 200; ++i) {
    root->Write("C:\\PIC\\P" + std::to_string(1000 + i) + ".OBJ", std::string("\x28\x00", 2));
  }
  const auto result = RunMain(root, "2D\n{END}\n\nM\nQ");
  EXPECT_EQ(result.status, 0) << result.err;
  bool said = false;
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.program != "QDDIR03") continue;
    said = said || snapshot.Row(42) == "MORE FILES - PRESS D TO NARROW THE CATEGORY";
    EXPECT_EQ(snapshot.Text(3, 1, 12), "P1000   .OBJ");  // nothing scrolled
  }
  EXPECT_TRUE(said);
  const auto* back = BackFromTheBrowser(result, "QDMAIN02");
  ASSERT_NE(back, nullptr) << result.err;
  EXPECT_EQ(back->Text(8, 21, 31), "DEFAULT FILE = C:\\PIC\\P1151.OBJ");
}

}  // namespace
