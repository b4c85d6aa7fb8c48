/*
 * Draws text and graphics into one array of colour indices and keeps a parallel grid of text
 * cells, so a caller can read back either the picture or the characters. Printed text goes through
 * the cursor to a glyph lookup and is written to pixels and cells together, while lines, boxes and
 * fills go to the pixels. The two records can therefore differ: scrolling, clearing, covering a
 * cell with a filled box and restoring an aligned block are the places where the cells follow the
 * pixels. The row count chooses the cell height and with it the font, so it has to be set before
 * anything is laid out. Changes raise a revision counter that a display can compare with the last
 * value it saw.
 */
#include "common/screen/screen.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "common/screen/fonts.h"

namespace qd {

namespace {

constexpr int kCellWidth = 8;
constexpr int kBytesPerPixelRow = Screen::kWidth / 8;

bool OnScreen(int x, int y) {
  return x >= 0 && x < Screen::kWidth && y >= 0 && y < Screen::kHeight;
}

// Does no range check: x and y must already be on the screen, or, for the end of a range, y may be
// one past the last row.
std::size_t PixelIndex(int x, int y) {
  return static_cast<std::size_t>(y) * Screen::kWidth + static_cast<std::size_t>(x);
}

}  // namespace

Screen::Screen(int rows) {
  SetRows(rows);
}

// A value other than 43 gives 25 rows. The cells are sized before Clear runs, because Clear
// refills the grid at whatever size it finds.
void Screen::SetRows(int rows) {
  rows_ = rows == 43 ? 43 : 25;
  cells_.assign(static_cast<std::size_t>(rows_) * kColumns, Cell{});
  Clear();
}

// The assign also gives the pixel array its size on the first call, from the constructor. The
// current text colour survives a clear.
void Screen::Clear() {
  pixels_.assign(static_cast<std::size_t>(kWidth) * kHeight, kBackground);
  std::fill(cells_.begin(), cells_.end(), Cell{});
  outlines_.clear();
  row_ = 1;
  column_ = 1;
  ++revision_;
}

// A call that leaves the cursor where it was does not raise the revision, so repeating it causes
// no redraw.
void Screen::Locate(int row, int column) {
  const int new_row = std::clamp(row, 1, rows_);
  const int new_column = std::clamp(column, 1, kColumns);
  if (new_row == row_ && new_column == column_) return;
  row_ = new_row;
  column_ = new_column;
  ++revision_;
}

// The cursor moves to the next row as soon as a character lands in column 80,
// so text that ends exactly at column 80 leaves the cursor at column 1 of the
// next row (scrolling first on the bottom row). A line end right after such a
// wrap does not move it again: a full 80-character line never leaves an empty
// row behind it.
void Screen::Print(std::string_view text, bool end_line) {
  // True only while the last character printed was the one that wrapped. With 81 characters from
  // column 1 of row 5, the 81st lands in row 6 and resets it, so the line end moves on to row 7.
  // Empty text with a line end still moves down one row.
  bool just_wrapped = false;
  for (const char c : text) {
    DrawCell(row_, column_, static_cast<std::uint8_t>(c));
    just_wrapped = false;
    if (++column_ > kColumns) {
      column_ = 1;
      if (++row_ > rows_) {
        ScrollUp();
        row_ = rows_;
      }
      just_wrapped = true;
    }
  }
  if (end_line && !just_wrapped) {
    column_ = 1;
    if (++row_ > rows_) {
      ScrollUp();
      row_ = rows_;
    }
  }
  ++revision_;
}

namespace {

// Each glyph row as the 8 pixels it lights, 0xFF where a pixel is lit, in
// screen order, so that a cell row is drawn in one 8-byte write.
struct RowMasks {
  std::uint64_t of[256];
};

// The byte order matters because the mask is copied to memory as a whole. For bits 0x80, the
// leftmost pixel, a little-endian machine needs 0xFF in the lowest byte (shift 0) and a big-endian
// one in the highest (shift 56); both then store it at the first address.
constexpr RowMasks MakeRowMasks() {
  RowMasks masks{};
  for (int bits = 0; bits < 256; ++bits) {
    std::uint64_t mask = 0;
    for (int x = 0; x < kCellWidth; ++x) {
      const std::uint64_t lit = (bits & (0x80 >> x)) != 0 ? 0xFF : 0x00;
      if constexpr (std::endian::native == std::endian::little) {
        mask |= lit << (8 * x);
      } else {
        mask |= lit << (8 * (kCellWidth - 1 - x));
      }
    }
    masks.of[bits] = mask;
  }
  return masks;
}

constexpr RowMasks kRowMasks = MakeRowMasks();

}  // namespace

// Row and column must lie inside the grid, since nothing is clipped here; Print keeps the cursor
// there.
void Screen::DrawCell(int row, int column, std::uint8_t ch) {
  static_assert(kBackground == 0, "an unlit pixel is the background's 0");
  const int height = CellHeight();
  const std::uint8_t* glyph = Glyph(ch);
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * height;
  // Repeats the colour in all eight bytes: 7 becomes 0x0707070707070707. ANDed with a row mask it
  // leaves 7 where the glyph is lit and 0 elsewhere, so the cell's previous picture is replaced
  // and not drawn over.
  const std::uint64_t ink = std::uint64_t{colour_} * 0x0101010101010101ULL;
  std::uint8_t* line = &pixels_[PixelIndex(x0, y0)];
  for (int y = 0; y < height; ++y, line += kWidth) {
    const std::uint64_t pixels = kRowMasks.of[glyph[y]] & ink;
    std::memcpy(line, &pixels, sizeof pixels);
  }
  Cell& cell =
      cells_[static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)];
  cell.ch = ch;
  cell.colour = colour_;
}

