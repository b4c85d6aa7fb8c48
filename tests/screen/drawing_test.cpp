// Pixel drawing: lines, boxes, fills, blocks and the first colour plane.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "common/screen/page.h"
#include "common/screen/screen.h"

namespace {

using qd::Screen;

int CountColour(const Screen& screen, int colour) {
  int count = 0;
  for (const std::uint8_t pixel : screen.Pixels()) count += pixel == colour ? 1 : 0;
  return count;
}

TEST(ScreenLine, InclusiveEndsInEveryDirection) {
  struct Case {
    int x1, y1, x2, y2, pixels;
  };
  const Case cases[] = {
      {10, 10, 20, 10, 11},  // horizontal
      {20, 30, 20, 10, 21},  // vertical, drawn upwards
      {0, 0, 9, 9, 10},      // diagonal
      {30, 5, 0, 20, 31},    // shallow, right to left
      {5, 5, 5, 5, 1},       // a single point
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.Line(c.x1, c.y1, c.x2, c.y2, 13);
    EXPECT_EQ(screen.Pixel(c.x1, c.y1), 13) << c.x1 << "," << c.y1;
    EXPECT_EQ(screen.Pixel(c.x2, c.y2), 13) << c.x2 << "," << c.y2;
    EXPECT_EQ(CountColour(screen, 13), c.pixels) << c.x1 << "," << c.y1;
  }
}

TEST(ScreenLine, ClipsAtTheScreenEdge) {
  Screen screen;
  screen.Line(-10, 5, 700, 5, 2);
  EXPECT_EQ(CountColour(screen, 2), 640);
  EXPECT_EQ(screen.Pixel(-1, 5), 0);
}

TEST(ScreenBox, OutlineAndFilledCoverTheirCorners) {
  Screen screen;
  screen.Box(100, 50, 110, 60, 7);
  EXPECT_EQ(CountColour(screen, 7), 40);
  for (const auto& [x, y] :
       std::vector<std::pair<int, int>>{{100, 50}, {110, 50}, {100, 60}, {110, 60}}) {
    EXPECT_EQ(screen.Pixel(x, y), 7);
  }
  EXPECT_EQ(screen.Pixel(105, 55), 0);

  screen.FilledBox(210, 160, 200, 150, 4);  // corners in either order
  EXPECT_EQ(CountColour(screen, 4), 121);
  EXPECT_EQ(screen.Pixel(200, 150), 4);
  EXPECT_EQ(screen.Pixel(210, 160), 4);
  EXPECT_EQ(screen.Pixel(211, 160), 0);
}

TEST(ScreenFill, StaysInsideAGapFreeFrame) {
  Screen screen;
  screen.FilledBox(0, 0, 639, 349, 2);  // the outside is not the background
  screen.Box(50, 40, 90, 80, 7);
  screen.SetPixel(70, 60, 9);  // an odd pixel inside is filled over
  screen.FloodFill(60, 50, 14, 7);
  EXPECT_EQ(CountColour(screen, 14), 39 * 39);
  EXPECT_EQ(CountColour(screen, 7), 160);
  EXPECT_EQ(screen.Pixel(49, 60), 2);
  EXPECT_EQ(screen.Pixel(91, 60), 2);
}

TEST(ScreenFill, DoesNotSlipThroughTheCornersOfADiagonalEdge) {
  Screen screen;
  screen.Line(100, 100, 200, 100, 7);
  screen.Line(100, 100, 150, 20, 7);
  screen.Line(200, 100, 150, 20, 7);
  screen.FloodFill(150, 90, 12, 7);
  EXPECT_EQ(screen.Pixel(150, 50), 12);
  EXPECT_EQ(screen.Pixel(0, 0), 0);
  EXPECT_EQ(screen.Pixel(150, 10), 0);
  EXPECT_EQ(screen.Pixel(110, 50), 0);
}

TEST(ScreenFill, FillsTheBandBetweenTheProgramFrames) {
  Screen screen;
  screen.Box(2, 2, 637, 347, 7);
  screen.Box(5, 5, 634, 344, 7);
  screen.FloodFill(3, 3, 7, 7);
  for (int x = 2; x <= 637; ++x) {
    for (const int y : {2, 3, 4, 5, 344, 345, 346, 347})
      ASSERT_EQ(screen.Pixel(x, y), 7) << x << "," << y;
  }
  for (int y = 2; y <= 347; ++y) {
    for (const int x : {2, 3, 4, 5, 634, 635, 636, 637})
      ASSERT_EQ(screen.Pixel(x, y), 7) << x << "," << y;
  }
  EXPECT_EQ(screen.Pixel(6, 6), 0);
  EXPECT_EQ(screen.Pixel(320, 175), 0);
  EXPECT_EQ(screen.Pixel(1, 1), 0);
  EXPECT_EQ(screen.Pixel(638, 348), 0);
}

TEST(ScreenFill, ReachesTheScreenEdgeAndTurnsCorners) {
  Screen screen;
  // A wall with one gap at the bottom: the fill goes round through it.
  screen.Line(300, 0, 300, 340, 5);
  screen.FloodFill(10, 10, 6, 5);
  EXPECT_EQ(CountColour(screen, 6), 640 * 350 - 341);
  EXPECT_EQ(screen.Pixel(639, 0), 6);
  EXPECT_EQ(screen.Pixel(0, 349), 6);
}

// Each fill keeps its own record of where it has been: a region left alone
// while hundreds of fills go elsewhere is filled whole when its turn comes
// again, and so is one filled with the colour it holds already.
TEST(ScreenFill, ARegionFilledAgainAfterManyOtherFillsFillsWhole) {
  Screen screen;
  screen.Box(10, 10, 30, 20, 7);    // 19 x 9 inside
  screen.Box(100, 10, 120, 20, 7);  // the same
  for (int others = 250; others <= 260; ++others) {
    screen.FloodFill(20, 15, 1, 7);
    for (int n = 0; n < others; ++n) screen.FloodFill(110, 15, 2 + (n / 2) % 2, 7);
    ASSERT_EQ(CountColour(screen, 2 + ((others - 1) / 2) % 2), 19 * 9) << others;
    screen.FloodFill(20, 15, 4, 7);
    ASSERT_EQ(CountColour(screen, 4), 19 * 9) << others;
  }
}

TEST(ScreenFill, StartingOnTheBorderColourFillsNothing) {
  Screen screen;
  screen.Box(10, 10, 20, 20, 7);
  screen.FloodFill(10, 15, 3, 7);
  EXPECT_EQ(CountColour(screen, 3), 0);
  screen.FloodFill(-1, 15, 3, 7);
  EXPECT_EQ(CountColour(screen, 3), 0);
}

// The frame is its two outlines and the fill from (3,3) between them,
// whatever the band held before: nothing, text in colours, or grey pixels
// the fill must go round or cannot pass.
TEST(ScreenFrame, IsItsOutlinesAndTheFillBetweenThem) {
  const std::function<void(Screen&)> pictures[] = {
      [](Screen&) {},
      [](Screen& s) {
        s.SetColour(14);
        s.Print("TEXT ON THE TOP ROW", false);
        s.Locate(25, 1);
        s.Print("AND ON THE BOTTOM ROW", false);
      },
      [](Screen& s) {
        s.SetColour(7);
        s.Print("GREY TEXT ACROSS THE BAND", false);
      },
      [](Screen& s) {
        s.Line(100, 3, 100, 4, 7);
        s.Line(3, 200, 4, 200, 7);
        s.SetPixel(636, 346, 7);
        s.SetPixel(300, 345, 12);
      },
      [](Screen& s) {  // two walls cut the band in pieces the fill cannot all reach
        s.Line(100, 0, 100, 349, 7);
        s.Line(200, 0, 200, 349, 7);
      },
  };
  for (std::size_t n = 0; n < std::size(pictures); ++n) {
    Screen framed, filled;
    pictures[n](framed);
    pictures[n](filled);
    qd::DrawFrame(framed);
    filled.Box(2, 2, 637, 347, 7);
    filled.Box(5, 5, 634, 344, 7);
    filled.FloodFill(3, 3, 7, 7);
    EXPECT_EQ(framed.Pixels(), filled.Pixels()) << "picture " << n;
    for (int row = 1; row <= framed.Rows(); ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        ASSERT_EQ(framed.CellAt(row, column).ch, filled.CellAt(row, column).ch) << n;
        ASSERT_EQ(framed.CellAt(row, column).colour, filled.CellAt(row, column).colour) << n;
      }
    }
  }
}

