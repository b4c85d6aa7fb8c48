#include "main/program/program.h"

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "main/hex/hexconv.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "common/programmer/whole_hex.h"
#include "main/programmer_names.h"
#include "main/program/device.h"
#include "main/program/job_screen.h"
#include "main/program/socket.h"
#include "main/program/whole_hex_screen.h"
#include "main/qdmain02.h"
#include "main/run/run_page.h"
#include "main/select.h"

namespace qdmain {

namespace {

constexpr char kChip[] = "PIC";
constexpr int kStatsRow = 8;
constexpr int kProgressRow = 16;  // where the verify count goes once the job is done
constexpr int kStoppedRow = 17;
constexpr int kDeviceTopRow = 4;
constexpr char kNothingSent[] = "Nothing has been sent to the PIC.";

SourceRequest ProgramRequest(const MainState& state, int option, std::string title) {
  SourceRequest request = FileRequest(state, option, std::move(title));
  request.DestinationText = kChip;  // the chip itself, whatever the facts row says
  return request;
}

void BlankRows(qd::Services& services, int first, int last) {
  for (int row = first; row <= last; ++row) {
    services.screen.Locate(row, 8);
    services.screen.Print(std::string(70, ' '), false);
  }
}

// A program larger than the chip would wrap round onto word 0: it is refused
// before anything is sent, a HEX file's with the line that goes past the
// chip's last word.
void RefuseOversize(qd::Services& services, int words, const qd::pic::Device& device,
                    const HexResult* hex) {
  BlankRows(services, 23, 23);  // the file prompt's legend: no file is asked for now
  if (hex != nullptr) {
    for (const HexLineBeyond& beyond : hex->LinesBeyond) {
      if (beyond.Words != device.ProgramWords) continue;
      HexResult report;
      report.DamagedLine = beyond.Line;
      report.DamagedLineNumber = beyond.LineNumber;
      report.DamagedReason = "holds words past the PIC" + std::string(device.Name) + "'s last word, " +
                             std::to_string(device.ProgramWords - 1) + ".";
      ReportDamagedRecord(services, report, kNothingSent);
      return;
    }
  }
  PrintAt(services, 20, 3, qd::kLightGreen, SizeProblems(HexExtras{}, words, device).front());
  PrintAt(services, 22, 3, qd::kLightGreen, kNothingSent);
  services.console->Beep();
  PrintAt(services, 24, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
  services.screen.Locate(1, 1);
  ReadKey(services);
}

// Whether the `words` the image sends fit the device chosen last. When they
// do not, the device selection is shown (a user of another chip has not
// chosen it yet, since setup chooses the 16C84), and the image is refused
// only when it does not fit the device chosen there either.
bool FitsChip(MainState& state, qd::Services& services, int words, int stats_words,
              const std::string& chosen_file, const HexResult* hex) {
  LinkState& link = state.link;
  if (words <= ChosenDevice(state).ProgramWords) return true;
  BlankRows(services, 3, 12);
  if (SelectDevice(state, services, kDeviceTopRow) == 0) return false;
  BlankRows(services, 3, 12);
  services.screen.Locate(21, 8);
  services.screen.Print(std::string(70, ' '), false);
  const qd::pic::Device& device = ChosenDevice(state);
  ShowLoadStats(services, chosen_file, stats_words, kStatsRow, &device);
  PrintAt(services, 11, 21, qd::kYellow, "PIC" + link.DeviceShortName + " SELECTED");
  if (words <= device.ProgramWords) return true;
  RefuseOversize(services, words, device, hex);
  return false;
}

}  // namespace

void ProgramFromObj(MainState& state, qd::Services& services) {
  const SourceChoice choice = SelectSourceFile(
      state, services,
      ProgramRequest(state, 2, "********* PROGRAM PIC 84/87 FROM TASM BINARY CODE ********"));
  if (choice.ChosenFile == kMenuChoice) return;
  // The binary-to-HEX conversion offers the same file next; one rewrite holds both.
  state.DefaultFiles[5] = choice.ChosenFile;
  state.DefaultFiles[2] = choice.ChosenFile;
  SaveDefaults(state, services);
  ProgramImage(state, services, choice.LoadedText, StartWords, choice.ChosenFile, "", false);
}

void ProgramFromHex(MainState& state, qd::Services& services) {
  services.screen.SetColour(qd::kWhite);
  const SourceChoice choice = SelectSourceFile(
      state, services,
      ProgramRequest(state, 3, "********* PROGRAM PIC 84/87 FROM MPASM HEX CODE ********* "));
  if (choice.ChosenFile == kMenuChoice) return;
  state.DefaultFiles[3] = choice.ChosenFile;
  SaveDefaults(state, services);
  services.files.CloseAll();

  const qd::FunctionFacts& facts = state.FunctionFacts;
  const std::string temporary = facts.DestDir[4] + "TEMPFILE" + facts.DestExt[4];
  const HexResult result =
      ConvertHexRecords(state, services, choice.ChosenFile, temporary, HexMode::kTemporaryImage);
  if (result.Outcome == HexOutcome::kDamagedRecord) {
    // A damaged file must never reach the chip as if it were sound.
    ReportDamagedRecord(services, result, "Nothing has been sent to the PIC.");
    return;
  }

  qd::Files& files = services.files;
  files.Open(kSourceFileNumber, temporary, qd::FileMode::kBinary);
  const long length = files.Length(kSourceFileNumber);
  std::string image =
      files.ReadBytes(kSourceFileNumber, static_cast<std::size_t>(length > 0 ? length : 0));
  files.Close(kSourceFileNumber);
  ProgramImage(state, services, std::move(image), "", choice.ChosenFile, result.HighAddressLine,
               true, &result);
}

void ProgramImage(MainState& state, qd::Services& services, std::string image,
                  std::string_view start_words, const std::string& chosen_file,
                  const std::string& high_address_line, bool from_hex, const HexResult* hex) {
  qd::Screen& screen = services.screen;
  LinkState& link = state.link;
  if (from_hex) {
    PrintAt(services, 13, 4, qd::kLightGreen,
            "Sends HEX files in their entirity unless/until Config values found in code");
    screen.Locate(1, 1);
  }
  // The line end that ends an .OBJ is not code; the image made from a HEX
  // file has none, so there the same two bytes are a word (0D0Ah).
  if (!from_hex) image = ObjImage(std::move(image));
  image.insert(0, start_words);
  // An odd last byte is still programmed (low byte 0) but counted nowhere.
  const auto words = static_cast<int>(image.size() / 2);
  ShowLoadStats(services, chosen_file, words, kStatsRow, &ChosenDevice(state));

  PrintAt(services, 11, 21, qd::kWhite, "DO YOU WISH TO PROCESS THIS PROGRAM Y/N ?");
  const std::string key = ReadKey(services);
  if (key != "Y" && key != std::string(1, qd::kEnter)) return;
  // Which chip is in the socket comes first: the checks and pages follow it.
  const qd::pic::Device* chip = ChipInSocket(state, services, kSocketRow);
  if (chip == nullptr) return;
  // The odd last byte is a word on the wire, and must fit too.
  const WordImage program = WordsOfBytes(image);
  const bool by_id = link.ReadbackFlag == 1 && chip->HasDeviceId();
  if (static_cast<int>(program.size()) > chip->ProgramWords) {
    SwitchBoardOff(link, services);
    if (by_id) {
      RefuseOversize(services, static_cast<int>(program.size()), *chip, hex);
      return;
    }
    if (!FitsChip(state, services, static_cast<int>(program.size()), words, chosen_file, hex)) return;
    chip = &ChosenDevice(state);
  }
  if (hex != nullptr && hex->Extras.Any()) {
    SwitchBoardOff(link, services);  // a page waits for the user
    switch (AskWholeHex(state, services, hex->Extras, chosen_file, words, HeldWordCount(image, *hex), *chip)) {
      case WholeHexChoice::kMenu:
        return;
      case WholeHexChoice::kAll:
        ProgramWholeHex(state, services, image, *hex, chosen_file, *chip);
        return;
      case WholeHexChoice::kProgramOnly:
        break;
    }
  }

  EnterProgramMode(link, services);
  ShowSendingLine(services, chosen_file, kChip);
  JobLine progress(services, kProgressRow);
  JobOutcome outcome;
  RunJob(progress, [&](const JobControl& control) {
    outcome = ProgramDeviceWords(link, services, *chip, program, control);
  });
  if (outcome.Stopped) {
    ShowStopped(link, services, kStoppedRow, outcome.At, true);
    return;
  }
  link.VerifyErrorCount = outcome.Verify.Count;
  RecordSent(services, chosen_file);

  screen.SetColour(qd::kLightCyan);
  screen.Locate(16, 17);
  if (link.ReadbackFlag == 1) {
    screen.Print(qd::PrintNumber(link.VerifyErrorCount) + "VERIFYING ERRORS FOUND OUT OF" +
                     qd::PrintNumber(words) + "BYTES SENT",
                 false);
    if (link.VerifyErrorCount > 0) {
      services.console->Beep();
      state.AdviceMode = false;
      AdviceScreen(state, services, words);  // it switches the board off itself
      return;
    }
  }
  PrintAt(services, 17, 18, qd::kYellow,
          "FINISHED SENDING " + chosen_file + " AT " + services.clock->Time());
  if (!high_address_line.empty()) {
    PrintAt(services, 18, 7, qd::kLightGreen, HighAddressText(high_address_line));
    PrintAt(services, 19, 17, qd::kLightGreen, high_address_line);
    services.console->Beep();
    PrintAt(services, 20, 4, qd::kLightGreen,
            "Code sent until this point. It may only be an embedded MPASM Config value.");
    screen.SetColour(qd::kYellow);
  }
  LeaveProgramMode(link, services);
}

}  // namespace qdmain