// Moves pixels and cells by one text row but leaves the cursor alone; Print sets it back to the
// bottom row afterwards.
void Screen::ScrollUp() {
  const int height = CellHeight();
  const int text_lines = rows_ * height;  // 43 rows leave the last 6 pixel lines alone
  const auto first = pixels_.begin();
  // Source and destination overlap. Copying forwards works because the destination starts before
  // the source.
  std::copy(first + static_cast<std::ptrdiff_t>(PixelIndex(0, height)),
            first + static_cast<std::ptrdiff_t>(PixelIndex(0, text_lines)), first);
  std::fill(first + static_cast<std::ptrdiff_t>(PixelIndex(0, text_lines - height)),
            first + static_cast<std::ptrdiff_t>(PixelIndex(0, text_lines)), kBackground);
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), Cell{});
  outlines_.clear();  // what was drawn has moved up
  ++revision_;
}

void Screen::SetPixel(int x, int y, int colour) {
  if (!OnScreen(x, y)) return;
  pixels_[PixelIndex(x, y)] = static_cast<std::uint8_t>(colour & 15);
  ++revision_;
}

// Off the screen this gives the background, which a caller cannot tell from a real background
// pixel.
int Screen::Pixel(int x, int y) const {
  if (!OnScreen(x, y)) return kBackground;
  return pixels_[PixelIndex(x, y)];
}

