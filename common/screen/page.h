// The page every program of the workbench draws on: the double grey frame, the
// panel inside it, the double boxes round titles, and text at a place.
#pragma once

#include <string_view>

namespace qd {

class Screen;

// The double grey frame: outlines (2,2)-(637,347) and (5,5)-(634,344) in
// colour 7, the band between them filled grey.
void DrawFrame(Screen& screen);
// Blanks everything inside the frame: (6,6)-(633,343) in the background colour.
void ClearPanel(Screen& screen);
// Two white outlines with the band between them filled grey from (fill_x, fill_y).
void DrawDoubleBox(Screen& screen, int outer_x1, int outer_y1, int outer_x2, int outer_y2,
                   int inner_x1, int inner_y1, int inner_x2, int inner_y2, int fill_x, int fill_y);
// Sets the colour and prints at (row, column) without ending the line.
void PrintAt(Screen& screen, int row, int column, int colour, std::string_view text);

}  // namespace qd
