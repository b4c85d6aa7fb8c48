// Option 1's send dialog for the PIC16F627A, 16F628A and 16F648A: the eight
// oscillator modes in two columns, then one row per question, each answered
// at column 60 as on the other chips' dialogs.
#include "common/dos/numbers.h"
#include "common/pic/config_62xa.h"
#include "common/platform/services.h"
#include "common/programmer/algorithm_62xa.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "common/screen/page.h"
#include "main/config/config.h"
#include "main/config/config_62xa.h"
#include "main/program/job_screen.h"
#include "main/programmer_names.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

namespace pic = qd::pic;

constexpr int kQuestionColumn = 20;
constexpr int kAnswerColumn = 60;
constexpr int kAnswerColour = qd::kYellow;
constexpr int kFirstModeRow = 3;
// Mode index 0..7 picks its column by index / 4 and its row by index % 4, so these two columns
// hold at most eight modes; a longer oscillator table would index past the end.
constexpr int kModeColumns[] = {10, 46};
constexpr int kModesPerColumn = 4;
constexpr int kOscillatorRow = 7;
constexpr int kFirstQuestionRow = 8;
constexpr int kWarningRow = 15;
constexpr int kLegendRow = 16;
constexpr int kStatusRow = 20;
constexpr int kStatusColumn = 24;
constexpr int kProgressRow = 22;
constexpr int kDefaultOscillator = 2;  // XT
constexpr int kModeCount = static_cast<int>(pic::kOscillators62xa.size());

constexpr char kMclrOffWarning[] =
    "MCLR OFF WITH INTOSC: THIS BOARD MAY NOT GET THE PIC INTO PROGRAMMING AGAIN";

// The mode 1..8 (Enter: XT); 0 for a key that is no choice; 9 is passed over.
int AskOscillator(qd::Services& services) {
  for (;;) {
    const std::string key = ReadKey(services);
    if (IsEnter(key)) return kDefaultOscillator;
    const double choice = qd::ParseNumber(key);
    // Anything above the mode count fails this test and loops for another key. Anything below 1
    // comes back as 0, which the dialog takes as leaving without a send.
    if (choice <= kModeCount) return choice >= 1 ? static_cast<int>(choice) : 0;
  }
}

void ShowModes(qd::Services& services) {
  for (int mode = 0; mode < kModeCount; ++mode) {
    // Index 5 (mode 6) lands in row 3 + 1 = 4 of the second column, at 46.
    const int row = kFirstModeRow + mode % kModesPerColumn;
    const int column = kModeColumns[mode / kModesPerColumn];
    PrintAt(services, row, column, qd::kWhite,
            std::to_string(mode + 1) + "  " +
                std::string(pic::kOscillators62xa[static_cast<std::size_t>(mode)].Description));
  }
  // The default is counted from 1, hence the - 1: mode 2 puts the mark on row 4, beside its entry
  // in the first column.
  PrintAt(services, kFirstModeRow + kDefaultOscillator - 1, 2, qd::kYellow, "DEFAULT");
}

// With read-back the word is read again and its implemented bits compared.
bool VerifyConfig62xa(LinkState& link, qd::Services& services, int value) {
  ProgramPulseDelay(link, services);
  const int read = ReadBackConfig(link, services);
  // Bits 12..9 may read back differently and still pass; the word shown on a mismatch is the whole
  // one read.
  if (CheckConfig62xa(value, read) == ConfigCheck::kVerified) {
    PrintAt(services, kStatusRow, kStatusColumn, kAnswerColour, kConfigVerified);
    return true;
  }
  // Row 18 still holds the 76-character erase notice, so it is blanked in full before the shorter
  // read-back text goes there. The digits start at column 13, right under the sent word on row 17,
  // so the two can be compared bit by bit.
  PrintAt(services, kLegendRow + 2, 3, qd::kLightGreen, std::string(76, ' '));
  PrintAt(services, kLegendRow + 2, 3, qd::kLightGreen, "READ BACK");
  PrintAt(services, kLegendRow + 2, 13, qd::kLightGreen, BitString(read));
  PrintAt(services, kStatusRow, kStatusColumn, qd::kLightGreen, kConfigNotVerified);
  return false;
}

}  // namespace

