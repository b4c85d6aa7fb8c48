#include "browser/qddir03.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/dos/numbers.h"
#include "common/platform/pages.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "common/workfiles/workfiles.h"
#include "common/text/text.h"

namespace qdbrowser {

namespace {

using qd::kLightCyan;
using qd::kLightGreen;
using qd::kWhite;
using qd::kYellow;

constexpr int kCellWidth = 8;
constexpr int kFieldWidth = 18;
constexpr int kEntriesPerRow = 4;
constexpr int kBoxWidth = 12 * kCellWidth;  // plus the one pixel column at x + 96
constexpr int kCopyX = 192;                 // row 1, column 25
constexpr int kCopyColumn = kCopyX / kCellWidth + 1;
constexpr int kNameCells = 12;
constexpr long kBytesPerPixelRow = 80;

constexpr char kMainProgram[] = "QDMAIN02";
constexpr char kAssembler[] = "QDPROG02";
constexpr char kHexDefaultCategory[] = "C:\\ASMCNV\\*.HEX";
constexpr char kCategoryLabel[] = "CATEGORY = ";
constexpr char kMoreFiles[] = "MORE FILES - PRESS D TO NARROW THE CATEGORY";
constexpr int kMoreFilesRow = 42;
constexpr char kTableMissing[] =
    "THE CHARACTER TABLE C:\\PIC\\QDTABLE.TXT IS MISSING - SETUP (Z) MAKES IT";
constexpr int kTableMissingRow = 43;

// The error screen.
constexpr char kErrorHeading[] = "AN ASSEMBLY PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER";
constexpr char kReturnToMenu[] = "PRESS ANY KEY TO RETURN TO MAIN MENU";
constexpr int kReturnToMenuColumn = 21;

// Thrown out of the dialogues when the user quits to the menu.
struct QuitToMenu {};

using qd::Upper;

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool IsNotFound(int number) { return number == qd::kFileNotFound || number == qd::kBadFileName; }

// "D:\WORK\*": an answer that names its own drive. One the cut at "." has left
// empty ("..", ".ASM") names none.
bool NamesDrive(std::string_view answer) {
  return answer.size() >= 3 && answer.substr(1, 2) == ":\\";
}

void ShowLegend(qd::Screen& screen) {
  qd::PrintLegend(screen, 1, 1,
                  {{kYellow, "PRESS "},
                   {kWhite, "ENTER "},
                   {kYellow, "TO SELECT, OR "},
                   {kWhite, "D "},
                   {kYellow, "FOR NEW SELECTION, OR "},
                   {kWhite, "M "},
                   {kYellow, "TO QUIT TO MENU "}});
  qd::PrintAt(screen, 1, 76, kLightGreen, kVersion);
  screen.SetColour(kWhite);
}

void WriteCategoryFile(const BrowserState& state, qd::Files& files) {
  files.RewriteLines(CategoryFileName(state.Extension), {state.Category});
}

// Start step 4: the remembered category, or the default one written down.
void ReadCategory(BrowserState& state, qd::Services& services) {
  const std::string name = CategoryFileName(state.Extension);
  try {
    state.Category.clear();
    // An empty file reads as no category (62 is passed over), which the
    // top-directory rule then replaces with the request.
    if (qd::OpenWorkFile(services.files, name)) {
      qd::ReadWorkLine(services.files, state.Category);
      services.files.Close(qd::kWorkFileNumber);
    }
    return;
  } catch (const qd::RuntimeError& error) {
    services.files.CloseAll();
    if (!IsNotFound(error.number)) throw;
  }
  state.Category = DefaultCategory(state.Extension);
  try {
    WriteCategoryFile(state, services.files);
  } catch (const qd::RuntimeError& error) {
    // A file that cannot be named or written still leaves the default to list.
    if (!IsNotFound(error.number)) throw;
  }
}

// One pass of the listing steps; a category with no match raises 53.
void DrawListing(BrowserState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  state.Highlighted = 0;  // the clear takes it away
  screen.Clear();
  screen.Locate(2, 1);
  // Only the names that rows 3 to 40 hold are listed: a longer listing would
  // scroll and shift every entry under the highlight.
  state.ListingCut = services.files.PrintListing(state.Category, screen, kListedNames);
  const int row_under_listing = screen.CursorRow();
  if (state.ListingCut) {
    qd::PrintAt(screen, kMoreFilesRow, 1, kYellow, kMoreFiles);
    screen.SetColour(kWhite);
  }
  // Without its table the browser still reads the names (from the cell
  // records), but the user should know why setup is worth running again.
  if (state.Table.empty()) {
    qd::PrintAt(screen, kTableMissingRow, 1, kYellow, kTableMissing);
    screen.SetColour(kWhite);
  }

  // The search for the last entry reads the rows from entry 155 up; those
  // below the listing were just cleared and read as empty, so it starts on
  // the row under the listing's last one.
  int n = std::min(kLastListedEntry, (row_under_listing - 2) * kEntriesPerRow + kEntriesPerRow - 1);
  while (n >= 2 * kFirstEntry) {
    if (!RecogniseEntry(state, screen, n).empty()) break;
    n -= kEntriesPerRow;
  }
  n += kEntriesPerRow;
  for (;;) {
    const std::string name = RecogniseEntry(state, screen, n);
    if (!name.empty() && EndsWith(name, state.Extension)) break;
    if (--n < 1) {
      n = 1;
      break;
    }
  }
  state.LastEntry = n;

  screen.Locate(2, 1);
  screen.Print(std::string(67, ' '), false);
  screen.Locate(2, 1);
  screen.Print(kCategoryLabel + state.Category, false);
  ShowLegend(screen);
  state.CurrentEntry = state.PreviousEntry = kFirstEntry;
  ToggleHighlight(state, screen, kFirstEntry);
}

// The not-found dialogue; the answer becomes the category (throws QuitToMenu for M).
void NotFoundDialogue(BrowserState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  screen.Locate(1, 1);
  screen.SetColour(kWhite);
  screen.Print(state.Category, false);
  screen.SetColour(kYellow);
  screen.Print("  NOT FOUND - ENTER NEW ONE ", false);
  screen.Print("or M for MENU or <ENTER> FOR ", false);
  screen.SetColour(kWhite);
  screen.Print("*" + state.Extension);
  qd::PrintAt(screen, 2, 1, kLightGreen, "WHICH NEW DIRECTORY CATEGORY TO TRY ");
  screen.SetColour(kWhite);
  std::string answer = Upper(services.console->ReadLine(screen));
  if (answer == "M") throw QuitToMenu{};
  const std::size_t dot = answer.find('.');
  if (dot != std::string::npos) answer.erase(dot);
  if (answer.empty()) answer.assign(1, '*');
  state.Category = CategoryFromAnswer(answer, state);
  screen.Locate(10, 2);
  screen.Print(state.Category, false);
  WriteCategoryFile(state, services.files);
}

// "D": a new category typed, or the same one again for an empty answer.
void NewCategory(BrowserState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  if (state.Highlighted != 0) ToggleHighlight(state, screen, state.Highlighted);
  state.CurrentEntry = state.PreviousEntry = kFirstEntry;
  qd::PrintAt(screen, 1, 1, kLightGreen, std::string(68, ' '));
  qd::PrintAt(screen, 1, 1, kLightGreen, "PREVIOUS CATEGORY ");
  screen.SetColour(kWhite);
  screen.Print(state.Category);
  screen.SetColour(kLightCyan);
  screen.Print("ENTER DIRECTORY CATEGORY TO SHOW ", false);
  screen.SetColour(kWhite);
  const std::string answer = services.console->ReadLine(screen);
  if (!answer.empty()) {
    state.Category = CategoryFromAnswer(answer, state);
    screen.Locate(10, 2);
    screen.Print(state.Category, false);
    WriteCategoryFile(state, services.files);
  }
  screen.SetColour(kWhite);
}

// Moves the highlight to the current entry, kept within 4 and the last entry.
void MoveHighlight(BrowserState& state, qd::Screen& screen) {
  if (state.CurrentEntry < kFirstEntry) {
    state.CurrentEntry = kFirstEntry;
  } else if (state.CurrentEntry > state.LastEntry) {
    state.CurrentEntry = state.LastEntry;
  }
  if (state.Highlighted != 0) ToggleHighlight(state, screen, state.PreviousEntry);
  state.PreviousEntry = state.CurrentEntry;
  ToggleHighlight(state, screen, state.CurrentEntry);
}

enum class Confirmed { kNo, kYes, kNewCategory };

Confirmed Confirm(BrowserState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  const std::string name = RecogniseEntry(state, screen, state.CurrentEntry);
  // A directory, the free-space line or an empty field has no extension.
  if (name.size() < 4 || name[name.size() - 4] != '.') {
    ShowLegend(screen);
    return Confirmed::kNo;
  }
  screen.Locate(1, 1);
  screen.Print(std::string(22, ' '), false);
  qd::PrintAt(screen, 1, 20, kYellow, "LOAD ");
  qd::PrintAt(screen, 1, 37, kYellow, " Y/N ? (DEFAULT YES)            ");
  const std::string key = services.console->ReadKey();
  if (key == "N") {
    ShowLegend(screen);
    return Confirmed::kNo;
  }
  if (key == "D") return Confirmed::kNewCategory;
  state.SelectedName = name;
  return Confirmed::kYes;
}

// The program the record names, when it is one of the workbench's callers; a
// record that names anything else goes back to the menu program.
std::string ProgramToRun(const BrowserState& state) {
  const std::string name = Upper(state.ProgramToStart);
  return name == kAssembler ? kAssembler : kMainProgram;
}

[[noreturn]] void Finish(BrowserState& state, qd::Services& services) {
  try {
    WriteResult(state, services);
  } catch (const qd::RuntimeError& error) {
    services.files.DiscardAll();
    ShowBrowserErrorScreen(error.number, services);
  }
  services.screen.SetRows(25);
  services.programs.Start(ProgramToRun(state));
}

}  // namespace

std::string TopDirectory(std::string_view pattern) {
  if (pattern.size() < 4) return "";
  const std::size_t slash = pattern.find('\\', 3);
  if (slash == std::string_view::npos) return "";
  return std::string(pattern.substr(3, slash - 3 + 1));
}

std::string RequestExtension(std::string_view request) {
  std::size_t slash = request.size() < 4 ? std::string_view::npos : request.find('\\', 3);
  if (slash == std::string_view::npos) slash = 2;  // a drive's root: C:\*.ASM
  const std::size_t start = slash + 2;
  return start >= request.size() ? "" : std::string(request.substr(start));
}

std::string CategoryDirectory(std::string_view category) {
  // The drive takes "/" for a backslash too: WORK/*.ASM lists WORK's files.
  const std::size_t slash = category.find_last_of("\\/");
  return slash == std::string_view::npos ? "" : std::string(category.substr(0, slash + 1));
}

std::string CategoryFileName(std::string_view extension) {
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  return "C:\\PIC\\QD" + std::string(extension) + ".TXT";
}

std::string DefaultCategory(std::string_view extension) {
  if (extension == ".HEX") return kHexDefaultCategory;
  return "C:\\PIC\\*" + std::string(extension);
}

std::string CategoryFromAnswer(std::string answer, const BrowserState& state) {
  answer = Upper(std::move(answer));
  const std::size_t dot = answer.find('.');
  if (dot != std::string::npos) answer.erase(dot);
  std::string category;
  if (!NamesDrive(answer)) category = state.HomeDir;
  category.append(answer).append(state.Extension);
  return category;
}

EntryBox BoxOfEntry(int n) {
  const int x = (n % kEntriesPerRow) * kFieldWidth * kCellWidth;
  const int y = (n / kEntriesPerRow + 1) * 8;
  return {x, y, x + kBoxWidth, y + 7};
}

std::string RecogniseEntry(BrowserState& state, qd::Screen& screen, int n) {
  if (n == state.Highlighted) {
    screen.RestoreBlock(state.ImageBuffer, kCopyX, 0);
  } else {
    const EntryBox box = BoxOfEntry(n);
    screen.RestoreBlock(screen.SaveBlock(box.x1, box.y1, box.x2, box.y2), kCopyX, 0);
  }
  std::string name;
  for (int c = 0; c < kNameCells; ++c) {
    std::string key;
    bool blank = true;
    for (std::size_t y = 0; y < qd::kGlyphRows; ++y) {
      const int byte = screen.ReadPlane0(kCopyX / kCellWidth + c +
                                         kBytesPerPixelRow * static_cast<long>(y));
      if (byte != 0) blank = false;
      // A fully lit row (stored value 256) wraps to 0, which no entry holds.
      key.push_back(static_cast<char>(byte + 1));
    }
    const int found = state.Table.empty() ? 0 : qd::FindGlyph(state.Table, key);
    if (found != 0) {
      name.push_back(state.Table[static_cast<std::size_t>(found - 1)][qd::kGlyphRows]);
      continue;
    }
    if (blank) continue;
    // The copy carries the entry's cell records: a character the table does
    // not know is read from there, so MY_PROG.ASM does not come back as MYPROG.ASM.
    // Without a table (QDTABLE.TXT missing) every character is read from there.
    const std::uint8_t ch = screen.CellAt(1, kCopyColumn + c).ch;
    if (ch > ' ' && ch < 127 &&
        (state.Table.empty() ||
         qd::kGlyphCharacters.find(static_cast<char>(ch)) == std::string_view::npos)) {
      name.push_back(static_cast<char>(ch));
    }
  }
  return name;
}

void ToggleHighlight(BrowserState& state, qd::Screen& screen, int n) {
  const EntryBox box = BoxOfEntry(n);
  state.ImageBuffer = screen.SaveBlock(box.x1, box.y1, box.x2, box.y2);
  qd::PixelBlock inverted = state.ImageBuffer;
  for (std::uint8_t& pixel : inverted.pixels) pixel = static_cast<std::uint8_t>(15 - (pixel & 15));
  screen.RestoreBlock(inverted, box.x1, box.y1);
  state.Highlighted = state.Highlighted == n ? 0 : n;
}

void StartBrowser(BrowserState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  screen.SetRows(43);
  screen.SetColour(kWhite);
  screen.Clear();

  state.Table = qd::LoadGlyphTable(services.files);

  qd::HandOffRecord record;
  if (services.files.Exists(qd::kHandOffFile)) qd::ReadHandOffRecord(services.files, record);
  state.Request = record.file;
  state.ProgramToStart = record.return_program;
  state.FunctionCode = record.pending_selection;
  state.RequestTopDir = TopDirectory(state.Request);
  state.Extension = RequestExtension(state.Request);

  ReadCategory(state, services);
  // A remembered category is used only inside the top directory asked for.
  if (TopDirectory(state.Category) != state.RequestTopDir) state.Category = state.Request;
  state.HomeDir = state.Category.substr(0, 3) + TopDirectory(state.Category);
}

bool ShowListing(BrowserState& state, qd::Services& services) {
  for (;;) {
    try {
      DrawListing(state, services);
      return true;
    } catch (const qd::RuntimeError& error) {
      services.files.CloseAll();
      if (!IsNotFound(error.number)) throw;
    }
    try {
      NotFoundDialogue(state, services);
    } catch (const QuitToMenu&) {
      return false;
    } catch (const qd::RuntimeError& error) {
      // A category file that cannot be named asks again, as a bad category does.
      services.files.CloseAll();
      if (!IsNotFound(error.number)) throw;
    }
  }
}

void Browse(BrowserState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  const auto quit = [&state] {
    state.SelectedName.clear();
    state.FunctionCode.assign(1, '0');  // (a literal here trips a false g++ 12 warning)
  };
  if (!ShowListing(state, services)) return quit();
  for (;;) {
    const std::string key = services.console->ReadKey();
    bool new_category = false;
    if (key == std::string(1, qd::kEnter)) {
      const Confirmed answer = Confirm(state, services);
      if (answer == Confirmed::kYes) return;
      new_category = answer == Confirmed::kNewCategory;
    } else if (key == "D") {
      new_category = true;
    } else if (key == "M" || key == "Q") {
      return quit();
    } else if (key == qd::ExtendedKey('M')) {
      ++state.CurrentEntry;
      MoveHighlight(state, screen);
    } else if (key == qd::ExtendedKey('K')) {
      --state.CurrentEntry;
      MoveHighlight(state, screen);
    } else if (key == qd::ExtendedKey('P') || key == qd::ExtendedKey('Q')) {
      state.CurrentEntry += kEntriesPerRow;
      MoveHighlight(state, screen);
    } else if (key == qd::ExtendedKey('H') || key == qd::ExtendedKey('I')) {
      state.CurrentEntry -= kEntriesPerRow;
      MoveHighlight(state, screen);
    } else if (key == qd::ExtendedKey('G')) {
      state.CurrentEntry = kFirstEntry;
      MoveHighlight(state, screen);
    } else if (key == qd::ExtendedKey('O')) {
      state.CurrentEntry = state.LastEntry;
      MoveHighlight(state, screen);
    }
    if (new_category) {
      NewCategory(state, services);
      if (!ShowListing(state, services)) return quit();
    }
  }
}

void WriteResult(const BrowserState& state, qd::Services& services) {
  const std::string path =
      state.SelectedName.empty() ? "" : CategoryDirectory(state.Category) + state.SelectedName;
  qd::WriteHandOffRecord(services.files, {path, state.ProgramToStart, state.FunctionCode});

  // Binary, HEX and message files, and the text conversions, keep their own
  // defaults; the assembler's source is lines 12 and 13 of the default files.
  const std::string& ext = state.Extension;
  if (ext == ".OBJ" || ext == ".HEX" || ext == ".MSG") return;
  const double code = qd::ParseNumber(state.FunctionCode);
  if (code == 8 || code == 9) return;
  if (!services.files.Exists(qd::kDefaultsFile)) return;
  qd::DefaultFileTable defaults;
  qd::ReadDefaultFiles(services.files, defaults);
  if (!path.empty()) {
    defaults[12] = path;
    defaults[qd::kDefaultFileLines] = path;
  }
  qd::WriteDefaultFiles(services.files, defaults);
}

void ShowBrowserErrorScreen(int number, qd::Services& services) {
  const std::string failed_file = qd::FailedFileOf(services, number);
  std::vector<std::string> table;
  // The screen must lead back to the caller whatever goes wrong while it is drawn.
  try {
    services.files.DiscardAll();
    if (qd::OpenWorkFile(services.files, qd::kErrorsFile)) {
      std::string line;
      for (int i = 0; i < qd::kErrorTableLines; ++i) {
        line.clear();
        if (!qd::ReadWorkLine(services.files, line)) break;
        table.push_back(line);
      }
      services.files.Close(qd::kWorkFileNumber);
    }
  } catch (const qd::RuntimeError&) {
    services.files.DiscardAll();
  }
  qd::DrawRunTimeErrorPage(services.screen,
                           {.Version = kVersion,
                            .Heading = kErrorHeading,
                            .KeyMeaning = kReturnToMenu,
                            .KeyColumn = kReturnToMenuColumn,
                            .FailedFile = failed_file},
                           number, table);
  qd::ReadKey(services);
}

qd::ErrorAction BrowserErrorHandler(int number) {
  return number == qd::kInputPastEnd ? qd::ErrorAction::kResume : qd::ErrorAction::kUnwind;
}

void Run(qd::Services& services) {
  services.errors.SetHandler(BrowserErrorHandler);
  BrowserState state;
  try {
    StartBrowser(state, services);
    Browse(state, services);
  } catch (const qd::RuntimeError& error) {
    services.files.DiscardAll();
    ShowBrowserErrorScreen(error.number, services);
    state.SelectedName.clear();  // no file; the function code as it came
  }
  Finish(state, services);
}

}  // namespace qdbrowser
