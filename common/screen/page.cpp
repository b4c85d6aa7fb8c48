#include "common/screen/page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/screen/screen.h"

namespace qd {

namespace {

// Whether the box (x1,y1)-(x2,y2), corners included, holds no pixel of the colour.
bool HoldsNone(const Screen& screen, int x1, int y1, int x2, int y2, int colour) {
  const std::uint8_t* pixels = screen.Pixels().data();
  for (int y = y1; y <= y2; ++y) {
    const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * Screen::kWidth;
    if (std::memchr(row + x1, colour, static_cast<std::size_t>(x2 - x1 + 1)) != nullptr)
      return false;
  }
  return true;
}

}  // namespace

void DrawFrame(Screen& screen) {
  screen.Box(2, 2, 637, 347, kGrey);
  screen.Box(5, 5, 634, 344, kGrey);
  // The band between the outlines, two pixels wide. With nothing grey in it
  // the fill from (3,3) reaches the whole band and nothing else, so it is
  // painted as the four boxes it is made of; they cover no text cell whole.
  constexpr int kBand[4][4] = {
      {3, 3, 636, 4}, {3, 345, 636, 346}, {3, 5, 4, 344}, {635, 5, 636, 344}};
  for (const auto& [x1, y1, x2, y2] : kBand) {
    if (!HoldsNone(screen, x1, y1, x2, y2, kGrey)) return screen.FloodFill(3, 3, kGrey, kGrey);
  }
  for (const auto& [x1, y1, x2, y2] : kBand) screen.FilledBox(x1, y1, x2, y2, kGrey);
}

void ClearPanel(Screen& screen) { screen.FilledBox(6, 6, 633, 343, Screen::kBackground); }

void DrawDoubleBox(Screen& screen, int outer_x1, int outer_y1, int outer_x2, int outer_y2,
                   int inner_x1, int inner_y1, int inner_x2, int inner_y2, int fill_x, int fill_y) {
  screen.Box(outer_x1, outer_y1, outer_x2, outer_y2, kWhite);
  screen.Box(inner_x1, inner_y1, inner_x2, inner_y2, kWhite);
  screen.FloodFill(fill_x, fill_y, kGrey, kWhite);
}

void PrintAt(Screen& screen, int row, int column, int colour, std::string_view text) {
  screen.SetColour(colour);
  screen.Locate(row, column);
  screen.Print(text, false);
}

void PrintCentred(Screen& screen, int row, std::string_view text) {
  const int column = (Screen::kColumns - static_cast<int>(text.size())) / 2;
  screen.Locate(row, std::max(column, 1));
  screen.Print(text, false);
}

void PrintLegend(Screen& screen, int row, int column, const std::vector<LegendPiece>& pieces) {
  screen.Locate(row, column);
  for (const LegendPiece& piece : pieces) {
    screen.SetColour(piece.colour);
    screen.Print(piece.text, false);
  }
}

}  // namespace qd
