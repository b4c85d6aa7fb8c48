// Printing on the text grid: cells, glyph pixels, wrapping and scrolling.
#include <gtest/gtest.h>

#include <string>

#include "common/screen/screen.h"

namespace {

using qd::Screen;

// The cell's pixels as lit (colour) / unlit (background) against its glyph.
::testing::AssertionResult CellShowsGlyph(const Screen& screen, int row, int column,
                                          std::uint8_t ch, int colour) {
  const int height = screen.CellHeight();
  const std::uint8_t* glyph = screen.Glyph(ch);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The top bit of a glyph byte is the leftmost pixel: x = 0 tests 0x80 and x = 7 tests 0x01.
      const bool lit = (glyph[y] & (0x80 >> x)) != 0;
      const int want = lit ? colour : Screen::kBackground;
      // Cells count from 1 and pixels from 0. Cell (3,10) starts at x = 72, and at y = 28 with
      // 14-line cells or y = 16 with 8-line cells.
      const int got = screen.Pixel((column - 1) * 8 + x, (row - 1) * height + y);
      if (got != want) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " of cell " << row
                                             << "," << column << " is " << got << ", want " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ScreenPrint, PlacesCharactersColoursAndGlyphPixels) {
  for (const int rows : {25, 43}) {
    Screen screen(rows);
    screen.SetColour(14);
    screen.Locate(3, 10);
    screen.Print("Ab", false);
    // A new colour applies only to what is printed next: the cells of "Ab" must keep 14 while the
    // corner gets 11.
    screen.SetColour(11);
    screen.Print("\xC9", false);  // a box corner, a byte above 127
    EXPECT_EQ(screen.CellAt(3, 10).ch, 'A');
    EXPECT_EQ(screen.CellAt(3, 10).colour, 14);
    EXPECT_EQ(screen.CellAt(3, 12).ch, 0xC9);
    EXPECT_EQ(screen.CellAt(3, 12).colour, 11);
    EXPECT_TRUE(CellShowsGlyph(screen, 3, 10, 'A', 14)) << rows;
    EXPECT_TRUE(CellShowsGlyph(screen, 3, 11, 'b', 14)) << rows;
    EXPECT_TRUE(CellShowsGlyph(screen, 3, 12, 0xC9, 11)) << rows;
    EXPECT_EQ(screen.CursorRow(), 3);
    EXPECT_EQ(screen.CursorColumn(), 13);
    // The row's text is padded with spaces to the full 80 columns: 9 + 3 + 68.
    EXPECT_EQ(screen.RowText(3), std::string(9, ' ') + "Ab\xC9" + std::string(68, ' '));
  }
}

TEST(ScreenPrint, OverprintSetsUnlitGlyphPixelsToBackground) {
  Screen screen;
  // Paints exactly cell (1,1) of the 25-row grid, 8 by 14 pixels, so any pixel the glyph leaves
  // unlit would show colour 4 if printing drew only the lit ones.
  screen.FilledBox(0, 0, 7, 13, 4);
  screen.SetColour(15);
  screen.Print("i", false);
  EXPECT_TRUE(CellShowsGlyph(screen, 1, 1, 'i', 15));
}

TEST(ScreenPrint, LineEndGoesToColumnOneOfNextRow) {
  Screen screen;
  screen.Locate(5, 40);
  screen.Print("xy");
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.CursorColumn(), 1);
  // An empty string still ends its line, even with the cursor already at column 1: row 6 becomes
  // row 7.
  screen.Print("");
  EXPECT_EQ(screen.CursorRow(), 7);
}

TEST(ScreenPrint, WrapsAtColumn80) {
  Screen screen;
  screen.Locate(2, 79);
  screen.Print("abc", false);
  EXPECT_EQ(screen.CellAt(2, 79).ch, 'a');
  EXPECT_EQ(screen.CellAt(2, 80).ch, 'b');
  EXPECT_EQ(screen.CellAt(3, 1).ch, 'c');
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorColumn(), 2);
}