TEST(ScreenBlock, SaveAndRestoreRoundTrip) {
  Screen screen;
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 8; ++y) screen.SetPixel(40 + x, 30 + y, (x + y) % 16);
  }
  const qd::PixelBlock block = screen.SaveBlock(40, 30, 55, 37);
  EXPECT_EQ(block.pixels.size(), 16u * 8u);
  screen.RestoreBlock(block, 200, 100);
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 8; ++y)
      ASSERT_EQ(screen.Pixel(200 + x, 100 + y), (x + y) % 16) << x << "," << y;
  }
  EXPECT_EQ(screen.Pixel(216, 100), 0);
  EXPECT_EQ(screen.Pixel(200, 108), 0);

  // Restored partly off the screen: the part on it lands, nothing else moves.
  screen.RestoreBlock(block, 630, 345);
  EXPECT_EQ(screen.Pixel(639, 349), (9 + 4) % 16);
}

TEST(ScreenBlock, PutBackByWholeCellsItCarriesTheTextOfTheCellsItCovers) {
  Screen screen(43);
  screen.SetColour(14);
  screen.Locate(3, 1);
  screen.Print("AB_CD", false);
  // Cells 1 to 4 of row 3 lie wholly inside (one pixel column of cell 5 too).
  const qd::PixelBlock block = screen.SaveBlock(0, 16, 32, 23);
  screen.RestoreBlock(block, 192, 0);
  EXPECT_EQ(screen.RowText(1).substr(24, 5), "AB_C ");
  EXPECT_EQ(screen.CellAt(1, 27).colour, 14);
  EXPECT_EQ(screen.Pixel(192 + 32, 0), screen.Pixel(32, 16));

  // Put back off the cell grid, the picture lands and the text stays.
  screen.RestoreBlock(block, 3, 100);
  EXPECT_EQ(screen.CellAt(13, 1).ch, 0);
}

