// What a text cell looks like, from its character and its pixels.
#include <algorithm>
#include <array>
#include <vector>

#include "common/console/terminal_parts.h"
#include "common/screen/screen.h"

namespace qd {

namespace {

constexpr int kCellWidth = 8;

bool IsBackground(int colour) {
  const auto& palette = DisplayPalette();
  return palette[static_cast<std::size_t>(colour & 15)] == palette[Screen::kBackground];
}

int Dominant(const std::array<int, 16>& counts) {
  int best = 0;
  for (int colour = 1; colour < 16; ++colour) {
    if (counts[static_cast<std::size_t>(colour)] > counts[static_cast<std::size_t>(best)]) {
      best = colour;
    }
  }
  return best;
}

// Pixels that belong to a box shown as line characters, which the look of a
// single cell leaves out (empty: none).
using PixelMask = std::vector<bool>;

CellLook LookOfCellMasked(const Screen& screen, int row, int column, const PixelMask& mask) {
  const int height = screen.CellHeight();
  const int x0 = (column - 1) * kCellWidth;
  const int y0 = (row - 1) * height;
  const Screen::Cell& cell = screen.CellAt(row, column);
  CellLook look;

  auto lit = [&](int x, int y) {
    const int px = x0 + x, py = y0 + y;
    if (!mask.empty() && py < Screen::kHeight &&
        mask[static_cast<std::size_t>(py) * Screen::kWidth + static_cast<std::size_t>(px)]) {
      return false;
    }
    return !IsBackground(screen.Pixel(px, py));
  };

  if (cell.ch != 0 && cell.ch != ' ') {
    // A character on a cell whose paper is mostly coloured is a highlight:
    // shown in reverse video in the paper's colour.
    const std::uint8_t* glyph = screen.Glyph(cell.ch);
    int paper = 0, paper_lit = 0;
    std::array<int, 16> counts{};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        if (glyph != nullptr && (glyph[y] & (0x80 >> x)) != 0) continue;
        ++paper;
        if (lit(x, y)) {
          ++paper_lit;
          ++counts[static_cast<std::size_t>(screen.Pixel(x0 + x, y0 + y) & 15)];
        }
      }
    }
    look.kind = CellLook::Kind::kCharacter;
    look.ch = cell.ch;
    look.colour = cell.colour;
    if (paper > 0 && paper_lit * 2 > paper) {
      look.reverse = true;
      look.colour = static_cast<std::uint8_t>(Dominant(counts));
    }
    return look;
  }

  int total_lit = 0;
  std::array<int, 16> counts{};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < kCellWidth; ++x) {
      if (lit(x, y)) {
        ++total_lit;
        ++counts[static_cast<std::size_t>(screen.Pixel(x0 + x, y0 + y) & 15)];
      }
    }
  }
  if (total_lit == 0) return look;
  look.colour = static_cast<std::uint8_t>(Dominant(counts));
  if (total_lit * 2 > kCellWidth * height) {
    look.kind = CellLook::Kind::kFill;
    return look;
  }

  // Lines: a run of lit pixels at least half the cell long. A thick band
  // makes short runs across it too (every column of a horizontal band, every
  // row of a vertical one); those are its thickness, not a crossing line.
  look.kind = CellLook::Kind::kLine;
  int horizontal_rows = 0;
  bool left = false, right = false;
  for (int y = 0; y < height; ++y) {
    int run = 0, longest = 0;
    for (int x = 0; x < kCellWidth; ++x) {
      run = lit(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest * 2 < kCellWidth) continue;
    ++horizontal_rows;
    left = left || lit(0, y);
    right = right || lit(kCellWidth - 1, y);
  }
  int vertical_columns = 0;
  bool up = false, down = false;
  for (int x = 0; x < kCellWidth; ++x) {
    int run = 0, longest = 0;
    for (int y = 0; y < height; ++y) {
      run = lit(x, y) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    if (longest * 2 < height) continue;
    ++vertical_columns;
    up = up || lit(x, 0);
    down = down || lit(x, height - 1);
  }
  if (horizontal_rows > 0 && horizontal_rows < height) {
    look.left = left;
    look.right = right;
    if (!left && !right) look.left = look.right = true;  // a short stroke inside the cell
  }
  if (vertical_columns > 0 && vertical_columns < kCellWidth) {
    look.up = up;
    look.down = down;
    if (!up && !down) look.up = look.down = true;
  }
  return look;
}

// A box as the programs draw it: one outline, or two nested ones with a band
// between them.
struct DrawnBox {
  Screen::Outline outer, inner;
  bool double_line = false;
};

// An outline whose pixels still mostly have its colour, on each of its four
// sides (later drawing may have covered or cleared it, or a box of another
// size may now stand over two of its sides).
bool StillDrawn(const Screen& screen, const Screen::Outline& o) {
  auto side_kept = [&](int x1, int y1, int x2, int y2) {
    int on_screen = 0, kept = 0;
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        if (x < 0 || y < 0 || x >= Screen::kWidth || y >= Screen::kHeight) continue;
        ++on_screen;
        if (screen.Pixel(x, y) == o.colour) ++kept;
      }
    }
    return on_screen == 0 || kept * 10 >= on_screen * 9;
  };
  if (o.x2 < 0 || o.y2 < 0 || o.x1 >= Screen::kWidth || o.y1 >= Screen::kHeight) return false;
  return side_kept(o.x1, o.y1, o.x2, o.y1) && side_kept(o.x1, o.y2, o.x2, o.y2) &&
         side_kept(o.x1, o.y1, o.x1, o.y2) && side_kept(o.x2, o.y1, o.x2, o.y2);
}