// Text that ends exactly at column 80 leaves the cursor on the next row; a
// line end right after does not add an empty row.
TEST(ScreenPrint, TextEndingAtColumn80LeavesCursorOnNextRow) {
  for (const bool end_line : {false, true}) {
    Screen screen;
    screen.Locate(4, 71);
    screen.Print("0123456789", end_line);
    EXPECT_EQ(screen.CellAt(4, 80).ch, '9');
    // Ten characters from column 71 end at column 80, and both cases must give row 5. The line end
    // cannot be skipped just because the cursor is at column 1, since an empty Print there has to
    // move down; what counts is that the text itself has just wrapped.
    EXPECT_EQ(screen.CursorRow(), 5) << end_line;
    EXPECT_EQ(screen.CursorColumn(), 1) << end_line;
    screen.Print("z", false);
    EXPECT_EQ(screen.CellAt(5, 1).ch, 'z');
  }
}

TEST(ScreenPrint, ScrollsAtBottomRowInBothGrids) {
  for (const int rows : {25, 43}) {
    Screen screen(rows);
    const int height = screen.CellHeight();
    screen.SetColour(12);
    // Row 2 is used so that a scroll of one row brings the Q to row 1, where it can still be
    // checked; on row 1 it would be lost.
    screen.Locate(2, 1);
    screen.Print("Q", false);
    // Something below the text area of the 43-row grid must stay put.
    screen.SetPixel(639, 349, 9);
    screen.SetColour(10);
    screen.Locate(rows, 1);
    // The line end on the bottom row scrolls the grid: "last" moves up to row rows - 1 and the
    // cursor stays on the emptied bottom row.
    screen.Print("last");
    EXPECT_EQ(screen.CursorRow(), rows) << rows;
    EXPECT_EQ(screen.CursorColumn(), 1) << rows;
    EXPECT_EQ(screen.CellAt(1, 1).ch, 'Q') << rows;
    EXPECT_EQ(screen.CellAt(1, 1).colour, 12) << rows;
    // A cell with nothing printed in it holds character 0, though RowText shows it as a space.
    EXPECT_EQ(screen.CellAt(2, 1).ch, 0) << rows;
    EXPECT_EQ(screen.CellAt(rows - 1, 1).ch, 'l') << rows;
    EXPECT_EQ(screen.RowText(rows), std::string(80, ' ')) << rows;
    EXPECT_TRUE(CellShowsGlyph(screen, 1, 1, 'Q', 12)) << rows;
    EXPECT_TRUE(CellShowsGlyph(screen, rows - 1, 4, 't', 10)) << rows;
    // The records and the pixels are checked separately. Forty pixels cover the four cells where
    // "last" stood and one more.
    for (int y = (rows - 1) * height; y < rows * height; ++y) {
      for (int x = 0; x < 40; ++x) ASSERT_EQ(screen.Pixel(x, y), 0) << rows << " " << x << "," << y;
    }
    EXPECT_EQ(screen.Pixel(639, 349), rows == 43 ? 9 : 0) << rows;
  }
}

TEST(ScreenPrint, WrapOnBottomRowScrolls) {
  Screen screen;
  screen.Locate(25, 80);
  screen.Print("ab", false);
  // The "a" was printed on row 25 and the wrap scrolled it up to row 24, keeping its column, to
  // make room for "b".
  EXPECT_EQ(screen.CellAt(24, 80).ch, 'a');
  EXPECT_EQ(screen.CellAt(25, 1).ch, 'b');
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 2);
}