// Bresenham's method, with dy held negative so that one error term serves both axes. From (0,0) to
// (4,2), dx is 4, dy is -2 and the error starts at 2; the points are (0,0), (1,1), (2,1), (3,2),
// (4,2). Points off the screen are still stepped through, and SetPixel drops them.
void Screen::Line(int x1, int y1, int x2, int y2, int colour) {
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  int x = x1, y = y1;
  for (;;) {
    SetPixel(x, y, colour);
    // Tested after plotting, so the end point is drawn and a line whose ends coincide gives one
    // pixel.
    if (x == x2 && y == y2) break;
    // Taken once before both tests, so that the step in x does not alter the decision about y.
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
  ++revision_;
}

void Screen::Box(int x1, int y1, int x2, int y2, int colour) {
  // Kept for the character front-end; a program that redraws the same boxes on
  // every page adds each once, and the oldest go when there are very many.
  constexpr std::size_t kMaxOutlines = 64;
  const Outline outline{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                        static_cast<std::uint8_t>(colour & 15)};
  // Colour is left out of the comparison: a box redrawn in another colour replaces its old record
  // and becomes the newest.
  std::erase_if(outlines_, [&](const Outline& o) {
    return o.x1 == outline.x1 && o.y1 == outline.y1 && o.x2 == outline.x2 && o.y2 == outline.y2;
  });
  if (outlines_.size() >= kMaxOutlines) outlines_.erase(outlines_.begin());
  outlines_.push_back(outline);
  Line(x1, y1, x2, y1, colour);
  Line(x1, y2, x2, y2, colour);
  Line(x1, y1, x1, y2, colour);
  Line(x2, y1, x2, y2, colour);
}

void Screen::FilledBox(int x1, int y1, int x2, int y2, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int left = std::max(x1, 0), right = std::min(x2, kWidth - 1);
  const int top = std::max(y1, 0), bottom = std::min(y2, kHeight - 1);
  ++revision_;
  // A box wholly off the screen ends here, before its negative width or height could reach the
  // fill.
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) {
    std::fill_n(&pixels_[PixelIndex(left, y)], right - left + 1,
                static_cast<std::uint8_t>(colour & 15));
  }
  // A cell the box covers completely no longer shows its character.
  const int height = CellHeight();
  for (int row = 1; row <= rows_; ++row) {
    const int cell_top = (row - 1) * height;
    if (cell_top < top || cell_top + height - 1 > bottom) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const int cell_left = (column - 1) * kCellWidth;
      if (cell_left < left || cell_left + kCellWidth - 1 > right) continue;
      cells_[static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1)] =
          Cell{};
    }
  }
}

// A scan-line fill over the 4-connected region of pixels that are not the
// border colour, with its own record of visited pixels so that it ends also
// when the fill colour is the border colour or already present inside.
void Screen::FloodFill(int x, int y, int fill_colour, int border_colour) {
  const auto border = static_cast<std::uint8_t>(border_colour & 15);
  const auto fill = static_cast<std::uint8_t>(fill_colour & 15);
  // Starting on a border pixel paints nothing and leaves the revision as it was.
  if (!OnScreen(x, y) || pixels_[PixelIndex(x, y)] == border) return;
  // The pixels this fill has reached carry its number in the map, kept
  // between fills; the map is cleared only when the numbers run out.
  if (fill_seen_.size() != pixels_.size() || fill_number_ == 255) {
    fill_seen_.assign(pixels_.size(), 0);
    fill_number_ = 0;
  }
  const std::uint8_t mark = ++fill_number_;
  std::uint8_t* const pixels = pixels_.data();
  std::uint8_t* const seen = fill_seen_.data();
  // Every index looked at lies on the screen: runs stop at its edges.
  auto open = [&](std::size_t i) { return seen[i] != mark && pixels[i] != border; };
  std::vector<std::pair<int, int>> pending{{x, y}};
  while (!pending.empty()) {
    auto [sx, sy] = pending.back();
    pending.pop_back();
    const std::size_t row = PixelIndex(0, sy);
    // A seed may have been painted since it was pushed, because runs from different rows can seed
    // the same stretch.
    if (!open(row + static_cast<std::size_t>(sx))) continue;
    int left = sx, right = sx;
    while (left > 0 && open(row + static_cast<std::size_t>(left - 1))) --left;
    while (right < kWidth - 1 && open(row + static_cast<std::size_t>(right + 1))) ++right;
    const std::size_t first = row + static_cast<std::size_t>(left);
    const std::size_t last = row + static_cast<std::size_t>(right);
    for (std::size_t i = first; i <= last; ++i) {
      seen[i] = mark;
      pixels[i] = fill;
    }
    // One seed per run of open pixels on the rows above and below.
    for (const int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= kHeight) continue;
      const std::size_t next_row = PixelIndex(0, ny);
      // If the span is 10 to 20 and the next row has a border pixel at 15, seeds go in at 10 and
      // 16. Each is widened to its full run when popped, even beyond this span.
      bool in_run = false;
      for (int px = left; px <= right; ++px) {
        const bool is_open = open(next_row + static_cast<std::size_t>(px));
        if (is_open && !in_run) pending.emplace_back(px, ny);
        in_run = is_open;
      }
    }
  }
  ++revision_;
}

