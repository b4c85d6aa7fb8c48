// Options S and R on screen: choosing the message and the device, sending the
// whole EEPROM (checked with read-back), and reading it back into a file.
#include <algorithm>

#include "common/console/console.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "main/program/device.h"
#include "main/eeprom/message.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "main/programmer_names.h"
#include "main/program/job_screen.h"
#include "main/program/socket.h"
#include "main/qdmain02.h"
#include "main/select.h"

namespace qdmain {

namespace {

constexpr int kSendSelection = 10;
constexpr int kReadSelection = 11;
constexpr int kDeviceTopRow = 4;
constexpr int kOutputFileNumber = 1;
// Free while the bytes go out or come in: the count and the finished line
// come below it once the job is done.
constexpr int kProgressRow = 16;
constexpr int kStoppedRow = 18;
// The row the pages leave free for the chip found in the socket.
constexpr int kSocketNoteRow = 11;
constexpr int kReadSocketNoteRow = 13;

bool Confirmed(const std::string& key) { return key == "Y" || key == std::string(1, qd::kEnter); }

void BlankRows(qd::Services& services, int first, int last) {
  for (int row = first; row <= last; ++row) {
    services.screen.Locate(row, 8);
    services.screen.Print(std::string(70, ' '), false);
  }
}

// "PIC 16F84 (64 EEPROM BYTES)": the chip the link works on.
std::string Destination(const LinkState& link) {
  std::string size_text = qd::NumText(link.EepromBytes);
  size_text.erase(std::remove(size_text.begin(), size_text.end(), ' '), size_text.end());
  return "PIC " + link.DeviceShortName + " (" + size_text + " EEPROM BYTES)";
}

void PrintHere(qd::Services& services, int row, int column, const std::string& text) {
  services.screen.Locate(row, column);
  services.screen.Print(text, false);
}

}  // namespace

void SendMessage(MainState& state, qd::Services& services) {
  LinkState& link = state.link;
  qd::Screen& screen = services.screen;
  screen.SetColour(qd::kWhite);
  SourceRequest request = FileRequest(state, kSendSelection,
                                      "******** SEND EEPROM DATA MESSAGE TO PIC ********  ");
  request.DestinationText = "PIC ";
  // Back in the menu, E edits the message.
  state.ActiveEditIndex = kSendSelection;
  const SourceChoice choice = SelectSourceFile(state, services, request);
  if (choice.ChosenFile == kMenuChoice) return;

  BlankRows(services, 3, 10);
  // M (or Q) at the device choice goes back to the menu, as everywhere else.
  if (SelectDevice(state, services, kDeviceTopRow) == 0) return;
  BlankRows(services, 3, 12);
  const std::string chosen_destination = Destination(link);
  PrintHere(services, 5, 21, choice.ChosenFile + " LOADED");
  PrintHere(services, 7, 21, "OUTPUT IS TO " + chosen_destination);
  PrintAt(services, 9, 21, qd::kWhite, "DO YOU WISH TO PROCESS THIS PROGRAM Y/N");
  if (!Confirmed(ReadKey(services))) return;
  // The bytes go to the chip in the socket, whose size may not be the
  // device's chosen.
  if (ChipInSocket(state, services, kSocketNoteRow) == nullptr) return;
  const std::string destination = Destination(link);
  if (destination != chosen_destination) {
    PrintAt(services, 7, 21, qd::kYellow, "OUTPUT IS TO " + destination + std::string(10, ' '));
  }

  state.DefaultFiles[kSendSelection] = choice.ChosenFile;
  SaveDefaults(state, services);
  EnterProgramMode(link, services);
  PrintAt(services, 15, 10, qd::kYellow, "SENDING " + choice.ChosenFile + " TO " + destination);

  const CompiledMessage message = CompileMessage(choice.LoadedText);
  if (message.OverflowLine != 0) {
    SwitchBoardOff(link, services);
    services.errors.Raise(qd::kOverflow);
  }
  // The whole EEPROM is written: what the message does not fill gets 0, and
  // what does not fit is never sent.
  std::vector<int> table(static_cast<std::size_t>(std::max(link.EepromBytes, 0)), 0);
  std::copy_n(message.Bytes.begin(), std::min(message.Bytes.size(), table.size()), table.begin());
  for (int& value : table) value &= 0xFF;
  // With read-back the whole EEPROM is read again from address 0 and compared
  // with what was sent.
  JobOutcome sent;
  JobOutcome verify;
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    sent = SendChipEeprom(link, services, table, link.EepromBytes, control);
    if (!sent.Stopped && link.ReadbackFlag == 1) {
      verify = VerifyEepromBytes(link, services, table, link.EepromBytes, control);
    }
  });
  if (sent.Stopped || verify.Stopped) {
    ShowStopped(link, services, kStoppedRow, sent.Stopped ? sent.At : verify.At, true);
    return;
  }

  if (link.ReadbackFlag == 1) {
    link.VerifyErrorCount = verify.Verify.Count;
    const int size = static_cast<int>(table.size());
    PrintAt(services, 16, 17, qd::kLightCyan,
            qd::PrintNumber(link.VerifyErrorCount) + "VERIFYING ERRORS FOUND OUT OF" +
                qd::PrintNumber(size) + "BYTES SENT");
    if (link.VerifyErrorCount > 0) {
      services.console->Beep();
      state.AdviceMode = false;
      AdviceScreen(state, services, size);  // it switches the board off itself
      return;
    }
  }
  PrintHere(services, 21, 20, std::string(42, ' '));
  PrintAt(services, 18, 6, qd::kYellow, "FINISHED SENDING " + choice.ChosenFile + " TO " + destination);
  LeaveProgramMode(link, services);
}

