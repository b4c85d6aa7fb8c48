// The menu screen, the selection loop and what each selection starts.
#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "main/defaults/editor.h"
#include "main/hex/hexconv.h"
#include "main/program/program.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kNoFileYet[] = "NONE YET";
constexpr int kFirstEditIndex = 2;
constexpr int kLastEditIndex = 12;
constexpr int kEditMarkerColumn = 49;
constexpr char kRightTriangle = '\x10';

// Menu lines 6, 7 and 11 read the chip back.
bool NeedsReadback(int line) { return line == 6 || line == 7 || line == 11; }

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

  PrintAt(services, 2, 18, 11, "ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN ");
  screen.SetColour(14);
  screen.Print(kVersion, false);
  screen.Box(126, 9, 527, 32, 15);
  screen.Box(130, 12, 524, 29, 15);
  screen.FloodFill(155, 10, 7, 15);

  PrintAt(services, 4, 6, 14, "FILES DIRECTORIES ACCESS & DEFAULT FILES CHANGE VIA OPTIONS 2-9, A, S");
  PrintAt(services, 24, 3, 10, "Program includes more intercepts to clarify MPASM/TASM compatibility issues");
  screen.Locate(1, 1);
  PrintAt(services, 5, 55, 11, "DEFAULT FILES");

  const bool readback = state.link.ReadbackFlag == 1;
  for (int line = 1; line <= qd::kMenuLines; ++line) {
    const int row = line + 5;
    const std::string& text = state.MenuItemTexts[static_cast<std::size_t>(line)];
    if (readback || !NeedsReadback(line)) {
      PrintAt(services, row, 15, 14, text.substr(0, 1));
      screen.SetColour(15);
      screen.Print(text.size() > 1 ? text.substr(1) : std::string(), false);
      if (line != 13) PrintAt(services, row, 55, 11, state.DefaultFiles[static_cast<std::size_t>(line)]);
    } else {
      PrintAt(services, row, 15, 7, text);
      PrintAt(services, row, 49, 7, "Verify Inactive (see ZUM text)");
    }
  }
  PrintAt(services, 6, 40, readback ? 10 : 7, "+ READBACK");
  DrawPromptBlock(state, services);
}

void DrawPromptBlock(MainState& state, qd::Services& services) {
  PrintAt(services, 23, 18, 14, "WHICH SELECTION ?");
  PrintAt(services, 23, 41, 11, "CURSOR ARROWS SELECT ACTIVE EDIT FILE");
  PrintAt(services, 18, 4, 14, "<ENTER> or");
  PrintAt(services, 20, 51, 15, "+ KORVEL ERROR CODES");
  if (state.link.ReadbackFlag != 1) PrintAt(services, 6, 55, 7, "Readback Inactive");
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
    PrintAt(services, marker_row, kEditMarkerColumn, 14, std::string("EDIT ") + kRightTriangle);
    const std::string shown =
        state.DefaultFiles[static_cast<std::size_t>(state.ActiveEditIndex)] + std::string(10, ' ');
    PrintAt(services, 18, 33, 11, shown.substr(0, 25));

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

AfterSelection DispatchSelection(MainState& state, qd::Services& services, const std::string& key,
                                 double number) {
  // Functions 1 and 6 to 10 (and S, R) come with the configuration,
  // EEPROM, disassembly and conversion code; until they are wired in here their keys fall through to
  // the prompt like any other unknown key. Only the hand-off record can name 10 or 11.
  if (number >= 1 && number <= 11) {
    switch (static_cast<int>(qd::RoundHalfEven(number))) {
      case 2:
        ProgramFromObj(state, services);
        return AfterSelection::kMenu;
      case 3:
        ProgramFromHex(state, services);
        return AfterSelection::kMenu;
      case 4:
        ConvertHexToObj(state, services);
        return AfterSelection::kMenu;
      case 5:
        ConvertObjToHex(state, services);
        return AfterSelection::kMenu;
      case 11:
        AssemblerHandOff(state, services);  // starts the assembler
        break;
      default:
        break;
    }
  }
  // Only the plain key: cursor down arrives as a zero byte and "P".
  if (key == "D" || key == "P") {
    DefaultsEditor(state, services);
    return AfterSelection::kMenu;
  }
  if (key == "N") {
    state.AdviceMode = 1;
    AdviceScreen(state, services);
    return AfterSelection::kMenu;
  }
  if (key == "Q") QuitWorkbench(state, services);
  if (key == "E" || key == std::string(1, '\r')) WriteEditBatch(state, services);
  if (key == "A") AssemblerHandOff(state, services);
  if (key == "Z") {
    ClearPanel(services);
    services.programs.Start("QDSET06");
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
  // An empty QD2.BAT ends the batch, and with it the workbench.
  services.files.RewriteLines(qd::kEditBatchFile, {});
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
