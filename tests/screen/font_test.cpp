// The fonts: the file-name characters must read back unambiguously from the
// first colour plane, and the shapes the programs draw frames with must meet.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/screen/screen.h"

namespace {

using qd::Screen;

constexpr std::string_view kFileNameCharacters = ".0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The glyph's rows as bytes of a string, which compare and print easily.
std::string GlyphRows(const Screen& screen, std::uint8_t ch) {
  const std::uint8_t* glyph = screen.Glyph(ch);
  return std::string(reinterpret_cast<const char*>(glyph),
                     static_cast<std::size_t>(screen.CellHeight()));
}

TEST(ScreenFont, FileNameCharactersAreVisibleDistinctAndNeverFullRows) {
  for (const int rows : {43, 25}) {
    const Screen screen(rows);
    std::set<std::string> seen;
    for (const char c : kFileNameCharacters) {
      const auto glyph = GlyphRows(screen, static_cast<std::uint8_t>(c));
      bool visible = false;
      for (const char row_char : glyph) {
        const auto row = static_cast<std::uint8_t>(row_char);
        EXPECT_NE(row, 0xFF) << "'" << c << "' rows=" << rows;
        visible = visible || row_char != 0;
      }
      EXPECT_TRUE(visible) << "'" << c << "' rows=" << rows;
      EXPECT_TRUE(seen.insert(glyph).second) << "'" << c << "' repeats a glyph, rows=" << rows;
    }
  }
}

TEST(ScreenFont, PrintableAndProgramCharactersAllHaveGlyphs) {
  std::vector<int> codes;
  for (int code = 33; code <= 126; ++code) codes.push_back(code);
  for (const int code : {16, 17, 24, 25, 26, 27, 30, 31, 250, 254}) codes.push_back(code);
  // A few signs and accented letters that text files may bring along.
  for (const int code : {1, 127, 128, 130, 142, 164, 225, 241, 248}) codes.push_back(code);
  for (int code = 176; code <= 223; ++code) codes.push_back(code);
  for (const int rows : {43, 25}) {
    const Screen screen(rows);
    for (const int code : codes) {
      const auto glyph = GlyphRows(screen, static_cast<std::uint8_t>(code));
      bool visible = false;
      for (const char row_char : glyph) visible = visible || row_char != 0;
      EXPECT_TRUE(visible) << "code " << code << " rows=" << rows;
    }
    EXPECT_NE(GlyphRows(screen, 130), GlyphRows(screen, 'e'));
    EXPECT_NE(GlyphRows(screen, 142), GlyphRows(screen, 'A'));
    const auto blank = GlyphRows(screen, ' ');
    EXPECT_EQ(blank, std::string(blank.size(), '\0'));
  }
}

// A row of double-frame characters must give unbroken lines: the title box is
// drawn with them, and the corners must meet the edges they join.
TEST(ScreenFont, DoubleFrameCharactersJoinUp) {
  for (const int rows : {43, 25}) {
    Screen screen(rows);
    const int h = screen.CellHeight();
    screen.Locate(1, 1);
    screen.Print("\xC9\xCD\xCD\xBB", false);
    screen.Locate(2, 1);
    screen.Print("\xBA  \xBA", false);
    screen.Locate(3, 1);
    screen.Print("\xC8\xCD\xCD\xBC", false);
    // The outer line of the frame: row (h/2 - 2) of the first cell row from
    // the corner's upright across to the far corner, and the upright column
    // 2 from there down through the middle cell into the bottom corner.
    const int top_line = h / 2 - 2;
    for (int x = 2; x <= 3 * 8 + 4; ++x)
      EXPECT_EQ(screen.Pixel(x, top_line), 15) << rows << " x=" << x;
    for (int y = top_line; y <= 2 * h + h / 2; ++y)
      EXPECT_EQ(screen.Pixel(2, y), 15) << rows << " y=" << y;
    // The inner line is broken nowhere either.
    const int inner_line = h / 2;
    for (int x = 4; x <= 3 * 8 + 2; ++x)
      EXPECT_EQ(screen.Pixel(x, inner_line), 15) << rows << " x=" << x;
    // Nothing pokes out of the corner's outer side.
    EXPECT_EQ(screen.Pixel(0, top_line), 0);
    EXPECT_EQ(screen.Pixel(2, 0), 0);
  }
}

TEST(ScreenFont, SingleLinesCrossAndMeetEdges) {
  for (const int rows : {43, 25}) {
    const Screen screen(rows);
    const auto cross = GlyphRows(screen, 197);
    const std::size_t mid = static_cast<std::size_t>(screen.CellHeight() / 2 - 1);
    EXPECT_EQ(static_cast<std::uint8_t>(cross[mid]), 0xFF);
    EXPECT_EQ(cross.front(), 0x10);
    EXPECT_EQ(cross.back(), 0x10);
    const auto full = GlyphRows(screen, 219);
    EXPECT_EQ(full, std::string(full.size(), '\xFF'));
  }
}

}  // namespace
