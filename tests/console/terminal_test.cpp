#include <gtest/gtest.h>

#include <string>

#include "common/console/terminal_parts.h"
#include "common/screen/screen.h"
// Last: curses defines many short macros.
#include <ncurses.h>

namespace qd {
namespace {

using Kind = CellLook::Kind;

struct Sides {
  bool left, right, up, down;
};

void ExpectLine(const Screen& screen, int row, int column, Sides sides, int colour) {
  const CellLook look = LookOfCell(screen, row, column);
  SCOPED_TRACE("cell " + std::to_string(row) + "," + std::to_string(column));
  ASSERT_EQ(look.kind, Kind::kLine);
  EXPECT_EQ(look.left, sides.left);
  EXPECT_EQ(look.right, sides.right);
  EXPECT_EQ(look.up, sides.up);
  EXPECT_EQ(look.down, sides.down);
  EXPECT_EQ(look.colour, colour);
}

TEST(TerminalLook, FrameBandShowsAsLinesAndCorners) {
  Screen screen;
  // The programs' grey frame: two outlines and the band between them filled.
  screen.Box(2, 2, 637, 347, 7);
  screen.Box(5, 5, 634, 344, 7);
  screen.FloodFill(3, 3, 7, 7);
  ExpectLine(screen, 1, 1, {false, true, false, true}, 7);
  ExpectLine(screen, 1, 40, {true, true, false, false}, 7);
  ExpectLine(screen, 1, 80, {true, false, false, true}, 7);
  ExpectLine(screen, 12, 1, {false, false, true, true}, 7);
  ExpectLine(screen, 25, 1, {false, true, true, false}, 7);
  ExpectLine(screen, 25, 80, {true, false, true, false}, 7);
  EXPECT_EQ(LookOfCell(screen, 12, 40).kind, Kind::kBlank);
}

TEST(TerminalLook, ThinBoxOnFortyThreeRows) {
  Screen screen(43);
  screen.Box(100, 100, 200, 200, 15);  // cell 13,13 holds the corner (x 96-103, y 96-103)
  ExpectLine(screen, 13, 13, {false, true, false, true}, 15);
  ExpectLine(screen, 13, 20, {true, true, false, false}, 15);
  ExpectLine(screen, 20, 13, {false, false, true, true}, 15);
}

TEST(TerminalLook, FilledCellsAndHighlightedCharacters) {
  Screen screen;
  screen.FilledBox(0, 0, 639, 349, 0);
  screen.FilledBox(80, 28, 95, 41, 4);  // exactly cells 3,11 and 3,12
  EXPECT_EQ(LookOfCell(screen, 3, 11).kind, Kind::kFill);
  EXPECT_EQ(LookOfCell(screen, 3, 12).colour, 4);

  screen.Locate(5, 1);
  screen.SetColour(14);
  screen.Print("AB", false);
  CellLook plain = LookOfCell(screen, 5, 1);
  EXPECT_EQ(plain.kind, Kind::kCharacter);
  EXPECT_EQ(plain.ch, 'A');
  EXPECT_EQ(plain.colour, 14);
  EXPECT_FALSE(plain.reverse);

  // Inverting the cell's pixels, as a highlight bar does, shows it reversed.
  for (int y = 56; y < 70; ++y) {
    for (int x = 8; x < 16; ++x) screen.SetPixel(x, y, screen.Pixel(x, y) == 0 ? 11 : 0);
  }
  const CellLook highlighted = LookOfCell(screen, 5, 2);
  EXPECT_EQ(highlighted.kind, Kind::kCharacter);
  EXPECT_EQ(highlighted.ch, 'B');
  EXPECT_TRUE(highlighted.reverse);
  EXPECT_EQ(highlighted.colour, 11);
}

TEST(TerminalKeys, CursesCodesBecomeOurKeys) {
  const struct {
    int code;
    std::string key;
  } cases[] = {
      {KEY_UP, std::string("\0H", 2)},
      {KEY_DOWN, std::string("\0P", 2)},
      {KEY_LEFT, std::string("\0K", 2)},
      {KEY_RIGHT, std::string("\0M", 2)},
      {KEY_HOME, std::string("\0G", 2)},
      {KEY_END, std::string("\0O", 2)},
      {KEY_PPAGE, std::string("\0I", 2)},
      {KEY_NPAGE, std::string("\0Q", 2)},
      {KEY_F(1), std::string("\0;", 2)},
      {KEY_F(10), std::string("\0D", 2)},
      {KEY_ENTER, "\r"},
      {10, "\r"},
      {13, "\r"},
      {KEY_BACKSPACE, "\b"},
      {127, "\b"},
      {8, "\b"},
      {27, "\x1b"},
      {'q', "q"},
      {KEY_RESIZE, ""},
      {KEY_MOUSE, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyOfCursesCode(c.code), c.key) << c.code;
}

// Rows a short terminal shows: rows without text go, trailing ones first, then
// from the longest runs; when the text rows alone do not fit, a window over
// them, the hidden-rows line (0) and the last text row.
TEST(TerminalRows, ShortTerminalsLeaveOutEmptyRowsThenPage) {
  auto rows = [](const std::string& pattern) {  // 'T' a row with text
    std::vector<bool> text;
    for (char c : pattern) text.push_back(c == 'T');
    return text;
  };
  const struct {
    std::string pattern;
    int height, scroll;
    std::vector<int> lines;
    int hidden_above, hidden_below;
  } cases[] = {
      {".TT.T", 5, 0, {1, 2, 3, 4, 5}, 0, 0},
      {".TT.T.", 5, 0, {1, 2, 3, 4, 5}, 0, 0},        // the bottom row first
      {".T..T.T", 5, 0, {1, 2, 3, 5, 7}, 0, 0},       // then the longest run, from its end
      {".T.T.T", 4, 0, {1, 2, 4, 6}, 0, 0},           // equal runs: the lowest first
      {"TTTTTT", 4, 0, {1, 2, 0, 6}, 0, 3},
      {"TTTTTT", 4, 2, {3, 4, 0, 6}, 2, 1},
      {"TT.TTTT", 4, 99, {5, 6, 0, 7}, 3, 0},         // scroll clamped to the end
  };
  for (const auto& c : cases) {
    const RowPlan plan = PlanRows(rows(c.pattern), c.height, c.scroll);
    SCOPED_TRACE(c.pattern + " on " + std::to_string(c.height));
    EXPECT_EQ(plan.lines, c.lines);
    EXPECT_EQ(plan.hidden_above, c.hidden_above);
    EXPECT_EQ(plan.hidden_below, c.hidden_below);
  }
}

}  // namespace
}  // namespace qd