// Runs in two halves: the questions only fill `answers`, and the programmer is not used until the
// load question is accepted. Both early returns lie before EnterProgramMode, so they have nothing
// to undo.
void SendConfigDialog62xa(MainState& state, qd::Services& services, const pic::Device& device) {
  LinkState& link = state.link;
  ClearPanel(services);
  services.screen.SetColour(qd::kLightCyan);
  PrintCentred(services, 2, "******* SEND PIC" + std::string(device.Name) + " CONFIG FACTORS *******");
  ShowModes(services);
  PrintAt(services, kOscillatorRow, 23, qd::kLightCyan, "WHICH OSCILLATOR TYPE ?");

  ConfigAnswers62xa answers;
  answers.oscillator = AskOscillator(services);
  if (answers.oscillator == 0) return;
  PrintAt(services, kOscillatorRow, kAnswerColumn, kAnswerColour,
          std::string(pic::kOscillators62xa[static_cast<std::size_t>(answers.oscillator - 1)].Name) +
              " SELECTED");
  // Seven questions take rows 8 to 14, which leaves row 15 for the warning; one more question
  // would run into it.
  int row = kFirstQuestionRow;
  answers.mclr = AskYesNo(services, row++, "ENABLE MCLR RESET PIN Y/N (DEFAULT YES)", true);
  answers.brown_out = AskYesNo(services, row++, "ENABLE BROWN-OUT RESET Y/N (DEFAULT NO)", false);
  answers.low_voltage_programming =
      AskYesNo(services, row++, "ENABLE LOW-VOLTS PROG Y/N (DEFAULT NO)", false);
  answers.data_protection = AskYesNo(services, row++, "PROTECT DATA EEPROM Y/N (DEFAULT NO)", false);
  answers.code_protection = AskYesNo(services, row++, "PROTECT PROGRAM CODE Y/N (DEFAULT NO)", false);
  answers.power_on_reset = AskYesNo(services, row++, "ENABLE POWER-ON RESET Y/N (DEFAULT YES)", true);
  answers.watchdog = AskYesNo(services, row++, "ENABLE WATCHDOG TIMER Y/N (DEFAULT NO)", false);

  // The word is fixed here and used unchanged for the display, the send and the check. Defaults
  // with brown-out and watchdog both answered yes give 3F21h + 40h + 04h = 3F65h.
  const int value = ConfigValue62xa(answers);
  // Such a part runs its program as soon as the board powers it, before the
  // programming voltage can stop it.
  if (pic::RunsBeforeProgramming62xa(static_cast<std::uint16_t>(value))) {
    // This only informs: the word can still be sent.
    PrintAt(services, kWarningRow, 3, qd::kLightGreen, kMclrOffWarning);
  }
  PrintAt(services, kLegendRow, 12, qd::kLightGreen, kLegend62xa);
  // One column right of the legend, because BitString drops its leading blank; each digit then
  // stands under the second letter of its bit's name.
  PrintAt(services, kLegendRow + 1, 13, qd::kLightGreen, BitString(value));
  PrintAt(services, 18, 3, qd::kLightGreen, kConfigLoadErases);
  PrintAt(services, 19, kQuestionColumn, qd::kYellow, kLoadConfigQuestion);
  services.screen.SetColour(qd::kWhite);
  const std::string key = ReadKey(services);
  if (key != "Y" && !IsEnter(key)) return;

  PrintAt(services, 19, kAnswerColumn, qd::kYellow, "YES");
  // From here on each way out must end the programming session: LeaveProgramMode after a good
  // send, SwitchBoardOff after a failed check.
  EnterProgramMode(link, services);
  PrintAt(services, kStatusRow, kStatusColumn, qd::kYellow, kSendingConfig);
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    control.OnProgress({ChipPart::kConfig, JobPass::kSending, 0, 1});
    SendConfigWord62xa(link, services, value);
  });
  // The status texts are all 28 characters wide, so each one fully covers the one before it at the
  // same spot.
  PrintAt(services, kStatusRow, kStatusColumn, qd::kYellow, kFinishedConfig);
  // Without read-back the check is skipped and the send ends as a success, with the finished text
  // left standing.
  if (link.ReadbackFlag == 1 && !VerifyConfig62xa(link, services, value)) {
    // The board goes off before the wait for a key, so it does not stay on for as long as the user
    // takes to answer.
    SwitchBoardOff(link, services);
    services.console->Beep();
    PrintAt(services, 21, 27, qd::kWhite, "PRESS ANY KEY TO CONTINUE");
    ReadKey(services);
    link.VerifyErrorCount = 1;
    state.AdviceMode = 0;
    AdviceScreen(state, services, 1);
    return;
  }
  services.screen.SetColour(qd::kWhite);
  LeaveProgramMode(link, services);
}

}  // namespace qdmain
