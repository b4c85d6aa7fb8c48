/*
 * Checks the two forms in which a screen is saved: a text snapshot, with code page 437 turned into
 * Unicode, and a PNG of the framebuffer. The text tests split a snapshot into lines and look them
 * up by index: a header, the character rows, a "@@ colours" line and as many colour rows. The PNG
 * test reads the file back with libpng and compares single pixels with the display palette.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/screen/screen.h"
#include "tests/console/scratch_dir.h"

namespace qd {
namespace {

// A final newline adds no empty line here, so callers that care about it must check the text
// itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Snapshot, FormatsRowsAndColours) {
  Screen screen;
  screen.SetColour(14);
  screen.Print("AB", false);
  screen.Locate(2, 1);
  screen.SetColour(7);
  screen.Print("\x10\xC9\xCD\xBB\x7F", true);
  screen.Locate(24, 79);
  screen.SetColour(10);
  screen.Print("z ", false);  // a printed blank is a character and keeps its colour
  screen.Locate(3, 4);

  const std::string snapshot = FormatSnapshot(screen, 7, "QDMAIN02");
  ASSERT_EQ(snapshot.back(), '\n');
  const auto lines = Lines(snapshot);
  // 1 header, 25 rows, 1 marker and 25 colour rows make 52. Screen row r is at index r and its
  // colours at 26 + r, so row 24 has its colours at 50.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "@@ screen 7 QDMAIN02 rows=25 cursor=3,4");
  EXPECT_EQ(lines[1], "AB" + std::string(78, ' '));
  EXPECT_EQ(lines[2], "\u25BA\u2554\u2550\u2557\u2302" + std::string(75, ' '));
  EXPECT_EQ(lines[3], std::string(80, ' '));
  EXPECT_EQ(lines[24], std::string(78, ' ') + "z ");
  EXPECT_EQ(lines[26], "@@ colours");
  // Each cell's colour is one hex digit, 14 as E and 10 as A; cells never printed show 0.
  EXPECT_EQ(lines[27], "EE" + std::string(78, '0'));
  EXPECT_EQ(lines[28], "77777" + std::string(75, '0'));
  EXPECT_EQ(lines[29], std::string(80, '0'));
  EXPECT_EQ(lines[50], std::string(78, '0') + "AA");
}

TEST(Snapshot, FortyThreeRowScreen) {
  Screen screen(43);
  const auto lines = Lines(FormatSnapshot(screen, 1, "QDDIR03"));
  ASSERT_EQ(lines.size(), 88u);
  EXPECT_EQ(lines[0], "@@ screen 1 QDDIR03 rows=43 cursor=1,1");
  EXPECT_EQ(lines[44], "@@ colours");
}

TEST(Cp437, GlyphsOfControlAndHighCodes) {
  EXPECT_EQ(Cp437ToUnicode(0), U'\0');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x10), U'\u25BA');
  EXPECT_EQ(Cp437ToUnicode(0x81), U'\u00FC');
  EXPECT_EQ(Cp437ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
  // The round trip holds only if no two of these codes share a character, so a duplicate in the
  // table fails here.
  for (int code = 1; code < 256; ++code) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code);
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not on the code page
}

TEST(ScreenPng, WritesAReadablePictureOfTheFramebuffer) {
  console_test::ScratchDir dir;
  Screen screen;
  screen.FilledBox(10, 20, 19, 29, 14);
  const std::string path = dir / "shot.png";
  ASSERT_TRUE(WriteScreenPng(screen, path));

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  EXPECT_EQ(png_get_image_width(png, info), 640u);
  EXPECT_EQ(png_get_image_height(png, info), 350u);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
  png_bytepp rows = png_get_rows(png, info);
  const auto& palette = DisplayPalette();
  auto pixel = [&](int x, int y) {
    // Three bytes a pixel, which holds because the colour type was checked as RGB and the read
    // applied no transforms.
    const png_bytep p = rows[y] + x * 3;
    return std::array<std::uint8_t, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(0, 0), palette[0]);
  EXPECT_EQ(pixel(15, 25), palette[14]);
  EXPECT_EQ(pixel(639, 349), palette[0]);
  // The rows belong to the info structure, so each pixel comparison has to come before this call.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
}

TEST(ScreenPng, UnwritablePathIsReported) {
  Screen screen;
  EXPECT_FALSE(WriteScreenPng(screen, "/nonexistent-folder/x/0001.png"));
}

}  // namespace
}  // namespace qd
