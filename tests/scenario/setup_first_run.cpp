// A new user's first run: the launcher on an empty drive root goes through
// setup to the main menu; option Z runs setup again over the existing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/scenario.h"

namespace {

// Looks through every captured screen, not only the last, so an error screen that a later key
// dismissed still fails the test. The text is searched for within the row, so padding or a frame
// around it does not matter.
bool AnyErrorScreen(const qdtest::ScenarioResult& result) {
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Row(4).find("A MAIN PROGRAM ERROR") != std::string::npos) return true;
  }
  return false;
}

// Welcome key, Enter on the port test, the summary's key; then quit the menu.
constexpr char kSetupKeys[] = "x\nx";

TEST(SetupFirstRun, FromAnEmptyRootToTheMainMenu) {
  qdtest::ScenarioOptions options;
  // Makes four keys, "x", Enter, "x" and "Q", and the run is expected to give four snapshots, one
  // for each screen that waits for a key.
  options.keys = std::string(kSetupKeys) + "Q";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(AnyErrorScreen(result));
  // ASSERT stops the test here because the code below indexes snapshots 0 to 3, which a shorter
  // run would not have.
  ASSERT_EQ(result.snapshots.size(), 4u) << result.err;

  const auto& welcome = result.snapshots[0];
  EXPECT_EQ(welcome.program, "QDSET06");
  EXPECT_EQ(welcome.rows, 25);
  // The arguments are row, column and length: 47 is the exact length of the title, so changing the
  // wording means changing the number too.
  EXPECT_EQ(welcome.Text(2, 18, 47), "ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN V2.4");
  EXPECT_EQ(welcome.Colour(2, 18), 11);
  EXPECT_EQ(welcome.Text(4, 29, 24), "QUARDEN MK2 - for short!");
  EXPECT_EQ(welcome.Colour(4, 29), 10);
  EXPECT_EQ(welcome.Text(5, 32, 18), "*** GREETINGS! ***");
  EXPECT_EQ(welcome.Colour(5, 32), 14);
  EXPECT_EQ(welcome.Row(7),
            "  From the next page we offer you the opportunity to check that your computer");
  EXPECT_EQ(welcome.Row(21),
            "  though, you fully read the text published in ZUM/WEX May/June '99.");
  EXPECT_EQ(welcome.Colour(21, 3), 11);
  EXPECT_EQ(welcome.Text(23, 3, 39), "Now press any key to start setting up. ");
  EXPECT_EQ(welcome.Colour(23, 3), 14);
  // Column 42 is the first cell after the 39-character prompt that starts at column 3. Only a
  // non-blank cell is required, so the wording is left open.
  EXPECT_NE(welcome.Text(23, 42, 1), " ");  // the sign-off follows at once
  EXPECT_EQ(welcome.Colour(23, 42), 10);

  const auto& port_test = result.snapshots[1];
  EXPECT_EQ(port_test.program, "QDSET06");
  EXPECT_EQ(port_test.Text(20, 53, 17), "PORT REGISTER 378");

  const auto& summary = result.snapshots[2];
  EXPECT_EQ(summary.Text(14, 22, 33), "PRESS ANY KEY TO RUN MAIN PROGRAM");
  EXPECT_EQ(summary.Text(10, 22, 28), "SELECTED PORT REGISTER = 378");

  const auto& menu = result.snapshots[3];
  EXPECT_EQ(menu.program, "QDMAIN02");
  EXPECT_EQ(menu.Text(23, 18, 17), "WHICH SELECTION ?");

  const std::filesystem::path root = result.root;
  EXPECT_TRUE(std::filesystem::is_directory(root / "C" / "asmcnv"));
  EXPECT_TRUE(std::filesystem::exists(root / "C" / "PIC" / "QDSETLOG.TXT"));
  // An exact byte count: any change to the text setup writes into this table, line ends included,
  // changes it.
  EXPECT_EQ(std::filesystem::file_size(root / "C" / "PIC" / "QDTABLE.TXT"), 335u);
}

TEST(SetupFirstRun, MenuOptionZRunsSetupAgainOverTheExistingFolder) {
  qdtest::ScenarioOptions first;
  first.keys = std::string(kSetupKeys) + "Q";
  const auto installed = qdtest::RunScenario(first);
  // The second run starts from the files this one leaves, so there is no point in going on if it
  // failed.
  ASSERT_EQ(installed.status, 0) << installed.err;

  qdtest::ScenarioOptions again;
  again.root = installed.root;
  // With the files in place the launcher opens at the menu, so Z comes before the setup keys. That
  // makes five keys and five snapshots, with each setup screen one index later than in the first
  // test: the summary is 3, not 2.
  again.keys = std::string("Z") + kSetupKeys + "Q";
  const auto result = qdtest::RunScenario(again);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(AnyErrorScreen(result));
  ASSERT_EQ(result.snapshots.size(), 5u) << result.err;
  EXPECT_EQ(result.snapshots[0].program, "QDMAIN02");
  EXPECT_EQ(result.snapshots[1].program, "QDSET06");
  EXPECT_EQ(result.snapshots[3].Text(14, 22, 33), "PRESS ANY KEY TO RUN MAIN PROGRAM");
  EXPECT_EQ(result.Last().program, "QDMAIN02");
  EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");
}

}  // namespace
