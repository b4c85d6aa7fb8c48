// QDDIR03, the directory browser: the file picker that the main program and
// the assembler start when the user answers "D" at a file prompt. It lists a
// category (a directory and a wildcard ending in the caller's extension) on the
// 43-row screen, moves a highlight over the entries with the cursor keys, reads
// the chosen entry back from the screen with the character table, and starts
// the caller again with the chosen file in the hand-off record.
#pragma once

#include <string>
#include <string_view>

#include "common/dos/errors.h"
#include "common/screen/screen.h"
#include "common/glyphs/glyphs.h"

namespace qd {
struct Services;
}  // namespace qd

namespace qdbrowser {

inline constexpr char kProgramName[] = "QDDIR03";
inline constexpr char kVersion[] = "V2.4";

// Entries are numbered from 4 (row 3, column 1), four to a row; the listing
// rows 3 to 40 hold entries 4 to 155.
inline constexpr int kFirstEntry = 4;
inline constexpr int kLastListedEntry = 155;
inline constexpr int kListedNames = kLastListedEntry - kFirstEntry + 1;  // 152

struct BrowserState {
  qd::GlyphTable Table;
  // The hand-off record as received.
  std::string Request;         // "C:\PIC\*.ASM"
  std::string ProgramToStart;  // "QDMAIN02", "QDPROG02"
  std::string FunctionCode;    // " 2", "11", ... kept as written
  std::string RequestTopDir;   // "PIC\"
  std::string Extension;       // ".ASM"
  std::string Category;        // "C:\PIC\TEST*.ASM"
  std::string HomeDir;         // "C:\PIC\", settled at start
  int CurrentEntry = kFirstEntry;
  int PreviousEntry = kFirstEntry;
  int LastEntry = kFirstEntry;
  qd::PixelBlock ImageBuffer;  // the highlighted entry as it looks unhighlighted
  int Highlighted = 0;         // the entry shown inverted; 0 for none
  std::string SelectedName;    // empty until an entry is confirmed
  bool ListingCut = false;     // more names matched than the screen holds
};

// The top directory of a request or category: from its fourth character up to
// and including the first backslash from there ("PIC\" of C:\PIC\*.ASM); empty
// for a pattern in a drive's root.
std::string TopDirectory(std::string_view pattern);
// The extension of a request: what follows the backslash and "*" that end
// the top directory (".ASM").
std::string RequestExtension(std::string_view request);
// The directory of a category: up to and including its last backslash.
std::string CategoryDirectory(std::string_view category);
// C:\PIC\QD + the extension without its dot + .TXT (QDASM.TXT, ...).
std::string CategoryFileName(std::string_view extension);
// C:\ASMCNV\*.HEX for .HEX, else C:\PIC\* and the extension.
std::string DefaultCategory(std::string_view extension);
// The category an answer names: upper-cased, cut before its first ".", put
// after the home directory unless it names a drive, the extension appended.
std::string CategoryFromAnswer(std::string answer, const BrowserState& state);

// The box of entry n: the pixels of its first 12 cells and one pixel column.
struct EntryBox {
  int x1, y1, x2, y2;
};
EntryBox BoxOfEntry(int n);

// Reads entry n back from the screen: its box, as it looks unhighlighted, is
// copied to (192, 0) and the 12 cells there recognised with the table. A cell
// whose picture is not in the table adds nothing when it is blank or holds a
// table character; any other character ("_", "-", ...) is taken from the
// cell's record, so the name comes back as the listing shows it. With no
// table at all (QDTABLE.TXT missing) every character comes from the records.
std::string RecogniseEntry(BrowserState& state, qd::Screen& screen, int n);

// Inverts entry n's box (each colour to 15 minus it), keeping it as it looked
// in the image buffer; a second call puts it back.
void ToggleHighlight(BrowserState& state, qd::Screen& screen, int n);

// Start steps: the 43-row screen, the table, the hand-off record, the category.
void StartBrowser(BrowserState& state, qd::Services& services);
// Clears the screen, lists the category, finds the last entry, shows the
// category and the legend and highlights entry 4. A category with no match
// brings the not-found dialogue, then the new category is listed; false when
// the user quits from it.
bool ShowListing(BrowserState& state, qd::Services& services);
// The keys, from a fresh listing until an entry is confirmed (SelectedName
// set) or the user quits (FunctionCode "0").
void Browse(BrowserState& state, qd::Services& services);
// Writes the hand-off record (and, for some callers, the default files).
void WriteResult(const BrowserState& state, qd::Services& services);
// The 43-row error screen: the error number and the error table; waits for a key.
void ShowBrowserErrorScreen(int number, qd::Services& services);

// 62 (a short work file) is passed over; every other error unwinds.
qd::ErrorAction BrowserErrorHandler(int number);

// The whole run; ends by starting the caller, never returns.
[[noreturn]] void Run(qd::Services& services);

}  // namespace qdbrowser
