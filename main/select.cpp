/*
 * Lets the user pick the file a numbered function will work on, and draws the messages, load
 * figures and key legends that go with it. A request holds the function's row number, and that
 * number selects the directory, the extension and the default file. The selection loop asks for a
 * name, builds a path and tests it, asking again until the user goes back to the menu or the file
 * is usable. Asking for the directory writes a hand-off record and starts the browser; a later
 * pass through the selection screen turns the file brought back into the stored default. The
 * screen's current colour is shared state, so several functions set it again before they return.
 */
#include "main/select.h"

#include <array>
#include <cctype>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/dos/typed_name.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "main/program/device.h"
#include "main/qdmain02.h"
#include "common/text/text.h"

namespace qdmain {

namespace {

constexpr char kNoFileYet[] = "NONE YET";
constexpr char kBrowserProgram[] = "QDDIR03";

constexpr int kPromptRow = 6;
constexpr int kLegendRow = 23;

bool LoadsWhole(int selection) {
  return selection == 2 || selection == 5 || selection == 10;
}

// The five trailing blanks wipe the end of an earlier message on row 7 whose name was up to five
// characters longer.
void FileNotFound(qd::Services& services, const std::string& chosen_file) {
  PrintAt(services, 7, 21, qd::kLightCyan, "FILE NOT FOUND " + chosen_file + std::string(5, ' '));
  services.console->Beep();
}

}  // namespace

SourceChoice SelectSourceFile(MainState& state, qd::Services& services,
                              const SourceRequest& request) {
  qd::Screen& screen = services.screen;
  qd::Files& files = services.files;
  const int n = request.SelectionNumber;
  // The number indexes the facts and the default files directly, so a request must name a row that
  // exists in both.
  const auto row = static_cast<std::size_t>(n);
  const qd::FunctionFacts& facts = state.FunctionFacts;

  // The title keeps the colour the caller left.
  ClearPanel(services);
  PrintCentred(services, request.TitleRow, request.Title);
  PrintAt(services, 3, 21, qd::kYellow,
          std::string("MAIN SOURCE DIRECTORY = ")
              .append(facts.SourceDir[row])
              .append(facts.SourceName[row])
              .append(facts.SourceExt[row]));
  PrintAt(services, 4, 21, qd::kWhite, "OUTPUT IS TO " + request.DestinationText);

  // Back from the browser for this function: its file becomes the default, once.
  if (qd::ParseNumber(state.PendingSelection) > 0) {
    state.DefaultFiles[row] = state.HandOff.file;
    SaveDefaults(state, services);
    // "0" no longer passes the test above, so a later call in the same run does not overwrite a
    // default with the same hand-off file again.
    if (state.PendingSelection != "E") state.PendingSelection = std::string(1, '0');
  }

  // Bound after the hand-off step, so a file just brought back already counts as the default here.
  const std::string& entry = state.DefaultFiles[row];
  const bool has_default = entry != kNoFileYet && !entry.empty();
  std::string default_stem;  // the default path without its extension
  std::string default_base;
  if (has_default) {
    // Drops a dot and three letters: C:\PIC\QDTEST1.ASM gives the stem C:\PIC\QDTEST1 and the base
    // QDTEST1. The size test matters because size() is unsigned: on a shorter entry the
    // subtraction would wrap round and keep the whole text.
    default_stem = entry.substr(0, entry.size() >= 4 ? entry.size() - 4 : 0);
    const std::size_t slash = default_stem.rfind('\\');
    default_base = slash == std::string::npos ? default_stem : default_stem.substr(slash + 1);
  }

  PrintAt(services, 8, 21, qd::kYellow, "DEFAULT FILE = " + entry);
  screen.SetColour(qd::kWhite);
  if ((n == 2 || n == 3) && state.link.ReadbackFlag == 1) {
    PrintAt(services, 5, 21, qd::kLightCyan, "VERIFYING IS AUTOMATIC");
  }

  for (;;) {
    screen.SetColour(qd::kWhite);
    const std::string answer = AskFileName(state, services, request);
    // Made afresh on each pass, so nothing from a refused name reaches the caller.
    SourceChoice choice;
    if (answer == kMenuChoice) {
      choice.ChosenFile = kMenuChoice;
      return choice;
    }
    if (answer.empty()) {
      if (!has_default) continue;
      choice.SourceBaseName = default_base;
      // The function's own extension replaces the stored one, so one default can serve functions
      // that read different file types.
      choice.ChosenFile = default_stem + facts.SourceExt[row];
    } else {
      const auto typed = qd::TypedFileName(answer, facts.SourceDir[row]);
      if (!typed) {  // nothing left to look for: never the default
        FileNotFound(services, answer);
        continue;
      }
      choice.SourceBaseName = typed->name;
      choice.ChosenFile = typed->stem + facts.SourceExt[row];
    }

    // The existence test must neither create nor delete anything: a name the
    // file system rejects, a missing file and an empty one are all "not found",
    // and a user's own empty file stays where it is.
    if (!files.Exists(choice.ChosenFile)) {
      FileNotFound(services, choice.ChosenFile);
      continue;
    }
    files.Open(kSourceFileNumber, choice.ChosenFile, qd::FileMode::kBinary);
    choice.FileSize = files.Length(kSourceFileNumber);
    if (choice.FileSize == 0) {
      // Every retry after the open closes the file first, because the next pass opens the same
      // file number.
      files.Close(kSourceFileNumber);
      FileNotFound(services, choice.ChosenFile);
      continue;
    }
    // For the other functions the file stays open and the load limit is not applied.
    if (!LoadsWhole(n)) return choice;
    // The limit is inclusive: 32767 bytes load, 32768 are refused.
    if (choice.FileSize <= kLoadLimitBytes) {
      choice.LoadedText =
          files.ReadBytes(kSourceFileNumber, static_cast<std::size_t>(choice.FileSize));
      files.Close(kSourceFileNumber);
      screen.SetColour(qd::kWhite);
      return choice;
    }
    files.Close(kSourceFileNumber);
    TooLargeMessage(services);
  }
}

SourceRequest FileRequest(const MainState& state, int option, std::string title) {
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const auto row = static_cast<std::size_t>(option);
  SourceRequest request;
  request.Title = std::move(title);
  request.SelectionNumber = option;
  request.BrowserPattern = facts.SourceDir[row] + "*" + facts.SourceExt[row];
  request.DestinationText = facts.DestDir[row] + facts.DestName[row] + facts.DestExt[row];
  return request;
}

std::string AskFileName(MainState&, qd::Services& services, const SourceRequest& request) {
  PrintAt(services, kPromptRow, 21, qd::kWhite, "PROCESS WHICH FILE" + std::string(15, ' '));
  KeyLegendFull(services);
  services.screen.SetColour(qd::kWhite);
  services.screen.Locate(kPromptRow, 40);
  std::string answer = qd::Upper(services.console->ReadLine(services.screen));

  if (answer == "D") {
    // Written before the start, which ends this program. The third field is the selection number,
    // the value tested as pending on the way back.
    qd::WriteHandOffRecord(services.files, {request.BrowserPattern, kProgramName,
                                            qd::NumText(request.SelectionNumber)});
    services.programs.Start(kBrowserProgram);
  }
  if (answer == kMenuChoice) return answer;
  // The extension is always the function's own: what the cut leaves is shown.
  const auto typed = qd::TypedFileName(answer, "");
  PrintAt(services, kPromptRow, 42, qd::kLightCyan, (typed ? typed->typed : std::string()) + "  ");
  return answer;
}

void TooLargeMessage(qd::Services& services) {
  PrintAt(services, 14, 10, qd::kLightGreen, "YOU CAN'T LOAD THIS IT'S MORE THAN THE MAXIMUM 32767 BYTES!");
  qd::PressAnyKey(services, 17, 26, qd::kWhite, qd::kPressAnyKeyToContinue);
  // 59 blanks match the message's length exactly; change both together.
  PrintAt(services, 14, 10, qd::kWhite, std::string(59, ' '));
  PrintAt(services, 17, 26, qd::kWhite, std::string(25, ' '));
}

void ShowLoadStats(qd::Services& services, const std::string& chosen_file, int count,
                   int first_row, const qd::pic::Device* chosen) {
  struct Memory {
    int words;
    std::string text;
  };
  std::array<Memory, 3> memories = {
      {{1024, "% OF PIC 16x84"}, {4096, "% OF PIC F873/4"}, {8192, "% OF PIC F876/7"}}};
  // An 18-pin chip of another size than the 16x84's (the 16F628A's 2K, the
  // 16F648A's 4K) takes the first line, the 18-pin socket's.
  if (chosen != nullptr && chosen->Pins == 18 && chosen->ProgramWords != memories[0].words) {
    memories[0] = {chosen->ProgramWords, "% OF PIC " + std::string(chosen->Name)};
  }

  PrintAt(services, 7, 21, qd::kYellow, chosen_file + " LOADED WITH" + qd::NumText(count) + " BYTES");
  int row = first_row;
  for (const Memory& memory : memories) {
    // Multiplying by 100.0 keeps the division out of integers. A count of 512 gives 50, 12.5 and
    // 6.25 before rounding, with 512, 3584 and 7680 spare.
    const double percent = qd::RoundHalfEven(qd::Single(count * 100.0 / memory.words));
    PrintAt(services, row, 20, qd::kLightCyan, qd::NumText(percent) + memory.text);
    PrintAt(services, row, 41, qd::kLightCyan, "SPARE BYTES =");
    const int spare = memory.words - count;
    // A count that does not fit the memory stands out.
    PrintAt(services, row, 54, spare < 0 ? qd::kYellow : qd::kLightCyan, qd::NumText(spare));
    ++row;
  }
  services.screen.SetColour(qd::kWhite);
}

// One row is used per file with no upper bound, so the caller picks a start row with room below
// it.
void ShowKeptCopies(qd::Services& services, int row, int column) {
  const int colour = services.screen.Colour();
  for (const qd::Files::KeptCopy& kept : services.files.TakeKeptCopies()) {
    PrintAt(services, row++, column, qd::kLightGreen,
            "OLD " + kept.replaced + " KEPT AS " + kept.kept_as);
  }
  services.screen.SetColour(colour);
}

// Each column is the previous one plus the width of its text, blanks included: 18 + 2 = 20, 20 + 7
// = 27. A changed label moves all that follow.
void KeyLegendFull(qd::Services& services) {
  PrintAt(services, kLegendRow, 18, qd::kYellow, "M ");
  PrintAt(services, kLegendRow, 20, qd::kLightCyan, "MENU   ");
  PrintAt(services, kLegendRow, 27, qd::kYellow, "D ");
  PrintAt(services, kLegendRow, 29, qd::kLightCyan, "DIRECTORY   ");
  PrintAt(services, kLegendRow, 41, qd::kYellow, "<ENTER> ");
  PrintAt(services, kLegendRow, 49, qd::kLightCyan, "SELECT DEFAULT");
}

void KeyLegendShort(qd::Services& services) {
  PrintAt(services, kLegendRow, 21, qd::kYellow, "M ");
  PrintAt(services, kLegendRow, 23, qd::kLightCyan, "MENU   ");
  PrintAt(services, kLegendRow, 30, qd::kYellow, "<ENTER> ");
  PrintAt(services, kLegendRow, 38, qd::kLightCyan, "SELECT DEFAULT");
}

}  // namespace qdmain
