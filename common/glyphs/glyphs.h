// The character bitmap table (QDTABLE.TXT): the glyphs of every character a
// DOS file name can show, captured from the screen's own font, so that a name
// the directory listing has drawn can be read back from display memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qd {

class Files;
class RuntimeErrors;
class Screen;

// The characters of the table, in the order they are captured.
inline constexpr std::string_view kGlyphCharacters = ".1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::size_t kGlyphRows = 8;
inline constexpr std::size_t kGlyphEntrySize = kGlyphRows + 1;

// Each entry is 9 bytes: the 8 pixel rows of the glyph, top first, each stored
// plus 1 so that no byte is 0, then the character itself. Kept in ascending
// byte order, as the file holds them.
using GlyphTable = std::vector<std::string>;

// Prints each character at the top left of the 43-row screen (already selected
// and cleared, white on blue), reads its 8 rows back from the first colour
// plane and writes the sorted table to C:\PIC\QDTABLE.TXT: 37 entries back to
// back and CR LF. A glyph row with all eight pixels lit cannot be stored and
// raises 5 (illegal function call).
void CaptureGlyphTable(qd::Screen& screen, qd::Files& files, qd::RuntimeErrors& errors);

// The table as a file's bytes: a final CR LF is dropped, the rest cut into
// 9-byte entries from the start (a short tail is not an entry).
GlyphTable ParseGlyphTable(std::string_view bytes);

// Reads C:\PIC\QDTABLE.TXT on the file number given; a missing or empty file
// is a table of no entries (and a missing one is not created).
GlyphTable LoadGlyphTable(qd::Files& files, int file_number = 1);

// Binary search on the first 8 bytes of the entries: the entry's number from 1,
// or 0 when the key (8 stored row bytes) is not in the table.
int FindGlyph(const GlyphTable& table, std::string_view key);

// The name shown in `cells` consecutive 8x8 character cells of the 43-row
// screen, starting at display-memory offset `first_offset` (the top pixel row
// of the first cell): each cell's rows read from the first plane, looked up,
// and the characters found joined; a cell not in the table (a blank among
// them) adds nothing.
std::string RecogniseCells(const GlyphTable& table, const qd::Screen& screen, long first_offset,
                           int cells);

// The 12-cell field on text row 1 from pixel column 192, where the browser
// copies the entry it reads back.
inline constexpr long kRecogniseFieldOffset = 24;
inline constexpr int kRecogniseFieldCells = 12;
std::string RecogniseField(const GlyphTable& table, const qd::Screen& screen);

}  // namespace qd
