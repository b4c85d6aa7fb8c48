// Option 1's screens: the send/read-back offer, the read-back with both
// legends, and the send dialog for the 16x84 and the 16F87x.
#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "main/config/config.h"
#include "main/config/config_62xa.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "main/programmer_names.h"
#include "main/program/job_screen.h"
#include "main/program/socket.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr int kQuestionColumn = 20;
constexpr int kAnswerColumn = 60;
constexpr int kAnswerColour = qd::kYellow;
constexpr int kQuestionColour = qd::kWhite;
constexpr int kStatusRow = 20;
constexpr int kStatusColumn = 24;
constexpr int kProgressRow = 22;
// The rows the pages leave free for the chip found in the socket: on the
// send/read-back question's page and the 16F87x's send dialog, on the
// 16x84's, and on the read-back.
constexpr int kSocketNoteRow = 15;
constexpr int kSocketNoteRow84 = 13;
constexpr int kReadSocketNoteRow = 12;


// The oscillator choice 1..4 (Enter: 2); 0 for a key that is no choice.
// 5 to 9 are passed over.
int AskOscillator(qd::Services& services) {
  for (;;) {
    const std::string key = ReadKey(services);
    if (IsEnter(key)) return 2;
    const double choice = qd::ParseNumber(key);
    // "3" gives 3 and "0" gives 0, while "7" goes round for another key with no message. The
    // caller ends the dialog on 0.
    if (choice <= 4) return choice >= 1 ? static_cast<int>(choice) : 0;
  }
}

// With read-back the word is read again and compared (see CheckConfig); the
// result stands where the finished line does. False after a mismatch, which
// has been shown with the bits read under the ones sent.
bool VerifyConfig(MainState& state, qd::Services& services, const qd::pic::Device& chip, int value, bool f87x) {
  LinkState& link = state.link;
  ProgramPulseDelay(link, services);
  const int read = ReadBackConfig(link, services);
  const ConfigCheck check = chip.Config == qd::pic::ConfigLayout::k16F87xA ? CheckConfig87xA(value, read)
                                                                         : CheckConfig(value, read, link.DeviceType);
  if (check == ConfigCheck::kVerified) {
    PrintAt(services, kStatusRow, kStatusColumn, kAnswerColour, std::string(kConfigVerified));
    return true;
  }
  if (check == ConfigCheck::kVerifiedLowBits) {
    services.screen.SetColour(kAnswerColour);
    PrintCentred(services, kStatusRow, "CONFIGURATION VERIFIED" + std::string(kLowBitsVerified));
    return true;
  }
  // The row under the bits sent: on the 16F87x page the warning stands there,
  // and the send it warned of is over.
  const int bits_row = f87x ? 18 : 16;
  if (f87x) PrintAt(services, bits_row, 3, qd::kLightGreen, std::string(76, ' '));
  PrintAt(services, bits_row, 3, qd::kLightGreen, "READ BACK");
  PrintAt(services, bits_row, 13, qd::kLightGreen, BitString(read));
  PrintAt(services, kStatusRow, kStatusColumn, qd::kLightGreen, std::string(kConfigNotVerified));
  return false;
}

}  // namespace

// The Enter key arrives as a single carriage return.
bool IsEnter(const std::string& key) { return key == std::string(1, '\r'); }

// A yes/no question at column 20 of its row; the answer shows at column 60.
// `yes_is_default` says which answer a key other than the non-default one takes.
bool AskYesNo(qd::Services& services, int row, const std::string& question, bool yes_is_default) {
  PrintAt(services, row, kQuestionColumn, kQuestionColour, question);
  const std::string key = ReadKey(services);
  // Enter or a stray key gives YES for the power-on reset and NO for the watchdog.
  const bool yes = yes_is_default ? key != "N" : key == "Y";
  // "NO " is padded to the width of "YES".
  PrintAt(services, row, kAnswerColumn, kAnswerColour, yes ? "YES" : "NO ");
  return yes;
}

void ConfigureChip(MainState& state, qd::Services& services) {
  ClearPanel(services);
  bool read_back = false;
  if (state.link.ReadbackFlag == 1) {
    // The title keeps the colour the menu left (11).
    services.screen.Locate(2, 14);
    services.screen.Print("******* SEND/READBACK PIC 84/87 CONFIG FACTORS *******");
    PrintAt(services, 4, 5, qd::kYellow,
            "Do you wish to Send or Read PIC Config values, S/R?    (Default = Send)");
    read_back = ReadKey(services) == "R";
  }
  // Either way the chip in the socket decides the page that follows.
  std::string note;
  const qd::pic::Device* chip = ChipInSocket(state, services, kSocketNoteRow, &note);
  if (chip == nullptr) return;
  if (read_back) {
    ReadBackConfigScreen(state, services, *chip, note);
    return;
  }
  SendConfigFor(state, services, *chip, note);
}

