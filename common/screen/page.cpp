#include "common/screen/page.h"

#include <algorithm>

#include "common/screen/screen.h"

namespace qd {

void DrawFrame(Screen& screen) {
  screen.Box(2, 2, 637, 347, kGrey);
  screen.Box(5, 5, 634, 344, kGrey);
  screen.FloodFill(3, 3, kGrey, kGrey);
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