// The corners may come in either order. The block records its corners after clipping, and
// RestoreBlock measures from those.
PixelBlock Screen::SaveBlock(int x1, int y1, int x2, int y2) const {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  PixelBlock block;
  block.x1 = std::max(x1, 0);
  block.y1 = std::max(y1, 0);
  block.x2 = std::min(x2, kWidth - 1);
  block.y2 = std::min(y2, kHeight - 1);
  if (block.x1 > block.x2 || block.y1 > block.y2) {
    // Width and height both come out as 0, which RestoreBlock takes as nothing to do.
    block.x2 = block.x1 - 1;  // an empty block
    block.y2 = block.y1 - 1;
    return block;
  }
  block.pixels.reserve(static_cast<std::size_t>(block.x2 - block.x1 + 1) *
                       static_cast<std::size_t>(block.y2 - block.y1 + 1));
  for (int y = block.y1; y <= block.y2; ++y) {
    const auto from = pixels_.begin() + static_cast<std::ptrdiff_t>(PixelIndex(block.x1, y));
    block.pixels.insert(block.pixels.end(), from, from + (block.x2 - block.x1 + 1));
  }
  const int height = CellHeight();
  // The start rounds up and the end rounds down, so partly covered cells are left out. For x from
  // 3 to 20 both come to 1, the cell at pixels 8 to 15; for x from 3 to 12 the last falls below
  // the first and no cells are saved.
  const int first_column = (block.x1 + 7) / 8;          // cells from 0
  const int last_column = (block.x2 + 1) / 8 - 1;
  const int first_row = (block.y1 + height - 1) / height;
  const int last_row = std::min((block.y2 + 1) / height, rows_) - 1;
  if (first_column <= last_column && first_row <= last_row) {
    block.cell_row = first_row + 1;
    block.cell_column = first_column + 1;
    block.cell_rows = last_row - first_row + 1;
    block.cell_columns = last_column - first_column + 1;
    block.cell_height = height;
    block.cell_chars.reserve(static_cast<std::size_t>(block.cell_rows * block.cell_columns));
    block.cell_colours.reserve(block.cell_chars.capacity());
    for (int row = block.cell_row; row < block.cell_row + block.cell_rows; ++row) {
      for (int column = block.cell_column; column < block.cell_column + block.cell_columns;
           ++column) {
        const Cell& cell = CellAt(row, column);
        block.cell_chars.push_back(cell.ch);
        block.cell_colours.push_back(cell.colour);
      }
    }
  }
  return block;
}

