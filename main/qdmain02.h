// QDMAIN02: start-up, the menu and its dispatch, the edit batch, the error
// screen and the advice screen.
#pragma once

#include <string>
#include <string_view>

#include "common/dos/errors.h"
#include "common/platform/pages.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The whole program: start-up, then the menu until a function ends the run by
// starting another program, writing the edit batch or quitting. A run-time
// error that the handler does not resume lands here: a missing setup log starts
// QDSET06, anything else shows the error screen and starts over. Program starts
// and ends leave as qd::ProgramExit when they are captured.
int Run(qd::Services& services);

// What the handler decides for one error number.
qd::ErrorAction MainErrorHandler(const MainState& state, int number);

// Start-up steps 2 to 9: handler, setup log test, screen, work files, frame,
// then the pending selection or the menu. Never returns normally.
[[noreturn]] void StartUp(MainState& state, qd::Services& services);

// Reads every work file into the state and clears the hand-off record's
// pending selection on disk.
void LoadWorkFiles(MainState& state, qd::Services& services);

// The page toolkit: the frame, the panel, the key, text at a place or centred.
using qd::ClearPanel;
using qd::DrawFrame;
using qd::PrintAt;
using qd::PrintCentred;
using qd::ReadKey;

// The menu screen and the selection loop; never returns.
[[noreturn]] void MainMenu(MainState& state, qd::Services& services);
void DrawMenu(MainState& state, qd::Services& services);
void DrawPromptBlock(MainState& state, qd::Services& services);
// The selection loop from step 1; never returns.
[[noreturn]] void SelectionLoop(MainState& state, qd::Services& services);

// The next active edit line from `index` in a direction (+1 down, -1 up),
// wrapping within 2..12 and passing over entries that hold no editable file;
// `index` itself when no other entry qualifies.
int NextEditIndex(const qd::DefaultFileTable& defaults, int index, int step);

enum class AfterSelection {
  kMenu,    // a function ran: the whole menu is drawn again
  kPrompt,  // nothing matched: only the prompt block is drawn again
};
// Whether the function of a menu line (1..17) reads the chip back.
bool NeedsReadback(int line);
// The menu's key of the run page.
inline constexpr std::string_view kRunPageKey = "G";
// Starts the function the key (or a hand-off selection) names, each through
// the same path: the read-back gate where it reads the chip back, and the
// board-in-use page when another process holds the board.
AfterSelection DispatchSelection(MainState& state, qd::Services& services, const std::string& key,
                                 double number);

// Writes QD2.BAT to edit the active edit file, saves the defaults and ends.
[[noreturn]] void WriteEditBatch(MainState& state, qd::Services& services);
// Writes an empty QD2.BAT and ends: the workbench ends with it.
[[noreturn]] void QuitWorkbench(MainState& state, qd::Services& services);
// Hands over to the assembler with the hand-off record and line 13 "12".
[[noreturn]] void AssemblerHandOff(MainState& state, qd::Services& services);

// The error screen for a number; returns after its key, ready for a restart.
void ShowErrorScreen(MainState& state, qd::Services& services, int number);

// The advice screen: the notes under a heading for option N (AdviceMode set) or
// under the verify error count (AdviceMode clear). C on it shows ErrorCodeList.
void AdviceScreen(MainState& state, qd::Services& services, int words_sent = 0);
void ErrorCodeList(MainState& state, qd::Services& services);

}  // namespace qdmain
