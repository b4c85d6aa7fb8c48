/*
 * Draws known characters, reads their pixel rows back from display memory and saves them as a
 * sorted table, which later turns drawn cells back into text. Capture and recognition must form
 * the row bytes in the same way, and the search depends on the order the capture sorted them into.
 * Loading does not sort again.
 */
#include "common/glyphs/glyphs.h"

#include <algorithm>

#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/screen/screen.h"
#include "common/workfiles/workfiles.h"

namespace qd {

namespace {

// One byte holds eight pixels of a row, so a cell's next row down is 80 bytes further on.
constexpr long kBytesPerPixelRow = 80;

}  // namespace

void CaptureGlyphTable(qd::Screen& screen, qd::Files& files, qd::RuntimeErrors& errors) {
  GlyphTable table;
  for (const char c : kGlyphCharacters) {
    // Back to the same cell each time, so that the rows are always read from offset 0 down.
    screen.Locate(1, 1);
    screen.Print(std::string(1, c));
    std::string entry;
    for (std::size_t y = 0; y < kGlyphRows; ++y) {
      const int stored = screen.ReadPlane0(kBytesPerPixelRow * static_cast<long>(y)) + 1;
      if (stored > 255) {
        // A row of eight lit pixels has no byte to stand for it.
        errors.Raise(qd::kIllegalFunctionCall);
        continue;
      }
      entry.push_back(static_cast<char>(stored));
    }
    entry.push_back(c);
    table.push_back(entry);
  }
  // std::string orders bytes as unsigned values, as the table needs.
  std::sort(table.begin(), table.end());
  std::string all;
  for (const std::string& entry : table) all += entry;
  // Written as a single line, whose CR LF ParseGlyphTable takes off again.
  files.RewriteLines(qd::kTableFile, {all});
}

GlyphTable ParseGlyphTable(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes.substr(bytes.size() - 2) == "\r\n") {
    bytes.remove_suffix(2);
  }
  GlyphTable table;
  for (std::size_t start = 0; start + kGlyphEntrySize <= bytes.size(); start += kGlyphEntrySize) {
    table.emplace_back(bytes.substr(start, kGlyphEntrySize));
  }
  return table;
}

GlyphTable LoadGlyphTable(qd::Files& files, int file_number) {
  // Opening for raw bytes would create a missing file; probe first.
  if (!files.Exists(qd::kTableFile)) return {};
  files.Open(file_number, qd::kTableFile, qd::FileMode::kBinary);
  const long length = files.Length(file_number);
  std::string bytes;
  if (length > 0) bytes = files.ReadBytes(file_number, static_cast<std::size_t>(length));
  files.Close(file_number);
  return ParseGlyphTable(bytes);
}

// Counts entries from 1 so that 0 can mean not found. With 37 entries the first probe is number
// 19. The views compare bytes as unsigned, matching the sort; an unsorted table would make it miss
// keys that are present.
int FindGlyph(const GlyphTable& table, std::string_view key) {
  int low = 1;
  int high = static_cast<int>(table.size());
  while (low <= high) {
    const int middle = (low + high) / 2;
    const std::string& entry = table[static_cast<std::size_t>(middle - 1)];
    const std::string_view rows = std::string_view(entry).substr(0, kGlyphRows);
    if (rows == key) return middle;
    if (entry.empty() || rows > key) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return 0;
}

std::string RecogniseCells(const GlyphTable& table, const qd::Screen& screen, long first_offset,
                           int cells) {
  std::string name;
  for (int c = 0; c < cells; ++c) {
    // Row y of cell c lies at first_offset + c + 80 * y: from offset 24, row 3 of cell 2 is byte
    // 266.
    std::string key;
    for (std::size_t y = 0; y < kGlyphRows; ++y) {
      // A fully lit row (stored value 256) wraps to 0, which no entry holds.
      key.push_back(static_cast<char>(
          screen.ReadPlane0(first_offset + c + kBytesPerPixelRow * static_cast<long>(y)) + 1));
    }
    const int found = FindGlyph(table, key);
    // The index kGlyphRows is the ninth byte of the entry, the character itself.
    if (found != 0) name.push_back(table[static_cast<std::size_t>(found - 1)][kGlyphRows]);
  }
  return name;
}

std::string RecogniseField(const GlyphTable& table, const qd::Screen& screen) {
  return RecogniseCells(table, screen, kRecogniseFieldOffset, kRecogniseFieldCells);
}

}  // namespace qd
