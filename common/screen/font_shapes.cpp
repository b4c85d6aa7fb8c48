// The glyphs drawn by rule: box drawing (single and double), blocks, shades.
#include <array>
#include <cstdint>

#include "common/screen/fonts.h"

namespace qd {

namespace {

// The arms of a box-drawing character: 0 none, 1 single, 2 double.
struct Arms {
  std::uint8_t up, down, left, right;
};

// Codes 179 to 218 in order.
constexpr std::array<Arms, 40> kBoxArms = {{
    {1, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 2, 0}, {2, 2, 1, 0}, {0, 2, 1, 0},  // 179-183
    {0, 1, 2, 0}, {2, 2, 2, 0}, {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 0, 2, 0},  // 184-188
    {2, 0, 1, 0}, {1, 0, 2, 0}, {0, 1, 1, 0}, {1, 0, 0, 1}, {1, 0, 1, 1},  // 189-193
    {0, 1, 1, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 2},  // 194-198
    {2, 2, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 2}, {2, 0, 2, 2}, {0, 2, 2, 2},  // 199-203
    {2, 2, 0, 2}, {0, 0, 2, 2}, {2, 2, 2, 2}, {1, 0, 2, 2}, {2, 0, 1, 1},  // 204-208
    {0, 1, 2, 2}, {0, 2, 1, 1}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 2},  // 209-213
    {0, 2, 0, 1}, {2, 2, 1, 1}, {1, 1, 2, 2}, {1, 0, 1, 0}, {0, 1, 0, 1},  // 214-218
}};

// Single strokes run along column 3 and the middle row; double strokes along
// columns 2 and 4 and the rows either side of the middle one.
constexpr int kSingleColumn = 3;
constexpr int kLeftColumn = 2;
constexpr int kRightColumn = 4;
constexpr int kLastColumn = 7;

class Canvas {
 public:
  Canvas(std::uint8_t* rows, int height) : rows_(rows), height_(height) {}
  void Row(int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) rows_[y] |= static_cast<std::uint8_t>(0x80 >> x);
  }
  void Column(int x, int y1, int y2) {
    for (int y = y1; y <= y2; ++y) rows_[y] |= static_cast<std::uint8_t>(0x80 >> x);
  }
  int Bottom() const { return height_ - 1; }

 private:
  std::uint8_t* rows_;
  int height_;
};

void DrawBox(const Arms& arms, int height, std::uint8_t* rows) {
  Canvas c(rows, height);
  const int mid = height / 2 - 1;
  const int top = mid - 1, low = mid + 1;
  const int bottom = c.Bottom();
  const int vertical = arms.up != 0 ? arms.up : arms.down;
  const int horizontal = arms.left != 0 ? arms.left : arms.right;
  const bool through_v = arms.up != 0 && arms.down != 0;
  const bool through_h = arms.left != 0 && arms.right != 0;

  if (vertical == 2 && horizontal == 2) {
    // Double meets double: a line runs straight along each side without an
    // arm, and each corner between two arms gets its own inner corner.
    if (arms.up == 0)
      c.Row(top, arms.left ? 0 : kLeftColumn, arms.right ? kLastColumn : kRightColumn);
    if (arms.down == 0)
      c.Row(low, arms.left ? 0 : kLeftColumn, arms.right ? kLastColumn : kRightColumn);
    if (arms.left == 0) c.Column(kLeftColumn, arms.up ? 0 : top, arms.down ? bottom : low);
    if (arms.right == 0) c.Column(kRightColumn, arms.up ? 0 : top, arms.down ? bottom : low);
    if (arms.up && arms.left) {
      c.Column(kLeftColumn, 0, top);
      c.Row(top, 0, kLeftColumn);
    }
    if (arms.up && arms.right) {
      c.Column(kRightColumn, 0, top);
      c.Row(top, kRightColumn, kLastColumn);
    }
    if (arms.down && arms.left) {
      c.Column(kLeftColumn, low, bottom);
      c.Row(low, 0, kLeftColumn);
    }
    if (arms.down && arms.right) {
      c.Column(kRightColumn, low, bottom);
      c.Row(low, kRightColumn, kLastColumn);
    }
    return;
  }
  if (vertical == 2) {
    // Double upright, single (or no) crossbar: a crossbar with one arm stops
    // at the near upright when the upright runs through.
    const int from = arms.up ? 0 : mid, to = arms.down ? bottom : mid;
    c.Column(kLeftColumn, from, to);
    c.Column(kRightColumn, from, to);
    if (horizontal != 0) {
      const int x1 = arms.left ? 0 : (through_v ? kRightColumn : kLeftColumn);
      const int x2 = arms.right ? kLastColumn : (through_v ? kLeftColumn : kRightColumn);
      c.Row(mid, x1, x2);
    }
    return;
  }
  if (horizontal == 2) {
    const int x1 = arms.left ? 0 : kSingleColumn, x2 = arms.right ? kLastColumn : kSingleColumn;
    c.Row(top, x1, x2);
    c.Row(low, x1, x2);
    if (vertical != 0) {
      const int y1 = arms.up ? 0 : (through_h ? low : top);
      const int y2 = arms.down ? bottom : (through_h ? top : low);
      c.Column(kSingleColumn, y1, y2);
    }
    return;
  }
  if (vertical != 0) c.Column(kSingleColumn, arms.up ? 0 : mid, arms.down ? bottom : mid);
  if (horizontal != 0)
    c.Row(mid, arms.left ? 0 : kSingleColumn, arms.right ? kLastColumn : kSingleColumn);
}

}  // namespace

bool DrawShapeGlyph(std::uint8_t code, int height, std::uint8_t* rows) {
  for (int y = 0; y < height; ++y) rows[y] = 0;
  if (code >= 179 && code <= 218) {
    DrawBox(kBoxArms[static_cast<std::size_t>(code - 179)], height, rows);
    return true;
  }
  const int half = height / 2;
  for (int y = 0; y < height; ++y) {
    std::uint8_t& r = rows[y];
    switch (code) {
      case 176:
        r = (y % 2 == 0) ? 0x88 : 0x22;
        break;  // light shade
      case 177:
        r = (y % 2 == 0) ? 0xAA : 0x55;
        break;  // medium shade
      case 178:
        r = (y % 2 == 0) ? 0x77 : 0xDD;
        break;  // dark shade
      case 219:
        r = 0xFF;
        break;  // full block
      case 220:
        r = y >= half ? 0xFF : 0x00;
        break;  // lower half
      case 221:
        r = 0xF0;
        break;  // left half
      case 222:
        r = 0x0F;
        break;  // right half
      case 223:
        r = y < half ? 0xFF : 0x00;
        break;  // upper half
      case 254:
        r = (y >= half - 2 && y <= half + 1) ? 0x3C : 0x00;
        break;  // small square
      default:
        return false;
    }
  }
  return true;
}

}  // namespace qd
