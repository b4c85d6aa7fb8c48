// The virtual EGA screen the programs draw on: 640x350 pixels in 16 colours,
// an 80-column text grid of 25 rows (8x14 cells) or 43 rows (8x8 cells), and
// beside the pixels the character and colour of every text cell.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

struct PixelBlock {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive corners
  std::vector<std::uint8_t> pixels;    // colour indices, row by row
  // The text cells lying wholly inside the block, so that a block put back by
  // whole cells carries its text with its picture: the first cell's row and
  // column (from 1), how many, the cell height they were saved at, and each
  // cell's character and colour, row by row.
  int cell_row = 0, cell_column = 0, cell_rows = 0, cell_columns = 0, cell_height = 0;
  std::vector<std::uint8_t> cell_chars, cell_colours;
};

class Screen {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 350;
  static constexpr int kColumns = 80;
  static constexpr int kBackground = 0;  // colour 0 shows as the background, blue

  struct Cell {
    std::uint8_t ch = 0;      // code-page-437 code; 0 = no character
    std::uint8_t colour = 0;  // the colour it was printed in
  };

  explicit Screen(int rows = 25);

  // Text layout of 25 or 43 rows (8x14 or 8x8 cells); clears the screen.
  void SetRows(int rows);
  int Rows() const { return rows_; }
  int CellHeight() const { return rows_ == 43 ? 8 : 14; }

  // Clears pixels and cells to the background; cursor to row 1, column 1.
  void Clear();

  // Cursor by row and column from 1 (clamped into the grid).
  void Locate(int row, int column);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

  void SetColour(int colour) { colour_ = static_cast<std::uint8_t>(colour & 15); }
  int Colour() const { return colour_; }

  // PRINT: each byte is a code-page-437 character drawn in the current colour on
  // the background; wraps at column 80, scrolls at the bottom row. With end_line
  // the cursor then goes to column 1 of the next row. A character in column 80
  // moves the cursor on to the next row at once (scrolling on the bottom row);
  // a line end straight after that wrap does not move it again.
  void Print(std::string_view text, bool end_line = true);

  // Drawing between pixel points (clipped to the screen).
  void SetPixel(int x, int y, int colour);
  int Pixel(int x, int y) const;
  void Line(int x1, int y1, int x2, int y2, int colour);
  void Box(int x1, int y1, int x2, int y2, int colour);  // outline
  // Filled; a text cell it covers completely loses its character ({0, 0}),
  // as Clear does. Other drawing leaves the cell records alone.
  void FilledBox(int x1, int y1, int x2, int y2, int colour);
  // PAINT: fills from (x, y) outwards up to pixels of the border colour.
  void FloodFill(int x, int y, int fill_colour, int border_colour);

  // GET / PUT of a pixel block; the block is clipped to the screen when saved,
  // and only its part on the screen lands when restored. A block put back a
  // whole number of cells away from where it was taken also brings the cell
  // records of the cells it wholly covered, so the text of a copied entry is
  // the text shown; put back elsewhere it leaves the cell records alone.
  PixelBlock SaveBlock(int x1, int y1, int x2, int y2) const;
  void RestoreBlock(const PixelBlock& block, int x, int y);

  // PEEK of display memory, first colour plane (bit 0 of each colour): 80 bytes
  // per pixel row, the leftmost pixel in the top bit. Offsets past the screen read 0.
  std::uint8_t ReadPlane0(long offset) const;

  const Cell& CellAt(int row, int column) const;  // row and column from 1
  // The text of one row, 80 bytes, a blank where a cell holds no character.
  std::string RowText(int row) const;

  // Bumped by every change, so front-ends can tell when to redraw.
  std::uint64_t Revision() const { return revision_; }

  // The font glyph (CellHeight() rows of 8 pixels, leftmost pixel in the top
  // bit) of a character; never null, blank for codes without a glyph.
  const std::uint8_t* Glyph(std::uint8_t ch) const;

  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }

  // The box outlines drawn since the screen was last cleared, oldest first, so
  // that a front-end that draws with characters can show a box as one; later
  // drawing may have covered them, which the front-end checks in the pixels.
  struct Outline {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // x1 <= x2, y1 <= y2
    std::uint8_t colour = 0;
  };
  const std::vector<Outline>& Outlines() const { return outlines_; }

 private:
  void DrawCell(int row, int column, std::uint8_t ch);
  void ScrollUp();

  int rows_ = 25;
  int row_ = 1, column_ = 1;
  std::uint8_t colour_ = 15;
  std::vector<std::uint8_t> pixels_;  // kWidth * kHeight colour indices
  // FloodFill's map of the pixels each fill reached, marked with the fill's
  // number, so that the map needs no clearing between fills.
  std::vector<std::uint8_t> fill_seen_;
  std::uint8_t fill_number_ = 0;
  std::vector<Cell> cells_;
  std::vector<Outline> outlines_;
  std::uint64_t revision_ = 0;
};

// The 16-colour EGA palette as RGB, with colour 0 shown as the blue background.
const std::array<std::array<std::uint8_t, 3>, 16>& DisplayPalette();

}  // namespace qd
