// The 8x14 font of the 25-row screen: the 8x8 drawings stretched to the taller
// cell (one blank row above, rows 1, 3, 5 and the descender row doubled, one
// blank row below), and the ruled shapes drawn again at full height so that
// frames still meet the cell edges.
#include <array>
#include <cstdint>

#include "common/screen/fonts.h"

namespace qd {

namespace {

// For each row of the tall cell, the row of the 8x8 drawing it repeats; -1 blank.
constexpr std::array<int, 14> kSourceRow = {-1, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7, -1};

FontTable<14> BuildFont8x14() {
  const FontTable<8>& small = Font8x8();
  FontTable<14> font{};
  for (std::size_t code = 0; code < 256; ++code) {
    std::array<std::uint8_t, 14> shape{};
    if (DrawShapeGlyph(static_cast<std::uint8_t>(code), 14, shape.data())) {
      font[code] = shape;
      continue;
    }
    for (std::size_t y = 0; y < 14; ++y) {
      const int source = kSourceRow[y];
      font[code][y] = source < 0 ? 0 : small[code][static_cast<std::size_t>(source)];
    }
  }
  return font;
}

}  // namespace

const FontTable<14>& Font8x14() {
  static const FontTable<14> font = BuildFont8x14();
  return font;
}

}  // namespace qd