void ReadMessage(MainState& state, qd::Services& services) {
  LinkState& link = state.link;
  if (link.ReadbackFlag != 1) return;
  qd::Screen& screen = services.screen;
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const auto row = static_cast<std::size_t>(kReadSelection);
  const std::string output = facts.DestDir[row] + facts.DestName[row] + facts.DestExt[row];

  constexpr char kTitle[] = "********* READ EEPROM DATA MESSAGE FROM PIC ********";
  screen.SetColour(qd::kWhite);
  ClearPanel(services);
  PrintCentred(services, 2, kTitle);
  KeyLegendFull(services);
  PrintCentred(services, 2, kTitle);
  PrintAt(services, 3, 24, qd::kYellow, "OUTPUT IS TO " + output);
  screen.SetColour(qd::kWhite);
  if (SelectDevice(state, services, kDeviceTopRow) == 0) return;
  PrintAt(services, kDeviceTopRow + 7, 42, qd::kYellow, "PIC" + link.DeviceShortName + " SELECTED");
  PrintAt(services, 12, 21, qd::kLightCyan, "DO YOU WISH TO PROCESS THIS PROGRAM Y/N ?");
  if (!Confirmed(ReadKey(services))) return;
  // The bytes read are the chip's in the socket.
  if (ChipInSocket(state, services, kReadSocketNoteRow) == nullptr) return;
  SwitchBoardOff(link, services);

  // The file is created before the chip is powered, so a file that cannot be
  // made never leaves the board on.
  qd::Files& files = services.files;
  files.KeepReplaced(output);  // an earlier read-back may have become a message of the user's
  files.Open(kOutputFileNumber, output, qd::FileMode::kOutput);
  files.Write(kOutputFileNumber,
              ReadBackHeader(link.DeviceShortName, services.clock->Date(), services.clock->Time()));
  files.Write(kOutputFileNumber, "");
  EnterProgramMode(link, services);
  const int size = link.EepromBytes;
  PrintAt(services, 15, 7, qd::kYellow,
          "READING" + qd::PrintNumber(size) + "BYTE EEPROM MESSAGE FROM PIC" +
              link.DeviceShortName + " TO " + output);
  screen.SetColour(qd::kWhite);
  JobOutcome outcome;
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    outcome = ReadEepromBytes(
        link, services, size,
        [&](int, int value) { files.Write(kOutputFileNumber, ReadBackLine(value)); }, control);
  });
  if (outcome.Stopped) {
    // Half a read is no message: the file it would have replaced stays, and
    // so do the defaults that would have named it.
    files.DiscardAll();
    ShowStopped(link, services, kStoppedRow, outcome.At, false);
    return;
  }
  files.Close(kOutputFileNumber);
  // The read-back becomes S's message and what E edits only now that it is
  // whole and in its place: a read that fails or is killed leaves the
  // defaults as they were.
  state.ActiveEditIndex = kReadSelection;
  state.DefaultFiles[kSendSelection] = output;
  state.DefaultFiles[kReadSelection] = output;
  SaveDefaults(state, services);
  ShowKeptCopies(services, 16, 7);
  PrintHere(services, 21, 20, std::string(42, ' '));
  PrintAt(services, 18, 6, qd::kLightCyan,
          "FINISHED READING" + qd::PrintNumber(size) + "BYTE MESSAGE FROM PIC" +
              link.DeviceShortName + " TO " + output);
  LeaveProgramMode(link, services);
}

}  // namespace qdmain