TEST(ScreenLayout, GridGeometry) {
  Screen screen(43);
  EXPECT_EQ(screen.Rows(), 43);
  EXPECT_EQ(screen.CellHeight(), 8);
  screen.Locate(43, 79);
  screen.Print("W", false);
  // Row 43 is pixel lines 336-343; the last six lines are below the grid.
  const std::uint8_t* glyph = screen.Glyph('W');
  // A pixel line takes 80 bytes, so column 79 is byte 78 of its line. The bytes match the glyph
  // only because the default colour is odd and so shows in the first plane.
  for (int y = 0; y < 8; ++y) EXPECT_EQ(screen.ReadPlane0(80L * (336 + y) + 78), glyph[y]) << y;
  for (int y = 344; y < 350; ++y) EXPECT_EQ(screen.ReadPlane0(80L * y + 78), 0) << y;

  screen.SetRows(25);
  EXPECT_EQ(screen.CellHeight(), 14);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CellAt(43, 79).ch, 0);  // past the grid now
  EXPECT_EQ(screen.Pixel(627, 340), 0);    // cleared
}

TEST(ScreenLayout, LocateClampsIntoTheGrid) {
  Screen screen;
  screen.Locate(0, 0);
  EXPECT_EQ(screen.CursorRow(), 1);
  EXPECT_EQ(screen.CursorColumn(), 1);
  // Row and column are clamped separately, each to its own nearest limit.
  screen.Locate(99, 81);
  EXPECT_EQ(screen.CursorRow(), 25);
  EXPECT_EQ(screen.CursorColumn(), 80);
}

TEST(ScreenRecords, FilledBoxCoveringACellClearsItsRecordOtherDrawingDoesNot) {
  Screen screen;
  screen.Locate(2, 2);
  screen.Print("abc", false);
  // Cell (2,2) spans x 8-15, y 14-27; this box covers it and only part of (2,3).
  screen.FilledBox(8, 14, 20, 27, 0);
  EXPECT_EQ(screen.CellAt(2, 2).ch, 0);
  EXPECT_EQ(screen.CellAt(2, 2).colour, 0);
  EXPECT_EQ(screen.CellAt(2, 3).ch, 'b');
  EXPECT_EQ(screen.CellAt(2, 4).ch, 'c');
  // The line crosses the cell of the "c", the box outlines it exactly (x 24-31, y 14-27) and the
  // fill paints inside it. The record must outlast all three, even where the glyph's pixels are
  // gone.
  screen.Line(0, 20, 639, 20, 7);
  screen.Box(24, 14, 31, 27, 7);
  screen.FloodFill(26, 16, 3, 7);
  EXPECT_EQ(screen.CellAt(2, 4).ch, 'c');
  screen.Clear();
  EXPECT_EQ(screen.RowText(2), std::string(80, ' '));
  EXPECT_EQ(screen.CursorRow(), 1);
}

TEST(ScreenRecords, RevisionMovesOnEveryChange) {
  Screen screen;
  // Compares only for a difference, so a call may move the revision by more than one step.
  auto changes = [&](auto&& action) {
    const auto before = screen.Revision();
    action();
    return screen.Revision() != before;
  };
  EXPECT_TRUE(changes([&] { screen.Print("x", false); }));
  // Moving the cursor counts as a change although no pixel or cell differs.
  EXPECT_TRUE(changes([&] { screen.Locate(5, 5); }));
  EXPECT_TRUE(changes([&] { screen.SetPixel(1, 1, 3); }));
  EXPECT_TRUE(changes([&] { screen.Line(0, 0, 9, 9, 3); }));
  EXPECT_TRUE(changes([&] { screen.FilledBox(0, 0, 9, 9, 3); }));
  EXPECT_TRUE(changes([&] { screen.FloodFill(100, 100, 2, 7); }));
  // The fill before this left the whole screen in colour 2, so the block puts back the same
  // colours. The revision must move all the same: it follows the drawing call, not a comparison of
  // pixels.
  EXPECT_TRUE(changes([&] { screen.RestoreBlock(screen.SaveBlock(0, 0, 3, 3), 50, 50); }));
  EXPECT_TRUE(changes([&] { screen.Clear(); }));
}

}  // namespace
