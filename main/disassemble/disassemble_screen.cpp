// The disassembly screen: the device, the confirmation, the two passes over
// the link and STORE1, and the report.
#include <algorithm>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/dos/files.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "main/disassemble/disassemble.h"
#include "main/program/device.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "main/programmer_names.h"
#include "main/program/job_screen.h"
#include "main/program/socket.h"
#include "main/qdmain02.h"
#include "main/select.h"

namespace qdmain {

namespace {

// The decoded lines of the first pass, one per location, in the current
// directory; it stays there after the run.
constexpr char kStoreFile[] = "STORE1";
constexpr int kStoreNumber = 1;
constexpr int kOutputNumber = 2;

constexpr int kDeviceTopRow = 4;
constexpr int kSelectedColumn = 42;
// Free while the chip is read: "OUTPUT TO FILE" comes on row 16 after the
// read, the finished line on row 18.
constexpr int kSocketNoteRow = 13;
constexpr int kProgressRow = 17;
constexpr int kStoppedRow = 18;

void WriteLines(qd::Files& files, int number, const std::vector<std::string>& lines) {
  for (const auto& line : lines) files.Write(number, line);
}

}  // namespace

JobOutcome DisassemblePasses(MainState& state, qd::Services& services, Dialect dialect,
                             const ListingDevice& device, const std::string& output,
                             const JobControl& control) {
  qd::Screen& screen = services.screen;
  qd::Files& files = services.files;
  LinkState& link = state.link;
  const DialectSettings& settings = SettingsOf(dialect);
  const std::string dialect_text(settings.Text);

  const DecodeTables tables = TablesOf(state);
  JumpTargetMarks marks = EmptyMarks(device);
  EnterProgramMode(link, services);
  PrintAt(services, 15, 21, qd::kYellow, "DISASSEMBLING PIC" + device.Name + " TO" + dialect_text);

  // First pass: every word is read once and goes straight to STORE1 as its
  // line. The lines are kept for the second pass too: none holds a line end,
  // so STORE1 would read back as the same lines.
  files.Open(kStoreNumber, kStoreFile, qd::FileMode::kOutput);
  screen.SetColour(qd::kWhite);
  std::vector<std::string> store;
  store.reserve(static_cast<std::size_t>(std::max(device.ProgramWords, 0)));
  const JobOutcome read = ReadProgramWords(
      link, services, device.ProgramWords,
      [&](int, std::uint32_t frame) {
        store.push_back(DecodeWord(tables, dialect, device, frame, marks));
        files.Write(kStoreNumber, store.back());
      },
      control);
  if (read.Stopped) {
    files.DiscardAll();  // half a STORE1 replaces nothing
    return read;
  }
  files.Close(kStoreNumber);
  PrintAt(services, 16, 21, qd::kYellow, "OUTPUT TO FILE " + output);

  // Second pass: only now are all the jump targets known, so the labels can go in.
  files.KeepReplaced(output);  // an earlier listing may have been edited since
  files.Open(kOutputNumber, output, qd::FileMode::kOutput);
  WriteLines(
      files, kOutputNumber,
      ListingHead(tables, dialect, device, marks, services.clock->Date(), services.clock->Time()));
  PrintAt(services, 24, settings.NoteColumn, qd::kLightGreen, std::string(settings.Note));
  screen.Locate(1, 1);
  std::vector<std::string> lines;
  for (int location = settings.FirstLocation;
       location < static_cast<int>(store.size()); ++location) {
    lines.clear();
    AppendCodeLines(dialect, location, store[static_cast<std::size_t>(location)], marks, lines);
    WriteLines(files, kOutputNumber, lines);
  }
  files.Write(kOutputNumber, settings.LastLine);

  files.CloseAll();
  return read;
}

void DisassembleChip(MainState& state, qd::Services& services, Dialect dialect) {
  qd::Screen& screen = services.screen;
  LinkState& link = state.link;
  const DialectSettings& settings = SettingsOf(dialect);
  const int option = settings.Option;
  const auto row = static_cast<std::size_t>(option);
  const std::string dialect_text(settings.Text);

  ClearPanel(services);
  PrintCentred(services, 2,
               "******** DISASSEMBLE FROM PIC 84/87 TO" + dialect_text + "SOURCE CODE ********");
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const std::string output = facts.DestDir[row] + facts.DestName[row] + facts.DestExt[row];
  PrintAt(services, 3, 24, qd::kYellow, "OUTPUT IS TO " + output);
  screen.SetColour(qd::kWhite);

  KeyLegendShort(services);
  if (SelectDevice(state, services, kDeviceTopRow) == 0) return;

  PrintAt(services, screen.CursorRow(), kSelectedColumn, qd::kYellow,
          "PIC" + std::string(ChosenDevice(state).Name) + " SELECTED");
  PrintAt(services, 12, 21, qd::kLightCyan, "DO YOU WISH TO PROCESS THIS PROGRAM Y/N ?");
  const std::string key = ReadKey(services);
  if (key != "Y" && key != std::string(1, qd::kEnter)) return;
  // The listing is of the chip in the socket.
  const qd::pic::Device* chip = ChipInSocket(state, services, kSocketNoteRow);
  if (chip == nullptr) return;
  const ListingDevice device = ListingDeviceOf(*chip);

  JobOutcome outcome;
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    outcome = DisassemblePasses(state, services, dialect, device, output, control);
  });
  if (outcome.Stopped) {
    // No listing was made: the defaults that would name it stay as they were.
    ShowStopped(link, services, kStoppedRow, outcome.At, false);
    return;
  }
  // After the job: its progress line, on the same free row, is gone by now.
  ShowKeptCopies(services, 17, 21);
  // The listing is what the matching source converter takes next, and what E
  // edits: the defaults name it only now that it is whole and in its place,
  // so a run that is left, fails or is killed leaves them as they were.
  state.ActiveEditIndex = option;
  state.DefaultFiles[row] = output;
  state.DefaultFiles[row + 2] = output;
  SaveDefaults(state, services);
  screen.Locate(21, 20);
  screen.Print(std::string(42, ' '), false);
  PrintAt(services, 18, 21, qd::kLightCyan,
          "FINISHED DISASSEMBLING PIC" + device.Name + " TO" + dialect_text);
  LeaveProgramMode(link, services);
}

void DisassembleToTasm(MainState& state, qd::Services& services) {
  DisassembleChip(state, services, Dialect::kTasm);
}

void DisassembleToMpasm(MainState& state, qd::Services& services) {
  DisassembleChip(state, services, Dialect::kMpasm);
}

}  // namespace qdmain
