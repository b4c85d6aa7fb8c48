// What a text cell looks like, from its character and its pixels.
#include <algorithm>
#include <array>

#include "common/console/terminal_parts.h"
#include "common/screen/screen.h"

namespace qd {

namespace {

constexpr int kCellWidth = 8;

bool IsBackground(int colour) {
  const auto& palette = DisplayPalette();
  return palette[static_cast<std::size_t>(colour & 15)] == palette[Screen::kBackground];
}

int Dominant(const std::array<int, 16>& counts) {
  int best = 0;
  for (int colour = 1; colour < 16; ++colour) {
    if (counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(best)]) {
      best = colour;
    }
  }
  return best;
}

}  // namespace

CellLook LookOfCell(const Screen& screen, int row, int column) {
  const int height = screen.CellHeight();
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * height;
  const Screen::Cell& cell = screen.CellAt(row, column);
  CellLook look;

  auto lit = [&](int x, int y) { return !IsBackground(screen.Pixel(x0 + x, y0 + y)); };

  if (cell.ch != 0 && cell.ch != ' ') {
    // A character on a cell whose paper is mostly coloured is a highlight:
    // shown in reverse video in the paper's colour.
    const std::uint8_t* glyph = screen.Glyph(cell.ch);
    int paper = 0, paper_lit = 0;
    std::array<int, 16> counts{};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        if (glyph != nullptr && (glyph[y] & (0x80 >> x)) != 0) continue;
        ++paper;
        if (lit(x, y)) {
          ++paper_lit;
          ++counts[static_cast<std::size_t>(screen.Pixel(x0 + x, y0 + y) & 15)];
        }
      }
    }
    look.kind = CellLook::Kind::kCharacter;
    look.ch = cell.ch;
    look.colour = cell.colour;
    if (paper > 0 && paper_lit * 2 > paper) {
      look.reverse = true;
      look.colour = static_cast<std::uint8_t>(Dominant(counts));
    }
    return look;
  }

  int total_lit = 0;
  std::array<int, 16> counts{};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      if (lit(x, y)) {
        ++total_lit;
        ++counts[static_cast<std::size_t>(screen.Pixel(x0 + x, y0 + y) & 15)];
      }
    }
  }
  if (total_lit == 0) return look;
  look.colour = static_cast<std::uint8_t>(Dominant(counts));
  if (total_lit * 2 > kCellWidth * height) {
    look.kind = CellLook::Kind::kFill;
    return look;
  }

  // Lines: a run of lit pixels at least half the cell long. A thick band
  // makes short runs across it too (every column of a horizontal band, every
  // row of a vertical one); those are its thickness, not a crossing line.
  look.kind = CellLook::Kind::kLine;
  int horizontal_rows = 0;
  bool left = false, right = false;
  for (int y = 0; y < height; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < kCellWidth; ++x) {
      run = lit(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest * 2 < kCellWidth) continue;
    ++horizontal_rows;
    left = left || lit(0, y);
    right = right || lit(kCellWidth - 1, y);
  }
  int vertical_columns = 0;
  bool up = false, down = false;
  for (int x = 0; x < kCellWidth; ++x) {
    int run = 0, longest = 0;
    for (int y = 0; y < height; ++y) {
      run = lit(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest * 2 < height) continue;
    ++vertical_columns;
    up = up || lit(x, 0);
    down = down || lit(x, height - 1);
  }
  if (horizontal_rows > 0 && horizontal_rows < height) {
    look.left = left;
    look.right = right;
    if (!left && !right) look.left = look.right = true;  // a short stroke inside the cell
  }
  if (vertical_columns > 0 && vertical_columns < kCellWidth) {
    look.up = up;
    look.down = down;
    if (!up && !down) look.up = look.down = true;
  }
  return look;
}

}  // namespace qd
