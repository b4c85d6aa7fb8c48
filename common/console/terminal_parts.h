// Pieces of the terminal front-end that need no terminal: how one text cell
// is shown, and which key a curses key code is.
#pragma once

#include <cstdint>
#include <string>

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
};

// How the terminal shows a cell (row and column from 1): its character, or,
// for a cell that only drawing touched, what its pixels look like from afar.
CellLook LookOfCell(const Screen& screen, int row, int column);

// The key a curses key code stands for ("" for codes that are no key of
// ours, such as a resize).
std::string KeyOfCursesCode(int code);

}  // namespace qd
