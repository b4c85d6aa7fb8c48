// The page for a HEX file that holds more than a program, and programming all
// of it: the erase first, the configuration word last, since the word may
// protect the chip and its send erases.
#include <algorithm>

#include "common/console/console.h"
#include "common/dos/numbers.h"
#include "common/pic/devices.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "main/config/config.h"
#include "main/config/config_62xa.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "main/programmer_names.h"
#include "main/program/device.h"
#include "main/program/job_screen.h"
#include "main/program/whole_hex_screen.h"
#include "main/program/socket.h"
#include "main/qdmain02.h"
#include "main/run/run_page.h"

namespace qdmain {

namespace {

constexpr char kTitle[] = "******* MORE THAN A PROGRAM IN THIS HEX FILE *******";
constexpr int kLabelColumn = 5;
constexpr int kValueColumn = 26;
// Size problems are listed from row 12, so two of them fit above this row; a third would share the
// row with the question.
constexpr int kQuestionRow = 14;
constexpr int kQuestionColumn = 20;
// The first question is 35 characters long from column 20 and ends at column 54, which leaves a
// gap before its answer.
constexpr int kAnswerColumn = 60;
// Rows 16 to 20 fill in as the parts are done; 22 stays empty until the end.
constexpr int kProgressRow = 22;
// The FINISHED line uses row 20 too. The two never meet, because a stopped job returns before that
// line is printed.
constexpr int kStoppedRow = 20;

void Row(qd::Services& services, int row, const std::string& label, const std::string& value) {
  PrintAt(services, row, kLabelColumn, qd::kWhite, label);
  PrintAt(services, row, kValueColumn, qd::kLightCyan, value);
}

// The title centred on row 2 in a double box, as the menu's.
void Title(qd::Services& services) {
  const int length = static_cast<int>(sizeof kTitle - 1);
  const int column = (80 - length) / 2;
  // Text columns count from 1 and are 8 pixels wide. The title has 52 characters, so it starts at
  // column 14 and covers pixels 104 to 519; the box then runs from 94 to 529, ten pixels clear on
  // each side. A longer or shorter title moves the box with it.
  const int left = (column - 1) * 8 - 10;
  const int right = (column - 1 + length) * 8 + 9;
  qd::DrawDoubleBox(services.screen, left, 9, right, 32, left + 4, 12, right - 3, 29, left + 29, 10);
  PrintAt(services, 2, column, qd::kYellow, kTitle);
}

// One part's report: the error count with read-back, else what was sent.
void PartReport(const LinkState& link, qd::Services& services, int row, int errors, int count,
                const std::string& unit) {
  const std::string text =
      link.ReadbackFlag == 1
          ? qd::PrintNumber(errors) + "VERIFYING ERRORS FOUND OUT OF" + qd::PrintNumber(count) + unit
          : qd::NumText(count) + " " + unit;
  PrintAt(services, row, 17, qd::kLightCyan, text);
}

}  // namespace

int HeldWordCount(const std::string& image, const HexResult& hex) {
  const WordImage words = HeldWords(image, hex.PlacedBytes);
  return static_cast<int>(std::count_if(words.begin(), words.end(), [](int word) { return word != kNoWord; }));
}

WholeHexChoice AskWholeHex(MainState& state, qd::Services& services, const HexExtras& extras,
                           const std::string& chosen_file, int words, int held_words,
                           const qd::pic::Device& device) {
  ClearPanel(services);
  Title(services);
  PrintAt(services, 4, kLabelColumn, qd::kLightCyan, chosen_file);
  services.screen.SetColour(qd::kWhite);
  services.screen.Print(" HOLDS BESIDES ITS" + qd::PrintNumber(held_words) + "PROGRAM WORDS:", false);

  if (extras.HasConfig()) {
    Row(services, 6, "CONFIGURATION WORD", std::string(1, '$').append(HexWord(extras.ConfigWord)));
    PrintAt(services, 7, 12, qd::kLightCyan, std::string(LegendOf(device)));
    PrintAt(services, 8, 13, qd::kLightCyan, BitString(extras.ConfigWord));
  } else {
    Row(services, 6, "CONFIGURATION WORD", "NONE");
  }
  Row(services, 9, "EEPROM BYTES", extras.Eeprom.empty() ? "NONE" : std::to_string(extras.EepromByteCount()));
  Row(services, 10, "ID WORDS", extras.HasIdWords() ? IdWordsText(extras) : "NONE");
  // The chip found by its ID when it is not the device chosen.
  Row(services, 11, &device == &ChosenDevice(state) ? "DEVICE CHOSEN LAST" : "CHIP IN THE SOCKET",
      "PIC" + std::string(device.Name) + " (" + std::to_string(device.ProgramWords) + " WORDS, " +
          std::to_string(device.EepromBytes) + " EEPROM BYTES)");

  const std::vector<std::string> problems = SizeProblems(extras, words, device);
  if (problems.empty()) {
    PrintAt(services, 12, kLabelColumn, qd::kLightGreen,
            "ALL OF IT: THE PIC IS ERASED FIRST AND ITS CONFIGURATION WRITTEN LAST");
    PrintAt(services, kQuestionRow, kQuestionColumn, qd::kYellow, "PROGRAM ALL OF IT Y/N (DEFAULT YES)");
    services.screen.SetColour(qd::kWhite);
    const std::string key = ReadKey(services);
    if (key == "\x1b") return WholeHexChoice::kMenu;  // Esc is no on our own pages
    const bool all = key != "N";
    PrintAt(services, kQuestionRow, kAnswerColumn, qd::kYellow, all ? "YES" : "NO ");
    return all ? WholeHexChoice::kAll : WholeHexChoice::kProgramOnly;
  }
  int row = 12;
  for (const std::string& problem : problems) PrintAt(services, row++, kLabelColumn, qd::kLightGreen, problem);
  services.console->Beep();
  PrintAt(services, kQuestionRow, kQuestionColumn, qd::kYellow, "SEND THE PROGRAM WORDS ONLY Y/N (DEFAULT NO)");
  services.screen.SetColour(qd::kWhite);
  if (ReadKey(services) != "Y") return WholeHexChoice::kMenu;
  PrintAt(services, kQuestionRow, kAnswerColumn + 5, qd::kYellow, "YES");
  return WholeHexChoice::kProgramOnly;
}

void ProgramWholeHex(MainState& state, qd::Services& services, const std::string& image,
                     const HexResult& hex, const std::string& chosen_file, const qd::pic::Device& device) {
  LinkState& link = state.link;
  const HexExtras& extras = hex.Extras;
  ChipImage chip;
  // Only the words the file holds: the erase leaves the gaps as the file means them.
  chip.Words = HeldWords(image, hex.PlacedBytes);
  chip.Eeprom = extras.Eeprom;
  chip.IdWords = extras.IdWords;
  chip.ConfigWord = extras.ConfigWord;

  int errors = 0;
  int sent = 0;
  ChipImageOutcome outcome;
  auto part_done = [&](ChipPart part, const JobOutcome& done) {
    if (done.Stopped) return;
    errors += done.Verify.Count;
    sent += done.Sent;
    switch (part) {
      case ChipPart::kProgram:
        if (link.ReadbackFlag == 1) PartReport(link, services, 16, done.Verify.Count, done.Sent, "BYTES SENT");
        break;
      case ChipPart::kEeprom:
        PartReport(link, services, 17, done.Verify.Count, done.Sent, "EEPROM BYTES SENT");
        break;
      case ChipPart::kIdWords:
        PartReport(link, services, 18, done.Verify.Count, done.Sent, done.Sent == 1 ? "ID WORD SENT" : "ID WORDS SENT");
        break;
      case ChipPart::kConfig:
        break;
    }
  };
  ShowSendingLine(services, chosen_file, "PIC");
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    outcome = ProgramDeviceImage(link, services, device, chip, control, part_done);
  });
  if (outcome.Stopped) {
    // Programmed whole only when the verify of the last part was stopped.
    const ChipPart last = extras.HasConfig()     ? ChipPart::kConfig
                          : extras.HasIdWords()  ? ChipPart::kIdWords
                          : !extras.Eeprom.empty() ? ChipPart::kEeprom
                                                   : ChipPart::kProgram;
    ShowStopped(link, services, kStoppedRow, outcome.StoppedAt, outcome.StoppedAt.Part == last);
    return;
  }
  RecordSent(services, chosen_file);
  if (outcome.ConfigSent) {
    std::string text = "CONFIGURATION SENT";
    if (link.ReadbackFlag == 1) {
      const int read = outcome.ConfigRead;
      // A chip whose unimplemented bits read 1 (not the 16C84's, which may
      // read as written) is compared on the bits it implements.
      const bool own_bits = device.Config != qd::pic::ConfigLayout::k16C84;
      const ConfigCheck check = CheckConfig(own_bits ? extras.ConfigWord | device.ConfigUnimplemented : extras.ConfigWord,
                                            read, link.DeviceType);
      const bool verified = check != ConfigCheck::kNotVerified;
      text = verified ? "CONFIGURATION VERIFIED" : std::string("CONFIGURATION NOT VERIFIED, READ $").append(HexWord(read));
      if (check == ConfigCheck::kVerifiedLowBits) text += kLowBitsVerified;
      errors += verified ? 0 : 1;
    }
    ++sent;
    PrintAt(services, 19, 18, qd::kLightCyan, text);
  }
  if (errors > 0) {
    services.console->Beep();
    link.VerifyErrorCount = errors;
    state.AdviceMode = false;
    AdviceScreen(state, services, sent);  // it switches the board off itself
    return;
  }
  PrintAt(services, 20, 18, qd::kYellow, "FINISHED SENDING " + chosen_file + " AT " + services.clock->Time());
  LeaveProgramMode(link, services);
}

}  // namespace qdmain
