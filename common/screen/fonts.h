// The screen's own bitmap fonts: one byte per glyph row, the leftmost pixel in
// the top bit. Codes without a glyph of their own are blank.
#pragma once

#include <array>
#include <cstdint>

namespace qd {

template <int Height>
using FontTable = std::array<std::array<std::uint8_t, Height>, 256>;

const FontTable<8>& Font8x8();
const FontTable<14>& Font8x14();

// Box drawing, blocks, shades and the small square are drawn by rule at any
// cell height so that their strokes meet the cell edges; returns false for the
// other codes.
bool DrawShapeGlyph(std::uint8_t code, int height, std::uint8_t* rows);

}  // namespace qd
