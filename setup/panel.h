// Drawing shared by setup's pages: the grey frame, the panel inside it, the
// double boxes round titles, and text at a place in a colour.
#pragma once

#include <string_view>

namespace qd {
class Screen;
}

namespace qdsetup {

// The colours by role.
enum Colour : int {
  kGrey = 7,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kYellow = 14,
  kWhite = 15,
};

// The double grey frame round every 25-row page.
void DrawFrame(qd::Screen& screen);
// Blanks the inside of the frame.
void ClearPanel(qd::Screen& screen);
// Two white outlines with the band between them filled grey from (fill_x, fill_y).
void DrawDoubleBox(qd::Screen& screen, int outer_x1, int outer_y1, int outer_x2, int outer_y2,
                   int inner_x1, int inner_y1, int inner_x2, int inner_y2, int fill_x, int fill_y);

// Sets the colour and prints at (row, column) without ending the line.
void PrintAt(qd::Screen& screen, int row, int column, int colour, std::string_view text);
// Prints in the colour in force on a row, at column (80 - length) \ 2.
void PrintCentred(qd::Screen& screen, int row, std::string_view text);

}  // namespace qdsetup
