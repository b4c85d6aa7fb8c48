// Pieces of the terminal front-end that need no terminal: how one text cell
// is shown, and which key a curses key code is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qd {

class Screen;

struct CellLook {
  enum class Kind {
    kBlank,      // nothing to see
    kCharacter,  // the cell's code-page-437 character
    kFill,       // mostly covered: a blank in reverse video
    kLine,       // thin lines: a line-drawing character joining these sides
  };
  Kind kind = Kind::kBlank;
  std::uint8_t ch = 0;      // kCharacter: the code-page-437 code
  std::uint8_t colour = 0;  // colour to draw it in
  bool reverse = false;     // kCharacter on a filled cell (a highlight)
  bool left = false, right = false, up = false, down = false;  // kLine: sides reached
  // kLine: the left-right and the up-down strokes drawn as double lines.
  bool double_across = false, double_down = false;
};

// How the terminal shows a cell (row and column from 1) from its character
// and its pixels alone: its character, or, for a cell that only drawing
// touched, what its pixels look like from afar.
CellLook LookOfCell(const Screen& screen, int row, int column);

// How the terminal shows the whole screen, row by row (Rows() x 80). The box
// outlines still standing are drawn as boxes of line characters: two nested
// outlines with a band of another colour between them as a double box, a
// solid band as a single line; each side goes to the row or column its band
// lies in, moved one cell outwards where that cell holds text, so that no
// line ever covers a character. Other cells are shown as LookOfCell does.
std::vector<CellLook> LookOfScreen(const Screen& screen);

// Which screen rows a terminal of `height` lines shows, top to bottom. When
// the screen has more rows than the terminal, rows without text are left out
// (trailing ones first, then from the longest runs of them); when even the
// rows with text do not fit, the last row with text stays at the bottom, a
// line saying how many rows are hidden stands above it (0 in `lines`), and
// `scroll` (clamped into 0..max_scroll) picks the window over the others.
struct RowPlan {
  std::vector<int> lines;  // screen rows from 1; 0 for the hidden-rows line
  int scroll = 0, max_scroll = 0;
  int hidden_above = 0, hidden_below = 0;
};
// text_rows[i]: screen row i + 1 holds text.
RowPlan PlanRows(const std::vector<bool>& text_rows, int height, int scroll);

// The key a curses key code stands for ("" for codes that are no key of
// ours, such as a resize).
std::string KeyOfCursesCode(int code);

}  // namespace qd
