// QDMAIN02 as the real program, headless on a fresh drive root.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/platform/services.h"
#include "setup/contents.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"

namespace {

// A drive root holding the work files as setup writes them.
std::shared_ptr<qdtest::TempDriveRoot> RootWithDefaultSet() {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  // The services carry setup's program name and are dropped at return; the caller gets the root
  // with the files written through them.
  auto services = qd::MakeTestServices("QDSET06", root->Root(), "");
  qdsetup::WriteDefaultSet(services->files, {});
  return root;
}

// Compares whole program names. A run without snapshots gives false, so a check that a program did
// not appear also needs one that something was drawn.
bool AnyFrom(const qdtest::ScenarioResult& result, const std::string& program) {
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.program == program) return true;
  }
  return false;
}

TEST(MainScenario, WithoutSetupLogHandsStraightToSetup) {
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  const auto result = qdtest::RunScenario(options);
  EXPECT_FALSE(AnyFrom(result, "QDMAIN02"));
  EXPECT_FALSE(result.snapshots.empty()) << result.err;
  // The EXPECT above lets the test go on, and front() on an empty list is undefined.
  if (!result.snapshots.empty()) {
    EXPECT_EQ(result.snapshots.front().program, "QDSET06");
  }
}

TEST(MainScenario, MenuThroughTheLauncherAndQuit) {
  auto root = RootWithDefaultSet();
  qdtest::ScenarioOptions options;
  options.root = root->Root();
  options.keys = std::string("Q");
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_FALSE(result.snapshots.empty());
  const auto& menu = result.snapshots.front();
  EXPECT_EQ(menu.program, "QDMAIN02");
  EXPECT_EQ(menu.Text(2, 18, 48), "ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN V2.4c");
  EXPECT_EQ(menu.Text(6, 15, 24), "1  CONFIGURE PIC FACTORS");
  // The option's digit has a colour of its own, 14, and the cell right after it is already in the
  // text's 15.
  EXPECT_EQ(menu.Colour(6, 15), 14);
  EXPECT_EQ(menu.Colour(6, 16), 15);
  // The width counts screen cells, not bytes: the arrow is one cell but three bytes in UTF-8, so
  // these six cells hold eight bytes.
  EXPECT_EQ(menu.Text(17, 49, 6), "EDIT \u25BA");
  EXPECT_EQ(menu.Text(23, 18, 17), "WHICH SELECTION ?");
  EXPECT_EQ(root->Read("C:\\PIC\\QD2.BAT"), "");
}

// A QD2.BAT that cannot be written (a folder, a link out of the drive root)
// never keeps the user in: Q ends the run, and the shell is told once why;
// E shows the error once and goes back to the menu, where Q still ends it.
TEST(MainScenario, AQuitThatCannotWriteTheBatchStillEndsTheWorkbench) {
  qdtest::TempDriveRoot outside;
  for (const std::string keys : {"Q", "E Q"}) {
    for (const bool link : {false, true}) {
      SCOPED_TRACE(keys + (link ? " link" : " folder"));
      auto root = RootWithDefaultSet();
      const std::filesystem::path batch = root->Path() / "C" / "PIC" / "QD2.BAT";
      // The name must be free first, because neither a link nor a folder can be made over an
      // existing file; remove accepts a name that is not there.
      std::filesystem::remove(batch);
      if (link) {
        // The link's target does not exist, so a write that followed the link would create it
        // outside the root, which the last check of the loop would notice.
        std::filesystem::create_symlink(outside.Path() / "QD2.BAT", batch);
      } else {
        std::filesystem::create_directory(batch);
      }
      qdtest::ScenarioOptions options;
      options.root = root->Root();
      options.keys = keys;
      const auto result = qdtest::RunScenario(options);
      EXPECT_EQ(result.status, 1) << result.err;
      const std::string said = std::string("qd: C:\\PIC\\QD2.BAT could not be written (") +
                               (link ? "it is a link that leads out of the drive root" : "it is a folder") +
                               "), so the workbench has ended\n";
      // Comparing the whole of err, not searching in it, is what proves the message comes once and
      // alone.
      EXPECT_EQ(result.err, said);
      int error_screens = 0;
      for (const auto& snapshot : result.snapshots) {
        // The comparison adds 1 for a screen with the error heading in row 4 and 0 for another, so
        // "E Q" must sum to 1 and "Q" to 0.
        error_screens += snapshot.Row(4).find("KORVEL NUMBER") != std::string::npos;
      }
      EXPECT_EQ(error_screens, keys == "Q" ? 0 : 1);
      EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");
      EXPECT_FALSE(std::filesystem::exists(outside.Path() / "QD2.BAT"));
    }
  }
}

TEST(MainScenario, NotesThenErrorCodesThenBackToTheMenu) {
  auto root = RootWithDefaultSet();
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.root = root->Root();
  options.keys = std::string("NC Q");
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;
  // Menu, notes, code list and menu again make four; the indexes below rely on this, so a wrong
  // count has to stop the test.
  ASSERT_EQ(result.snapshots.size(), 4u);
  EXPECT_EQ(result.snapshots[1].Text(3, 22, 34), "THERE ARE SEVERAL POSSIBLE REASONS");
  EXPECT_EQ(result.snapshots[2].rows, 43);
  EXPECT_EQ(result.snapshots[2].Text(3, 26, 26), "LIST OF KORVEL ERROR CODES");
  // The code list switches to 43 rows, and going back must restore the menu's 25.
  EXPECT_EQ(result.snapshots[3].rows, 25);
  EXPECT_EQ(result.snapshots[3].Text(23, 18, 17), "WHICH SELECTION ?");
}

}  // namespace
