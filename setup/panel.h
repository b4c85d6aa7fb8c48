// Drawing shared by setup's pages: the grey frame, the panel inside it, the
// double boxes round titles, and text at a place in a colour.
#pragma once

#include <string_view>

#include "common/screen/page.h"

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

// The frame, the panel, the double boxes and text at a place, as every program draws them.
using qd::ClearPanel;
using qd::DrawDoubleBox;
using qd::DrawFrame;
using qd::PrintAt;

// Prints in the colour in force on a row, at column (80 - length) \ 2.
void PrintCentred(qd::Screen& screen, int row, std::string_view text);

}  // namespace qdsetup
