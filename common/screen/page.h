// The page every program of the workbench draws on: the colours by role, the
// double grey frame, the panel inside it, the double boxes round titles, text
// at a place or centred, and key legends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qd {

class Screen;

// The colours of the 16-colour palette the pages use, by name.
enum Colour : int {
  kBlue = 1,  // the background
  kGrey = 7,  // the frame, and what cannot be chosen now
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kYellow = 14,
  kWhite = 15,
};

// Texts that ask for a key.
inline constexpr char kPressAnyKeyToContinue[] = "PRESS ANY KEY TO CONTINUE";
inline constexpr char kPressAnyKeyForMenu[] = "PRESS ANY KEY TO RETURN TO MENU";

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
// Prints in the colour in force on a row, at column (80 - length) \ 2 (at
// least 1), without ending the line.
void PrintCentred(Screen& screen, int row, std::string_view text);

// A key legend: pieces of text one after the other from (row, column), each
// in its own colour (the keys in one, what they do in another).
struct LegendPiece {
  int colour;
  std::string text;
};
void PrintLegend(Screen& screen, int row, int column, const std::vector<LegendPiece>& pieces);

}  // namespace qd