// The point (x, y) is where the top left corner of the clipped block goes, which differs from the
// corner first asked for if that lay off the screen.
void Screen::RestoreBlock(const PixelBlock& block, int x, int y) {
  const int width = block.x2 - block.x1 + 1;
  const int height = block.y2 - block.y1 + 1;
  // Also turns away a block with fewer pixels than its corners promise, which keeps the indexing
  // below in range.
  if (width <= 0 || height <= 0 ||
      block.pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return;
  }
  for (int by = 0; by < height; ++by) {
    for (int bx = 0; bx < width; ++bx) {
      if (!OnScreen(x + bx, y + by)) continue;
      pixels_[PixelIndex(x + bx, y + by)] =
          block.pixels[static_cast<std::size_t>(by) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(bx)] &
          15;
    }
  }
  const int dx = x - block.x1;
  const int dy = y - block.y1;
  const std::size_t cells =
      static_cast<std::size_t>(block.cell_rows) * static_cast<std::size_t>(block.cell_columns);
  // The height test comes first, so the remainder by cell_height never divides by zero, and a
  // block saved in one row layout brings no cells into the other. A move of 16 pixels across
  // shifts the records two columns; a move of 12 leaves them alone.
  if (block.cell_height == CellHeight() && cells > 0 && block.cell_chars.size() == cells &&
      block.cell_colours.size() == cells && dx % 8 == 0 && dy % block.cell_height == 0) {
    std::size_t i = 0;
    for (int r = 0; r < block.cell_rows; ++r) {
      // The index advances in the loop header, so a cell skipped for falling outside the grid does
      // not shift the ones after it.
      for (int c = 0; c < block.cell_columns; ++c, ++i) {
        const int row = block.cell_row + r + dy / block.cell_height;
        const int column = block.cell_column + c + dx / 8;
        if (row < 1 || row > rows_ || column < 1 || column > kColumns) continue;
        Cell& cell = cells_[static_cast<std::size_t>(row - 1) * kColumns +
                            static_cast<std::size_t>(column - 1)];
        cell.ch = block.cell_chars[i];
        cell.colour = block.cell_colours[i];
      }
    }
  }
  ++revision_;
}

// Offset 165 is 2 * 80 + 5, so it reads row 2 from x = 40. A pixel of colour 7 gives a 1 bit and
// one of colour 12 a 0.
std::uint8_t Screen::ReadPlane0(long offset) const {
  if (offset < 0 || offset >= static_cast<long>(kBytesPerPixelRow) * kHeight) return 0;
  const int y = static_cast<int>(offset / kBytesPerPixelRow);
  const int x0 = static_cast<int>(offset % kBytesPerPixelRow) * 8;
  std::uint8_t byte = 0;
  for (int x = 0; x < 8; ++x)
    byte = static_cast<std::uint8_t>((byte << 1) | (pixels_[PixelIndex(x0 + x, y)] & 1));
  return byte;
}

// Outside the grid the result is a shared empty cell. A reference into the grid shows later
// changes to that cell and should not be held across SetRows, which refills the vector.
const Screen::Cell& Screen::CellAt(int row, int column) const {
  static const Cell kNoCell{};
  if (row < 1 || row > rows_ || column < 1 || column > kColumns) return kNoCell;
  return cells_[static_cast<std::size_t>(row - 1) * kColumns +
                static_cast<std::size_t>(column - 1)];
}

// The bytes are the stored character codes, unconverted. A row outside the grid gives 80 blanks,
// through CellAt.
std::string Screen::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    const std::uint8_t ch = CellAt(row, column).ch;
    if (ch != 0) text[static_cast<std::size_t>(column - 1)] = static_cast<char>(ch);
  }
  return text;
}

// Must choose the font by the same test as CellHeight, because DrawCell reads that many rows from
// the pointer.
const std::uint8_t* Screen::Glyph(std::uint8_t ch) const {
  return rows_ == 43 ? Font8x8()[ch].data() : Font8x14()[ch].data();
}

// Entries 0 and 1 are the same blue, so those colours look alike on display although their pixel
// values differ.
const std::array<std::array<std::uint8_t, 3>, 16>& DisplayPalette() {
  static constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette = {{
      {0, 0, 170},  // 0 shows as the blue background
      {0, 0, 170},
      {0, 170, 0},
      {0, 170, 170},
      {170, 0, 0},
      {170, 0, 170},
      {170, 85, 0},
      {170, 170, 170},
      {85, 85, 85},
      {85, 85, 255},
      {85, 255, 85},
      {85, 255, 255},
      {255, 85, 85},
      {255, 85, 255},
      {255, 255, 85},
      {255, 255, 255},
  }};
  return kPalette;
}

}  // namespace qd