void SendConfigFor(MainState& state, qd::Services& services, const qd::pic::Device& chip,
                   const std::string& socket_note) {
  switch (chip.Config) {
    case qd::pic::ConfigLayout::k16F62xA:
      SendConfigDialog62xa(state, services, chip);
      return;
    case qd::pic::ConfigLayout::k16C84:
    case qd::pic::ConfigLayout::k16F84:
    case qd::pic::ConfigLayout::k16F87x:
    case qd::pic::ConfigLayout::k16F87xA:
      break;
  }
  SendConfigDialog(state, services, chip, socket_note);
}

void ReadBackConfigScreen(MainState& state, qd::Services& services, const qd::pic::Device& chip,
                          const std::string& socket_note) {
  ClearPanel(services);
  PrintAt(services, 2, 15, qd::kLightCyan, "******* READBACK PIC 84/87 CONFIG FACTORS *******");
  PrintAt(services, 4, 3, qd::kLightCyan,
          "Reading back Config from PIC16C84 may be unreliable if it is code protected.");
  PrintAt(services, 6, 3, qd::kLightCyan,
          "PIC16F84 and PIC16F87x should read reliably even if code protection is On.");
  PrintAt(services, 8, 3, qd::kLightCyan,
          "See PIC data sheets for more information on Config values, but note that");
  PrintAt(services, 9, 3, qd::kLightCyan,
          "code protection (CP) is On if its bit is 0, Off if bit is 1. However, the ");
  PrintAt(services, 10, 3, qd::kLightCyan,
          "author finds that only bit 4 of the PIC16F84 has any effect on its code");
  PrintAt(services, 11, 3, qd::kLightCyan, "protection - bits 5-13 seem to do nothing.");

  const int value = ReadBackConfig(state.link, services);

  PrintAt(services, 13, 13, qd::kYellow, "Bits 13  12  11  10   9   8   7   6   5   4   3   2   1   0");
  PrintAt(services, 14, 8, qd::kYellow, "PIC16F84  " + std::string(kLegend16x84));
  PrintAt(services, 15, 19, qd::kYellow, BitString(value));
  PrintAt(services, 16, 8, qd::kYellow, "PIC16F87x " + std::string(kLegend16F87x));
  if (chip.Config == qd::pic::ConfigLayout::k16F87xA) {
    PrintAt(services, 17, 8, qd::kYellow, "PIC16F87xA" + std::string(kLegend16F87xA));
  } else if (chip.Config == qd::pic::ConfigLayout::k16F62xA) {
    PrintAt(services, 17, 7, qd::kYellow, "PIC16F62xA " + std::string(kLegend62xa));
  }
  if (!socket_note.empty()) PrintAt(services, kReadSocketNoteRow, 21, qd::kLightGreen, socket_note);
  services.screen.SetColour(qd::kWhite);
  LeaveProgramMode(state.link, services);
}

