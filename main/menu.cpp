// The menu screen, the selection loop and what each selection starts.
#include <algorithm>
#include <string>
#include <string_view>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "main/config/config.h"
#include "main/convert/screen.h"
#include "main/defaults/editor.h"
#include "main/disassemble/disassemble.h"
#include "main/eeprom/message.h"
#include "main/hex/hexconv.h"
#include "main/program/program.h"
#include "main/qdmain02.h"
#include "main/run/run_page.h"

namespace qdmain {

namespace {

constexpr char kNoFileYet[] = "NONE YET";
constexpr int kFirstEditIndex = 2;
constexpr int kLastEditIndex = 12;
constexpr int kEditMarkerColumn = 49;
constexpr char kRightTriangle = '\x10';

// Option N: the advice screen in notes mode.
void NotesScreen(MainState& state, qd::Services& services) {
  state.AdviceMode = true;
  AdviceScreen(state, services);
}

// Option Z: setup again.
void StartSetup(MainState&, qd::Services& services) {
  ClearPanel(services);
  services.programs.Start("QDSET06");
}

// Whether a function reads the chip back, and so waits for a port that can.
enum class ReadsBack {
  kNo,
  kYes,         // idle while ReadbackFlag is not 1
  kFromABoard,  // the same on a real board; the simulated one's chip is read from its files
};

// What each key of the menu starts. A selection's number is tested first,
// then the keys, rows in the order of their KeyPlace. A row whose function is
// not there yet (null) acts as an unrecognised key.
constexpr std::string_view kEnterKey = "\r";
struct MenuFunction {
  int Line = 0;                // the menu line, on row Line + 5; 0: the place and label below
  int Row = 0;                 // a key of its own: its letter at Row, Column, the label after it
  int Column = 0;
  std::string_view Label = {};
  std::string_view Keys[2] = {};  // the keys that choose it, upper case
  int Number = 0;              // the selection number that chooses it (0: none)
  int KeyPlace = 0;            // where its keys are tested: 1 first (0: it has none)
  void (*Run)(MainState&, qd::Services&) = nullptr;
  ReadsBack Reads = ReadsBack::kNo;
  // What is shown while the read-back gate is shut; null: the key is idle.
  void (*WithoutReadback)(MainState&, qd::Services&) = nullptr;
  AfterSelection After = AfterSelection::kMenu;  // what is drawn when it returns
};

// The menu lines first, in order, then the keys of their own. The keys are
// tested in the order D/P, S, R, N, Q, E/Enter, A, Z, G.
constexpr MenuFunction kMenuFunctions[] = {
    {.Line = 1, .Number = 1, .Run = ConfigureChip},
    {.Line = 2, .Number = 2, .Run = ProgramFromObj},
    {.Line = 3, .Number = 3, .Run = ProgramFromHex},
    {.Line = 4, .Number = 4, .Run = ConvertHexToObj},
    {.Line = 5, .Number = 5, .Run = ConvertObjToHex},
    {.Line = 6, .Number = 6, .Run = DisassembleToTasm, .Reads = ReadsBack::kYes},
    {.Line = 7, .Number = 7, .Run = DisassembleToMpasm, .Reads = ReadsBack::kYes},
    {.Line = 8, .Number = 8, .Run = ConvertTasmToMpasm},
    {.Line = 9, .Number = 9, .Run = ConvertMpasmToTasm},
    {.Line = 10, .Keys = {"S"}, .Number = 10, .KeyPlace = 2, .Run = SendMessage},
    {.Line = 11, .Keys = {"R"}, .KeyPlace = 3, .Run = ReadMessage, .Reads = ReadsBack::kYes},
    {.Line = 12, .Keys = {"A"}, .Number = 11, .KeyPlace = 7, .Run = AssemblerHandOff,
     .After = AfterSelection::kPrompt},
    {.Line = 13, .Keys = {"E", kEnterKey}, .KeyPlace = 6, .Run = WriteEditBatch,
     .After = AfterSelection::kPrompt},
    // Only the plain key P: cursor down arrives as a zero byte and "P".
    {.Line = 14, .Keys = {"D", "P"}, .KeyPlace = 1, .Run = DefaultsEditor},
    {.Line = 15, .Keys = {"N"}, .KeyPlace = 4, .Run = NotesScreen},
    {.Line = 16, .Keys = {"Z"}, .KeyPlace = 8, .Run = StartSetup, .After = AfterSelection::kPrompt},
    {.Line = 17, .Keys = {"Q"}, .KeyPlace = 5, .Run = QuitWorkbench,
     .After = AfterSelection::kPrompt},
    // G runs the chip in gpsim: a key of our own, named on the Q line's row in
    // the place where a default file would stand.
    {.Row = 22, .Column = 55, .Label = "  RUN PIC IN GPSIM", .Keys = {kRunPageKey}, .KeyPlace = 9,
     .Run = RunChipPage, .Reads = ReadsBack::kFromABoard,
     .WithoutReadback = RunPageWithoutReadback},
};

constexpr bool LinesInOrder() {
  int line = 0;
  for (const MenuFunction& function : kMenuFunctions) {
    if (function.Line == 0) break;
    if (function.Line != ++line) return false;
  }
  return line == qd::kMenuLines;
}
static_assert(LinesInOrder());

// Each place of the key order is held by one row with keys, from 1 on.
constexpr int kKeyPlaces = [] {
  int places = 0;
  for (const MenuFunction& function : kMenuFunctions) places += function.KeyPlace != 0 ? 1 : 0;
  return places;
}();
constexpr bool KeyPlacesWhole() {
  for (int place = 1; place <= kKeyPlaces; ++place) {
    int held = 0;
    for (const MenuFunction& function : kMenuFunctions) {
      if (function.KeyPlace == place && !function.Keys[0].empty()) ++held;
    }
    if (held != 1) return false;
  }
  return true;
}
static_assert(KeyPlacesWhole());

const MenuFunction& FunctionOfLine(int line) { return kMenuFunctions[line - 1]; }

bool OnTheSimulatedBoard(const qd::Settings& settings) {
  return settings.board.empty() || settings.board == "sim";
}

// The read-back gate: a function that reads the chip back waits for a port
// that can.
bool ReadbackGateShut(const MainState& state, const qd::Services& services,
                      const MenuFunction& function) {
  if (state.link.ReadbackFlag == 1) return false;
  switch (function.Reads) {
    case ReadsBack::kNo:
      return false;
    case ReadsBack::kYes:
      return true;
    case ReadsBack::kFromABoard:
      return !OnTheSimulatedBoard(services.settings);
  }
  return false;
}

// A job that found the board held by another process (a command in another
// terminal) has sent nothing: it says so and who holds the board.
void BoardRefusedPage(qd::Services& services, const std::string& why) {
  ClearPanel(services);
  services.screen.SetColour(qd::kLightRed);
  PrintCentred(services, 8, "THE PROGRAMMER BOARD CANNOT BE USED NOW");
  std::string text = qd::Upper(why);
  constexpr std::size_t kWidth = 74;
  int row = 10;
  while (!text.empty() && row <= 13) {
    std::size_t cut = text.size() <= kWidth ? text.size() : text.rfind(' ', kWidth);
    if (cut == std::string::npos || cut == 0) cut = std::min(kWidth, text.size());
    PrintAt(services, row++, 4, qd::kLightCyan, text.substr(0, cut));
    text.erase(0, cut);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  }
  PrintAt(services, 15, 4, qd::kLightGreen, "NOTHING HAS BEEN SENT TO THE PIC. TRY AGAIN WHEN THE OTHER JOB HAS ENDED.");
  PrintAt(services, 21, 24, qd::kWhite, "ANY KEY PRESS RESTORES MENU");
  ReadKey(services);
}

AfterSelection Start(MainState& state, qd::Services& services, const MenuFunction& function) {
  if (function.Run == nullptr) return AfterSelection::kPrompt;
  if (ReadbackGateShut(state, services, function)) {
    if (function.WithoutReadback == nullptr) return AfterSelection::kPrompt;
    function.WithoutReadback(state, services);
    return AfterSelection::kMenu;
  }
  try {
    function.Run(state, services);
  } catch (const qd::BoardRefused& refused) {
    // An output begun for the job must not replace the old file half-made.
    services.files.DiscardAll();
    BoardRefusedPage(services, refused.what());
    return AfterSelection::kMenu;
  }
  return function.After;
}

// A binary cannot be edited, and a function without a file has nothing to edit.
bool Editable(const std::string& entry) {
  return entry != kNoFileYet && !(entry.size() >= 4 && entry.compare(entry.size() - 4, 4, ".OBJ") == 0);
}

bool IsCursorUpOrDown(const std::string& key) {
  return key.size() == 2 && key[0] == '\0' && (key[1] == 'H' || key[1] == 'P');
}

}  // namespace

void DrawMenu(MainState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  ClearPanel(services);
  if (state.ActiveEditIndex == 0) state.ActiveEditIndex = kLastEditIndex;

  PrintAt(services, 2, 18, qd::kLightCyan, "ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN ");
  screen.SetColour(qd::kYellow);
  screen.Print(kVersion, false);
  screen.Box(126, 9, 527, 32, qd::kWhite);
  screen.Box(130, 12, 524, 29, qd::kWhite);
  screen.FloodFill(155, 10, qd::kGrey, qd::kWhite);

  PrintAt(services, 4, 6, qd::kYellow, "FILES DIRECTORIES ACCESS & DEFAULT FILES CHANGE VIA OPTIONS 2-9, A, S");
  PrintAt(services, 24, 3, qd::kLightGreen, "Program includes more intercepts to clarify MPASM/TASM compatibility issues");
  screen.Locate(1, 1);
  PrintAt(services, 5, 55, qd::kLightCyan, "DEFAULT FILES");

  const bool readback = state.link.ReadbackFlag == 1;
  for (int line = 1; line <= qd::kMenuLines; ++line) {
    const int row = line + 5;
    const std::string& text = state.MenuItemTexts[static_cast<std::size_t>(line)];
    if (readback || !NeedsReadback(line)) {
      PrintAt(services, row, 15, qd::kYellow, text.substr(0, 1));
      screen.SetColour(qd::kWhite);
      screen.Print(text.size() > 1 ? text.substr(1) : std::string(), false);
      if (line != 13) PrintAt(services, row, 55, qd::kLightCyan, state.DefaultFiles[static_cast<std::size_t>(line)]);
    } else {
      PrintAt(services, row, 15, qd::kGrey, text);
      PrintAt(services, row, 49, qd::kGrey, "Verify Inactive (see ZUM text)");
    }
  }
  for (const MenuFunction& function : kMenuFunctions) {
    if (function.Line != 0) continue;
    PrintAt(services, function.Row, function.Column, qd::kYellow, function.Keys[0]);
    PrintAt(services, function.Row, function.Column + 1, qd::kLightCyan, function.Label);
  }
  PrintAt(services, 6, 40, readback ? qd::kLightGreen : qd::kGrey, "+ READBACK");
  DrawPromptBlock(state, services);
}

void DrawPromptBlock(MainState& state, qd::Services& services) {
  PrintAt(services, 23, 18, qd::kYellow, "WHICH SELECTION ?");
  PrintAt(services, 23, 41, qd::kLightCyan, "CURSOR ARROWS SELECT ACTIVE EDIT FILE");
  PrintAt(services, 18, 4, qd::kYellow, "<ENTER> or");
  PrintAt(services, 20, 51, qd::kWhite, "+ KORVEL ERROR CODES");
  if (state.link.ReadbackFlag != 1) PrintAt(services, 6, 55, qd::kGrey, "Readback Inactive");
}

void MainMenu(MainState& state, qd::Services& services) {
  DrawMenu(state, services);
  SelectionLoop(state, services);
}

int NextEditIndex(const qd::DefaultFileTable& defaults, int index, int step) {
  int next = index;
  // Every line of the range is looked at once at most: when none holds an
  // editable file the marker stays where it was.
  for (int tries = kFirstEditIndex; tries <= kLastEditIndex; ++tries) {
    next += step;
    if (next > kLastEditIndex) next = kFirstEditIndex;
    if (next < kFirstEditIndex) next = kLastEditIndex;
    if (Editable(defaults[static_cast<std::size_t>(next)])) return next;
  }
  return index;
}

void SelectionLoop(MainState& state, qd::Services& services) {
  for (;;) {
    if (state.ActiveEditIndex < kFirstEditIndex || state.ActiveEditIndex > kLastEditIndex) {
      state.ActiveEditIndex = kLastEditIndex;
    }
    const int marker_row = state.ActiveEditIndex + 5;
    PrintAt(services, marker_row, kEditMarkerColumn, qd::kYellow, std::string("EDIT ") + kRightTriangle);
    const std::string shown =
        state.DefaultFiles[static_cast<std::size_t>(state.ActiveEditIndex)] + std::string(10, ' ');
    PrintAt(services, 18, 33, qd::kLightCyan, shown.substr(0, 25));

    const std::string key = ReadKey(services);
    const double number = qd::ParseNumber(key);
    if (IsCursorUpOrDown(key)) {
      PrintAt(services, marker_row, kEditMarkerColumn, services.screen.Colour(), std::string(6, ' '));
      state.ActiveEditIndex = NextEditIndex(state.DefaultFiles, state.ActiveEditIndex, key[1] == 'P' ? 1 : -1);
      continue;
    }
    if (DispatchSelection(state, services, key, number) == AfterSelection::kMenu) {
      DrawMenu(state, services);
    } else {
      DrawPromptBlock(state, services);
    }
  }
}

bool NeedsReadback(int line) {
  return line >= 1 && line <= qd::kMenuLines && FunctionOfLine(line).Reads == ReadsBack::kYes;
}

AfterSelection DispatchSelection(MainState& state, qd::Services& services, const std::string& key,
                                 double number) {
  // Only the hand-off record can name 10 or 11; from the keyboard the digits give 1..9.
  if (number >= 1 && number <= 11) {
    const int selection = static_cast<int>(qd::RoundHalfEven(number));
    for (const MenuFunction& function : kMenuFunctions) {
      if (function.Number == selection && function.Run != nullptr) return Start(state, services, function);
    }
  }
  for (int place = 1; place <= kKeyPlaces; ++place) {
    for (const MenuFunction& function : kMenuFunctions) {
      if (function.KeyPlace != place) continue;
      for (const std::string_view choice : function.Keys) {
        if (!choice.empty() && key == choice) return Start(state, services, function);
      }
    }
  }
  return AfterSelection::kPrompt;
}

void WriteEditBatch(MainState& state, qd::Services& services) {
  const auto index = static_cast<std::size_t>(state.ActiveEditIndex);
  services.files.RewriteLines(qd::kEditBatchFile, {"cd\\pic", "edit " + state.DefaultFiles[index], "qd.bat"});
  state.DefaultFiles[qd::kDefaultFileLines] = qd::NumText(state.ActiveEditIndex);
  SaveDefaults(state, services);
  services.programs.End(0);
}

void QuitWorkbench(MainState&, qd::Services& services) {
  // An empty QD2.BAT ends the batch, and with it the workbench. One that
  // cannot be written still lets the user out: the launcher takes the status
  // as the end and says why.
  try {
    services.files.RewriteLines(qd::kEditBatchFile, {});
  } catch (const qd::RuntimeError&) {
    services.programs.End(qd::kEditBatchNotWrittenStatus);
  }
  services.programs.End(0);
}

void AssemblerHandOff(MainState& state, qd::Services& services) {
  qd::WriteHandOffRecord(services.files, {state.HandOffFile, kProgramName, "0"});
  state.DefaultFiles[qd::kDefaultFileLines] = "12";
  SaveDefaults(state, services);
  ClearPanel(services);
  services.programs.Start("QDPROG02");
}

}  // namespace qdmain