std::vector<DrawnBox> DrawnBoxes(const Screen& screen) {
  constexpr int kMaxBand = 8;  // the widest gap between the outlines of one box
  std::vector<Screen::Outline> outlines;
  for (const Screen::Outline& o : screen.Outlines()) {
    if (o.x2 > o.x1 && o.y2 > o.y1 && StillDrawn(screen, o)) outlines.push_back(o);
  }
  std::vector<bool> used(outlines.size(), false);
  std::vector<DrawnBox> boxes;
  auto nested = [](const Screen::Outline& a, const Screen::Outline& b) {
    auto gap = [](int d) { return d >= 1 && d <= kMaxBand; };
    return a.colour == b.colour && gap(b.x1 - a.x1) && gap(b.y1 - a.y1) && gap(a.x2 - b.x2) &&
           gap(a.y2 - b.y2);
  };
  for (std::size_t i = 0; i < outlines.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    DrawnBox box{outlines[i], outlines[i], false};
    for (std::size_t j = 0; j < outlines.size(); ++j) {
      if (used[j]) continue;
      if (nested(outlines[i], outlines[j])) {
        box.inner = outlines[j];
      } else if (nested(outlines[j], outlines[i])) {
        box.outer = outlines[j];
      } else {
        continue;
      }
      used[j] = true;
      // Two outlines with another colour between them read as a double line;
      // a band filled with their own colour as one thick line.
      const int x = (box.outer.x1 + box.inner.x1) / 2;
      const int y = (box.outer.y1 + box.outer.y2) / 2;
      box.double_line = x != box.outer.x1 && x != box.inner.x1 && screen.Pixel(x, y) != box.outer.colour;
      break;
    }
    boxes.push_back(box);
  }
  return boxes;
}

bool HoldsText(const Screen& screen, int row, int column) {
  const std::uint8_t ch = screen.CellAt(row, column).ch;
  return ch != 0 && ch != ' ';
}

}  // namespace

CellLook LookOfCell(const Screen& screen, int row, int column) {
  return LookOfCellMasked(screen, row, column, PixelMask{});
}