void SendConfigDialog(MainState& state, qd::Services& services, const qd::pic::Device& chip,
                      const std::string& socket_note) {
  LinkState& link = state.link;
  const bool f87xa = chip.Config == qd::pic::ConfigLayout::k16F87xA;
  ClearPanel(services);
  PrintAt(services, 2, 17, qd::kLightCyan, "******* SEND PIC 84/87 CONFIG FACTORS *******");
  PrintAt(services, 3, 20, qd::kWhite, "1  LP LOW POWER CRYSTAL     32kHz - 200kHz");
  PrintAt(services, 4, 20, qd::kWhite, "2  XT MEDIUM SPEED CRYSTAL  100kHz - 4MHz");
  PrintAt(services, 5, 20, qd::kWhite, "3  HS HIGH SPEED CRYSTAL    4MHz - 10MHz");
  PrintAt(services, 6, 20, qd::kWhite, "4  RC RESISTOR-CAPACITOR OSCILLATOR");
  PrintAt(services, 4, 10, qd::kYellow, "DEFAULT");
  PrintAt(services, 7, 23, qd::kLightCyan, "WHICH OSCILLATOR TYPE ?");

  ConfigAnswers answers;
  answers.oscillator = AskOscillator(services);
  if (answers.oscillator == 0) return;
  PrintAt(services, 7, 60, qd::kYellow,
          std::string(kOscillatorNames[static_cast<std::size_t>(answers.oscillator - 1)]) + " SELECTED");
  answers.watchdog = AskYesNo(services, 8, "ENABLE WATCHDOG TIMER Y/N (DEFAULT NO)", false);
  answers.power_on_reset = AskYesNo(services, 9, "ENABLE POWER-ON RESET Y/N (DEFAULT YES)", true);

  if (f87xa) {
    // The chip is known: the 16F87x's questions, for its own bits.
    PrintAt(services, 10, 20, qd::kYellow, "FOR PIC" + std::string(chip.Name));
    answers.f87x = true;
  } else {
    PrintAt(services, 10, 20, qd::kYellow, "FOR PIC 'F87x Y/N ?");
    services.screen.SetColour(qd::kWhite);
    services.screen.Print("  (DEFAULT NO = '84)", false);
    answers.f87x = ReadKey(services) == "Y";
  }
  // The chip found stands on the row its dialog leaves free.
  if (!socket_note.empty()) {
    PrintAt(services, answers.f87x ? kSocketNoteRow : kSocketNoteRow84, 21, qd::kLightGreen, socket_note);
  }
  if (!answers.f87x) {
    const int value = ConfigValue(answers);
    PrintAt(services, 10, 60, qd::kYellow, "'84 SELECTED");
    PrintAt(services, 11, 3, qd::kLightGreen,
            "PIC16x84 config val set for 14 bits to ensure full Code Protection turn off");
    PrintAt(services, 12, 12, qd::kLightGreen,
            "Amendment added with V2.4c. Config val =" + qd::NumText(value) + ". Bits  =");
    PrintAt(services, 14, 12, qd::kLightGreen, std::string(kLegend16x84));
    PrintAt(services, 15, 13, qd::kLightGreen, BitString(value));
    services.screen.SetColour(qd::kYellow);
  } else {
    PrintAt(services, 10, 60, qd::kYellow, f87xa ? "F87xA SELECTED" : "F87x SELECTED");
    PrintAt(services, 2, 20, qd::kYellow,
            f87xa ? "******* CONFIGURE PIC16F87xA FACTORS *******" : "******* CONFIGURE PIC16F87x FACTORS *******");
    answers.brown_out = AskYesNo(services, 11, "ENABLE BROWN-OUT RESET Y/N (DEFAULT NO)", false);
    answers.low_voltage_programming =
        AskYesNo(services, 12, "ENABLE LOW-VOLTS PROG Y/N (DEFAULT NO)", false);
    answers.flash_write = AskYesNo(services, 13, "ENABLE FLASH PROG MEM Y/N (DEFAULT NO)", false);
    answers.debug = AskYesNo(services, 14, "ENABLE DEBUG OPTION Y/N (DEFAULT NO)", false);
    PrintAt(services, 16, 12, qd::kLightGreen, std::string(f87xa ? kLegend16F87xA : kLegend16F87x));
    PrintAt(services, 17, 13, qd::kLightGreen, BitString(f87xa ? ConfigValue87xA(answers) : ConfigValue(answers)));
  }
  const int value = f87xa ? ConfigValue87xA(answers) : ConfigValue(answers);

  // The send is the chip's erase: it has to come before programming.
  PrintAt(services, 18, 3, qd::kLightGreen, std::string(kConfigLoadErases));
  PrintAt(services, 19, 20, qd::kYellow, std::string(kLoadConfigQuestion));
  services.screen.SetColour(qd::kWhite);
  const std::string key = ReadKey(services);
  if (key != "Y" && !IsEnter(key)) return;

  PrintAt(services, 19, 60, qd::kYellow, "YES");
  EnterProgramMode(link, services);
  PrintAt(services, kStatusRow, kStatusColumn, qd::kYellow, std::string(kSendingConfig));
  // The erase is one step: its line shows while it works, with nothing to stop.
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    control.OnProgress({ChipPart::kConfig, JobPass::kSending, 0, 1});
    SendDeviceConfigWord(link, services, chip, value);
  });
  PrintAt(services, kStatusRow, kStatusColumn, qd::kYellow, std::string(kFinishedConfig));
  if (link.ReadbackFlag == 1 && !VerifyConfig(state, services, chip, value, answers.f87x)) {
    SwitchBoardOff(link, services);
    services.console->Beep();
    PrintAt(services, 21, 27, qd::kWhite, "PRESS ANY KEY TO CONTINUE");
    ReadKey(services);
    link.VerifyErrorCount = 1;
    state.AdviceMode = false;
    AdviceScreen(state, services, 1);
    return;
  }
  services.screen.SetColour(qd::kWhite);
  LeaveProgramMode(link, services);
}

}  // namespace qdmain