TEST(ScreenPlane, ReadsBitZeroLeftmostPixelInTheTopBit) {
  Screen screen;
  screen.SetPixel(8, 0, 15);   // offset 1, top bit
  screen.SetPixel(15, 0, 3);   // offset 1, bottom bit
  screen.SetPixel(12, 0, 14);  // even colour: not in the first plane
  screen.SetPixel(0, 2, 1);    // offset 160, top bit
  EXPECT_EQ(screen.ReadPlane0(1), 0x81);
  EXPECT_EQ(screen.ReadPlane0(0), 0x00);
  EXPECT_EQ(screen.ReadPlane0(160), 0x80);
  screen.SetPixel(639, 349, 15);
  EXPECT_EQ(screen.ReadPlane0(80L * 350 - 1), 0x01);
  EXPECT_EQ(screen.ReadPlane0(80L * 350), 0x00);
  EXPECT_EQ(screen.ReadPlane0(-1), 0x00);
}

TEST(ScreenPlane, PrintedWhiteCharacterReadsBackAsItsGlyph) {
  Screen screen(43);
  screen.Locate(1, 1);
  screen.Print("K");
  const std::uint8_t* glyph = screen.Glyph('K');
  for (int y = 0; y < 8; ++y) EXPECT_EQ(screen.ReadPlane0(80L * y), glyph[y]) << y;
}

TEST(ScreenPalette, BackgroundShowsBlue) {
  const auto& palette = qd::DisplayPalette();
  EXPECT_EQ(palette[0], (std::array<std::uint8_t, 3>{0, 0, 170}));
  EXPECT_EQ(palette[1], palette[0]);
  EXPECT_EQ(palette[15], (std::array<std::uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(palette[6], (std::array<std::uint8_t, 3>{170, 85, 0}));
}

}  // namespace
