// The character bitmap table: captured from the screen font, loaded back, and
// used to read a name off the screen.
#include "common/glyphs/glyphs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/workfiles/workfiles.h"
#include "tests/support/test_services.h"

namespace {

class GlyphTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_ = qdtest::MakeTestServicesOnTempRoot("QDSET06");
    screen().SetRows(43);
    screen().SetColour(15);
  }
  qd::Screen& screen() { return test_->services->screen; }
  qd::Files& files() { return test_->services->files; }
  std::string Capture() {
    qd::CaptureGlyphTable(screen(), files(), test_->services->errors);
    return test_->root.Read(qd::kTableFile);
  }
  // Prints text on row 1 from a column, as the browser leaves an entry there.
  void ShowOnRowOne(int column, const std::string& text) {
    screen().Clear();
    screen().Locate(1, column);
    screen().Print(text, false);
  }

  std::unique_ptr<qdtest::TestServices> test_;
};

TEST_F(GlyphTableTest, CaptureWritesSortedEntriesOfEveryCharacter) {
  const std::string bytes = Capture();
  ASSERT_EQ(bytes.size(), 335u);
  EXPECT_EQ(bytes.substr(333), "\r\n");
  std::string characters;
  std::string previous;
  for (std::size_t start = 0; start < 333; start += 9) {
    const std::string entry = bytes.substr(start, 9);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NE(entry[i], '\0') << "entry at " << start;
    if (!previous.empty()) {
      EXPECT_LT(previous, entry) << "entry at " << start;
    }
    previous = entry;
    characters.push_back(entry[8]);
  }
  std::string expected(qd::kGlyphCharacters);
  std::sort(characters.begin(), characters.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(characters, expected);
  // The last character printed stays at the top left.
  EXPECT_EQ(screen().CellAt(1, 1).ch, 'Z');
}

TEST_F(GlyphTableTest, LoadingIgnoresTheLineEnd) {
  const std::string bytes = Capture();
  const qd::GlyphTable loaded = qd::LoadGlyphTable(files());
  ASSERT_EQ(loaded.size(), 37u);
  EXPECT_EQ(qd::ParseGlyphTable(bytes.substr(0, 333)), loaded);
  test_->root.Write(qd::kTableFile, bytes.substr(0, 333));
  EXPECT_EQ(qd::LoadGlyphTable(files()), loaded);
}

TEST_F(GlyphTableTest, RecognisesANameDrawnOnScreen) {
  Capture();
  const qd::GlyphTable table = qd::LoadGlyphTable(files());
  // A listing field: blanks between name and extension add nothing.
  ShowOnRowOne(25, "QDTEST1 .ASM");
  EXPECT_EQ(qd::RecogniseField(table, screen()), "QDTEST1.ASM");
  ShowOnRowOne(25, "Z9.0");
  EXPECT_EQ(qd::RecogniseField(table, screen()), "Z9.0");
  // Characters outside the set add nothing either.
  ShowOnRowOne(25, "A_B-C~D");
  EXPECT_EQ(qd::RecogniseField(table, screen()), "ABCD");
  // Only the 12 cells from column 25 are read.
  ShowOnRowOne(24, "XABCDEFGHIJKLY");
  EXPECT_EQ(qd::RecogniseField(table, screen()), "ABCDEFGHIJKL");
  EXPECT_EQ(qd::FindGlyph(table, std::string(8, '\x01')), 0);
}

TEST_F(GlyphTableTest, MissingOrEmptyTableRecognisesNothing) {
  EXPECT_TRUE(qd::LoadGlyphTable(files()).empty());
  EXPECT_FALSE(test_->root.Exists(qd::kTableFile));  // not created by looking
  test_->root.Write(qd::kTableFile, "");
  EXPECT_TRUE(qd::LoadGlyphTable(files()).empty());
  ShowOnRowOne(25, "QDTEST1 .ASM");
  EXPECT_EQ(qd::RecogniseField({}, screen()), "");
}

TEST(GlyphSearch, FindsEveryEntryOfAFixtureAndNothingBetween) {
  // Keys are 8 bytes; entries add their character.
  const qd::GlyphTable table = {std::string(8, '\x02') + "A", std::string(8, '\x05') + "B",
                                     std::string(8, '\x80') + "C", std::string(8, '\xFF') + "D"};
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(qd::FindGlyph(table, table[static_cast<std::size_t>(n - 1)].substr(0, 8)), n);
  }
  // Above 7Fh the bytes compare as unsigned.
  for (const char between : {'\x01', '\x03', '\x7F', '\x81'}) {
    EXPECT_EQ(qd::FindGlyph(table, std::string(8, between)), 0) << int(between);
  }
  EXPECT_EQ(qd::FindGlyph({}, std::string(8, '\x02')), 0);
  // A short tail is not an entry.
  EXPECT_EQ(qd::ParseGlyphTable(table[0] + table[1] + "xyz").size(), 2u);
}

}  // namespace
