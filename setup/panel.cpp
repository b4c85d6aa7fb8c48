/*
 * Centres text by halving the spare columns, starting at column 1 when the text fills the row.
 */
#include "setup/panel.h"

#include <algorithm>

#include "common/screen/screen.h"

namespace qdsetup {

void PrintCentred(qd::Screen& screen, int row, std::string_view text) {
  const int column = (qd::Screen::kColumns - static_cast<int>(text.size())) / 2;
  screen.Locate(row, std::max(column, 1));
  screen.Print(text, false);
}

}  // namespace qdsetup
