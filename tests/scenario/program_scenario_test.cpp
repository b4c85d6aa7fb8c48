// QDMAIN02 as the real program, programming the simulated chip from the menu.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "common/platform/services.h"
#include "setup/contents.h"
#include "tests/scenario/prepared_root.h"
#include "tests/support/golden.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

// Words high byte first, as an .OBJ holds them.
std::string Obj(std::initializer_list<int> words) {
  // Each word gives two bytes, so 0x1683 becomes 16 83. Bits above the sixteenth are lost in the
  // casts.
  std::string bytes;
  for (int word : words) {
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

// Returns the first snapshot with the text at exactly that row and column, or null. The pointer
// leads into the result, which must outlive it. The width is the text's size in bytes, so the text
// has to be plain ASCII, one byte to a cell.
const qdtest::Snapshot* Find(const qdtest::ScenarioResult& result, int row, int column,
                             const std::string& text) {
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Text(row, column, static_cast<int>(text.size())) == text) return &snapshot;
  }
  return nullptr;
}

TEST(ProgramScenario, OptionTwoProgramsAndVerifiesTheChipThenTheMenuComesBack) {
  auto root = qdtest::RootWithReadBack();
  // The line end after the last word must not be taken for another word: three words are expected
  // to load as 7, four in front and these three.
  root->Write("C:\\PIC\\BLINK.OBJ", Obj({0x1683, 0x0186, 0x2807}) + "\r\n");
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.root = root->Root();
  // The keys choose option 2, type the name, enter it, answer Y, leave the result screen with a
  // space and quit. The name is typed in lower case without folder or extension, and the screen
  // must show it completed.
  options.keys = "2blink\nY Q";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;

  const auto* sent = Find(result, 21, 24, "ANY KEY PRESS RESTORES MENU");
  // An ASSERT, since the pointer is used right below and a null one would crash the test program.
  ASSERT_NE(sent, nullptr) << result.err;
  EXPECT_EQ(sent->Text(7, 21, 36), "C:\\PIC\\BLINK.OBJ LOADED WITH 7 BYTES");
  EXPECT_EQ(sent->Text(16, 17, 45), " 0 VERIFYING ERRORS FOUND OUT OF 7 BYTES SENT");
  EXPECT_EQ(sent->Colour(16, 18), 11);
  EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");
  EXPECT_EQ(result.Last().Text(7, 55, 16),
            "C:\\PIC\\BLINK.OBJ");  // the new default beside option 2

  // The chip file holds the words: 2805 0000 0000 0000 1683 0186 2807, low byte first.
  std::ifstream chip_file(root->Path() / "board" / "16F84.hex");
  std::string chip;
  // Joining the lines without a break lets the search match words that run over from one record
  // into the next.
  for (std::string line; std::getline(chip_file, line);) chip += line;
  EXPECT_NE(chip.find("0528000000000000831686010728"), std::string::npos) << chip;
}

TEST(ProgramScenario, OptionThreeProgramsAnInhx32FileWholeWithItsIdsConfigurationAndEeprom) {
  auto root = qdtest::RootWithReadBack();
  std::ifstream fixture(std::string(QD_TEST_INPUTS) + "/hex/blink_inhx32.hex", std::ios::binary);
  std::string hex;
  // get() takes every byte as it stands, line ends included, where >> would skip white space.
  for (char c; fixture.get(c);) hex += c;
  root->Write("C:\\ASMCNV\\BLINK.HEX", hex);
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.root = root->Root();
  // One more Y than option 2 needs in the test above.
  options.keys = "3blink\nYY Q";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;

  const auto* sent = Find(result, 21, 24, "ANY KEY PRESS RESTORES MENU");
  ASSERT_NE(sent, nullptr) << result.err;
  EXPECT_EQ(sent->Text(16, 17, 46), " 0 VERIFYING ERRORS FOUND OUT OF 10 BYTES SENT");
  EXPECT_EQ(sent->Text(17, 17, 52), " 0 VERIFYING ERRORS FOUND OUT OF 3 EEPROM BYTES SENT");
  EXPECT_EQ(sent->Text(18, 17, 48), " 0 VERIFYING ERRORS FOUND OUT OF 4 ID WORDS SENT");
  EXPECT_EQ(sent->Text(19, 18, 22), "CONFIGURATION VERIFIED");
  EXPECT_EQ(result.Last().Text(8, 55, 19), "C:\\ASMCNV\\BLINK.HEX");

  // Every part stands in the chip file as the assembler put it.
  std::ifstream chip_file(root->Path() / "board" / "16F84.hex");
  std::string chip;
  // The line ends stay here, so each search below has to match inside one record.
  for (std::string line; std::getline(chip_file, line);) chip += line + "\n";
  EXPECT_NE(chip.find("05280000000000000900831686018312"), std::string::npos) << chip;
  // Record addresses count bytes, two to a word: 4000 is word 2000, where the four ID words 1 to 4
  // stand low byte first.
  EXPECT_NE(chip.find(":084000000100020003000400AE"), std::string::npos) << chip;
  // Byte address 400E is word 2007, the configuration word, here 3FF1.
  EXPECT_NE(chip.find(":02400E00F13F80"), std::string::npos) << chip;
  // Byte address 4200 is word 2100, the start of the EEPROM. Each EEPROM byte fills the low half
  // of a word: 11, 22, 33, then FF in the fourth cell, beyond the three bytes sent.
  EXPECT_NE(chip.find(":10420000110022003300FF00"), std::string::npos) << chip;
}

