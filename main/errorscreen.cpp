// The error screen, the advice screen with the notes, and the list of error codes.
#include <vector>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "common/programmer/link.h"
#include "main/programmer_names.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kTimingCountAdvice[] = "ITS SPEED FACTOR (LINE 1) IS DAMAGED: RUN SETUP (Z) FROM THE MENU";

// QDERRORS.TXT lines 1..30 onto the table, as far as they can be read; a
// missing or short file gives what it has.
void ReadErrorTable(qd::Services& services, std::vector<std::string>& table) {
  qd::Files& files = services.files;
  if (!qd::OpenWorkFile(files, qd::kErrorsFile)) return;
  for (int i = 1; i <= qd::kErrorTableLines; ++i) {
    std::string line;
    if (!qd::ReadWorkLine(files, line)) break;
    table.push_back(line);
  }
  files.Close(qd::kWorkFileNumber);
}

// The table at rows 8..37, column 5.
void PrintErrorTable(qd::Services& services, const std::vector<std::string>& table) {
  services.screen.SetColour(qd::kLightCyan);
  for (std::size_t i = 0; i < table.size(); ++i) {
    services.screen.Locate(static_cast<int>(i) + 8, 5);
    services.screen.Print(table[i], false);
  }
}

}  // namespace

void ShowErrorScreen(MainState& state, qd::Services& services, int number) {
  const std::string failed_file = qd::FailedFileOf(services, number);
  const bool timing_damaged = state.link.TimingCountDamaged && number == qd::kTypeMismatch &&
                              failed_file == qd::kSetupFile;
  // The screen must offer the restart whatever goes wrong while it is drawn.
  // The failing statement may have left the table's number in use, and an
  // output it was writing must not replace the old file half-written.
  std::vector<std::string> table;
  try {
    services.files.DiscardAll();
    ReadErrorTable(services, table);
  } catch (const qd::RuntimeError&) {
  }
  qd::DrawRunTimeErrorPage(services.screen,
                           {.Version = kVersion,
                            .Heading = "A MAIN PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER",
                            .KeyMeaning = "PRESS ANY KEY TO RESTART THE MAIN PROGRAM",
                            .TableColumn = 5,
                            .OffersQuit = !state.StartUpComplete,
                            .FailedFile = failed_file},
                           number, table);
  // What to do about it, on the row under the table.
  if (timing_damaged) PrintAt(services, 38, 16, qd::kLightGreen, kTimingCountAdvice);
  try {
    services.files.CloseAll();
    // The record is put back only when this run has read it: rewriting it
    // unread would wipe the file to return to and the caller's name.
    if (state.HandOffRead) {
      qd::WriteHandOffRecord(services.files, {state.HandOff.file, state.HandOff.return_program, "0"});
    }
  } catch (const qd::RuntimeError&) {
  }
  const std::string key = ReadKey(services);
  if (!state.StartUpComplete && qd::TakesQuitOffer(key)) qd::QuitAfterError(services);
}

void AdviceScreen(MainState& state, qd::Services& services, int words_sent) {
  qd::Screen& screen = services.screen;
  qd::Files& files = services.files;
  ClearPanel(services);
  SwitchBoardOff(state.link, services);

  for (int row = 2; row <= 20; ++row) {
    screen.Locate(row, 5);
    screen.Print(std::string(70, ' '), false);
  }
  if (state.AdviceMode) {
    PrintAt(services, 2, 10, qd::kLightCyan, "IF YOU ENCOUNTER SIGNIFICANT VERIFYING OR DISASSEMBLY PROBLEMS");
    state.AdviceMode = false;
  } else {
    screen.Locate(2, 15);
    screen.Print(qd::PrintNumber(state.link.VerifyErrorCount) + "VERIFYING ERRORS FOUND OUT OF" +
                     qd::PrintNumber(words_sent) + "BYTES SENT",
                 false);
  }

  if (qd::OpenWorkFile(files, "c:\\pic\\qdnotes.txt")) {
    for (int k = 4; !files.AtEnd(qd::kWorkFileNumber); ++k) {
      if (k == 6) screen.SetColour(qd::kWhite);
      if (k == 17 || k == 22) screen.SetColour(qd::kYellow);
      if (k == 18) screen.SetColour(qd::kLightCyan);
      const std::string line = files.ReadLine(qd::kWorkFileNumber);
      const int column = static_cast<int>(qd::ParseNumber(line.substr(0, 2)));
      screen.Locate(k - 1, column);
      screen.Print(line.size() > 3 ? line.substr(3) : std::string(), false);
    }
    files.Close(qd::kWorkFileNumber);
  }

  PrintAt(services, 23, 10, qd::kLightGreen, "YOU CAN ALSO VIEW CODES FOR KORVEL ERRORS FROM HERE - PRESS");
  screen.SetColour(qd::kLightCyan);
  screen.Print(" C", false);
  PrintAt(services, 24, 25, qd::kWhite, "PRESS ANY OTHER KEY TO CONTINUE");
  screen.Locate(1, 1);
  const std::string key = ReadKey(services);
  ClearPanel(services);
  if (key == "C") ErrorCodeList(state, services);
}

void ErrorCodeList(MainState&, qd::Services& services) {
  qd::Screen& screen = services.screen;
  screen.SetRows(43);
  screen.SetColour(qd::kWhite);
  DrawFrame(services);
  PrintAt(services, 3, 26, qd::kYellow, "LIST OF KORVEL ERROR CODES");
  std::vector<std::string> table;
  ReadErrorTable(services, table);
  PrintErrorTable(services, table);
  qd::PressAnyKey(services, 40, 26, qd::kYellow, qd::kPressAnyKeyToContinue);
  screen.SetRows(25);
  screen.SetColour(qd::kWhite);
  DrawFrame(services);
}

}  // namespace qdmain