std::vector<CellLook> LookOfScreen(const Screen& screen) {
  const int rows = screen.Rows();
  const int height = screen.CellHeight();
  constexpr int columns = Screen::kColumns;
  std::vector<CellLook> lines(static_cast<std::size_t>(rows) * columns);
  std::vector<bool> has_line(lines.size(), false);
  PixelMask mask;
  auto at = [](int row, int column) {
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column - 1);
  };

  for (const DrawnBox& box : DrawnBoxes(screen)) {
    const Screen::Outline& a = box.outer;
    const Screen::Outline& b = box.inner;
    auto row_of = [&](int y) { return std::clamp(y / height + 1, 1, rows); };
    auto column_of = [&](int x) { return std::clamp(x / kCellWidth + 1, 1, columns); };
    int top = row_of((a.y1 + b.y1) / 2), bottom = row_of((a.y2 + b.y2) / 2);
    int left = column_of((a.x1 + b.x1) / 2), right = column_of((a.x2 + b.x2) / 2);
    auto text_across = [&](int row) {
      for (int c = left; c <= right; ++c) {
        if (HoldsText(screen, row, c)) return true;
      }
      return false;
    };
    auto text_down = [&](int column) {
      for (int r = top; r <= bottom; ++r) {
        if (HoldsText(screen, r, column)) return true;
      }
      return false;
    };
    if (top > 1 && text_across(top)) --top;
    if (bottom < rows && text_across(bottom)) ++bottom;
    if (left > 1 && text_down(left)) --left;
    if (right < columns && text_down(right)) ++right;
    if (bottom <= top || right <= left) continue;  // too small for characters: the pixels show it

    auto mark = [&](int row, int column, bool l, bool r, bool u, bool d) {
      CellLook& look = lines[at(row, column)];
      has_line[at(row, column)] = true;
      look.kind = CellLook::Kind::kLine;
      look.colour = a.colour;
      look.left = look.left || l;
      look.right = look.right || r;
      look.up = look.up || u;
      look.down = look.down || d;
      if (l || r) look.double_across = look.double_across || box.double_line;
      if (u || d) look.double_down = look.double_down || box.double_line;
    };
    for (int c = left; c <= right; ++c) {
      mark(top, c, c > left, c < right, false, c == left || c == right);
      mark(bottom, c, c > left, c < right, c == left || c == right, false);
    }
    for (int r = top + 1; r < bottom; ++r) {
      mark(r, left, false, false, true, true);
      mark(r, right, false, false, true, true);
    }

    if (mask.empty()) mask.assign(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight, false);
    for (int y = std::max(a.y1, 0); y <= std::min(a.y2, Screen::kHeight - 1); ++y) {
      auto fill = [&](int x1, int x2) {
        for (int x = std::max(x1, 0); x <= std::min(x2, Screen::kWidth - 1); ++x) {
          mask[static_cast<std::size_t>(y) * Screen::kWidth + static_cast<std::size_t>(x)] = true;
        }
      };
      if (y <= b.y1 || y >= b.y2) {
        fill(a.x1, a.x2);
      } else {
        fill(a.x1, b.x1);
        fill(b.x2, a.x2);
      }
    }
  }

  std::vector<CellLook> looks(lines.size());
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const std::size_t i = at(row, column);
      if (has_line[i] && !HoldsText(screen, row, column)) {
        looks[i] = lines[i];
      } else {
        looks[i] = LookOfCellMasked(screen, row, column, mask);
      }
    }
  }
  return looks;
}

RowPlan PlanRows(const std::vector<bool>& text_rows, int height, int scroll) {
  const int rows = static_cast<int>(text_rows.size());
  RowPlan plan;
  std::vector<bool> keep(text_rows.size(), true);
  int surplus = rows - std::max(height, 0);
  // Rows without text at the bottom go first (a frame's bottom line, empty
  // rows under the last text), then one at a time from the longest run of
  // them, the lowest of equal runs first.
  for (int r = rows - 1; r >= 0 && surplus > 0 && !text_rows[static_cast<std::size_t>(r)]; --r) {
    keep[static_cast<std::size_t>(r)] = false;
    --surplus;
  }
  while (surplus > 0) {
    int best_end = -1, best_length = 0, length = 0;
    for (int r = 0; r < rows; ++r) {
      const auto i = static_cast<std::size_t>(r);
      if (!keep[i]) continue;
      if (text_rows[i]) {
        length = 0;
        continue;
      }
      ++length;
      if (length >= best_length) {
        best_length = length;
        best_end = r;
      }
    }
    if (best_end < 0) break;
    keep[static_cast<std::size_t>(best_end)] = false;
    --surplus;
  }
  std::vector<int> shown;
  for (int r = 0; r < rows; ++r) {
    if (keep[static_cast<std::size_t>(r)]) shown.push_back(r + 1);
  }
  if (surplus <= 0 || height < 3) {
    if (height >= 0 && static_cast<int>(shown.size()) > height) shown.resize(static_cast<std::size_t>(height));
    plan.lines = shown;
    return plan;
  }
  // Only rows with text are left and they do not fit: a window over them, the
  // hidden-rows line, and the last of them.
  const int count = static_cast<int>(shown.size());
  const int body = height - 2;
  plan.max_scroll = count - 1 - body;
  plan.scroll = std::clamp(scroll, 0, plan.max_scroll);
  for (int i = plan.scroll; i < plan.scroll + body; ++i) plan.lines.push_back(shown[static_cast<std::size_t>(i)]);
  plan.lines.push_back(0);
  plan.lines.push_back(shown.back());
  plan.hidden_above = plan.scroll;
  plan.hidden_below = plan.max_scroll - plan.scroll;
  return plan;
}

}  // namespace qd