// A word that keeps its old value, and programming cycles longer than the
// link's wait, which lose every word.
TEST(ProgramScenario, WordsThatDoNotProgramGiveTheErrorCountAndTheAdviceScreen) {
  for (const auto& [fault, count] : {std::pair{"stuck:5", " 1"}, std::pair{"slow:20", " 7"}}) {
    SCOPED_TRACE(fault);
    // A new root for each fault gives each its own chip file, so what one pass programmed cannot
    // change the other's error count.
    auto root = qdtest::RootWithReadBack();
    root->Write("C:\\PIC\\BLINK.OBJ", Obj({0x1683, 0x0186, 0x2807}));
    qdtest::ScenarioOptions options;
    options.program = "qdmain02";
    options.root = root->Root();
    options.keys = "2blink\nY Q";
    options.env["QD_SIM_FAULT"] = fault;
    const auto result = qdtest::RunScenario(options);
    // Verifying errors are reported on the screen and leave the exit status at 0.
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string report = std::string(count) + " VERIFYING ERRORS FOUND OUT OF 7 BYTES SENT";
    // With errors the report stands at row 2, column 15 of the advice screen, not at row 16 as
    // after a clean job.
    const auto* advice = Find(result, 2, 15, report);
    ASSERT_NE(advice, nullptr) << result.err;
    EXPECT_EQ(advice->Text(24, 25, 31), "PRESS ANY OTHER KEY TO CONTINUE");
    EXPECT_EQ(Find(result, 21, 24, "ANY KEY PRESS RESTORES MENU"), nullptr);
    EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");
  }
}

TEST(ProgramScenario, BackFromTheBrowserTheChosenFileIsTheDefault) {
  auto root = qdtest::RootWithReadBack();
  root->Write("C:\\PIC\\BLINK.OBJ", Obj({0x1683}));
  // The record holds the chosen file, the program to go back to and the option, one to a line.
  root->WriteLines("C:\\PIC\\QDFILE.TXT", {"C:\\PIC\\BLINK.OBJ", "QDMAIN02", " 2"});
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.root = root->Root();
  options.keys = "\nN Q";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_FALSE(result.snapshots.empty());
  // The first screen is already option 2's file prompt, with no menu before it, so Enter alone
  // takes the default and N then declines.
  const auto& prompt = result.snapshots.front();
  EXPECT_EQ(prompt.Text(8, 21, 31), "DEFAULT FILE = C:\\PIC\\BLINK.OBJ");
  EXPECT_NE(Find(result, 7, 21, "C:\\PIC\\BLINK.OBJ LOADED WITH 5 BYTES"), nullptr);
  const std::string record = root->Read("C:\\PIC\\QDFILE.TXT");
  // The file and program lines stay, but the option is now 0.
  EXPECT_EQ(record, "C:\\PIC\\BLINK.OBJ\r\nQDMAIN02\r\n0\r\n");
}

}  // namespace

namespace {

// The whole snapshot in the screen-log layout, for a golden file.
std::string Layout(const qdtest::Snapshot& snapshot) {
  std::string text = "@@ screen " + snapshot.program + " rows=" + std::to_string(snapshot.rows) + "\n";
  for (const auto& row : snapshot.text) text += row + "\n";
  text += "@@ colours\n";
  for (const auto& row : snapshot.colours) text += row + "\n";
  return text;
}

// With progress snapshots asked for, the screen shows the work moving: the
// answer and the sending line at once, then SENDING and a count that grows,
// all before the job's end; the row is clear again at the end.
TEST(ProgramScenario, TheProgressLineMovesWhileTheChipIsProgrammed) {
  auto root = qdtest::RootWithReadBack();
  std::string obj;
  // The mask keeps the 14 bits of a program word: k = 50 gives 0x40DB, stored as 0x00DB. The
  // factor 0x0123 is odd, so all 400 words differ and a word sent to a wrong place would show as
  // an error.
  for (int k = 0; k < 400; ++k) obj += Obj({(k * 0x0123 + 0x0805) & 0x3FFF});
  root->Write("C:\\PIC\\BIG.OBJ", obj);
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.root = root->Root();
  options.keys = "2big\nY Q";
  options.env["QD_SCREEN_LOG_PROGRESS"] = "1";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;

  std::vector<const qdtest::Snapshot*> sending;
  const qdtest::Snapshot* finished = nullptr;
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Text(16, 3, 7) == "SENDING") {
      // Fails if a progress screen comes after the finished one.
      EXPECT_EQ(finished, nullptr);
      // Twenty cells cut the file name short, after the O of .OBJ.
      EXPECT_EQ(snapshot.Text(15, 18, 20), "SENDING C:\\PIC\\BIG.O");
      sending.push_back(&snapshot);
    }
    if (snapshot.Text(21, 24, 27) == "ANY KEY PRESS RESTORES MENU") finished = &snapshot;
  }
  // This also keeps the index of the middle snapshot at the end within the list.
  ASSERT_GE(sending.size(), 5u);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->Text(16, 17, 47), " 0 VERIFYING ERRORS FOUND OUT OF 404 BYTES SENT");
  // Starting below zero lets the first screen show a count of 0.
  int last = -1;
  for (const qdtest::Snapshot* snapshot : sending) {
    std::smatch match;
    // The match points into this string, so it needs a name and must live until the count is read.
    const std::string row = snapshot->Row(16);
    ASSERT_TRUE(std::regex_search(row, match, std::regex(R"(^  SENDING +(\d+) OF 404  )"))) << row;
    const int count = std::stoi(match[1]);
    // Strictly greater: two progress screens with the same count fail too.
    EXPECT_GT(count, last);
    last = count;
  }
  // The look of the line, on the page it stands on.
  qdtest::ExpectGolden("screens/progress_sending.txt", Layout(*sending[sending.size() / 2]));
}

}  // namespace
