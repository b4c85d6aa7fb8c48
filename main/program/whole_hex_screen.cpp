// The page for a HEX file that holds more than a program, and programming all
// of it: the erase first, the configuration word last, since the word may
// protect the chip and its send erases.
#include "common/console/console.h"
#include "common/dos/numbers.h"
#include "common/pic/devices.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "main/config/config.h"
#include "main/program/device.h"
#include "common/programmer/link.h"
#include "main/program/whole_hex_screen.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kTitle[] = "******* MORE THAN A PROGRAM IN THIS HEX FILE *******";
constexpr int kLabelColumn = 5;
constexpr int kValueColumn = 26;
constexpr int kQuestionRow = 14;
constexpr int kQuestionColumn = 20;
constexpr int kAnswerColumn = 60;
constexpr int kErasedConfig = 0x3FFF;

const qd::pic::Device& ChosenDevice(const LinkState& link) {
  return DeviceOfType(link.DeviceType >= 1 && link.DeviceType <= kDeviceCount ? link.DeviceType : 1);
}

bool Is87x(const qd::pic::Device& device) { return device.TheFamily == qd::pic::Family::k16F87x; }

void Row(qd::Services& services, int row, const std::string& label, const std::string& value) {
  PrintAt(services, row, kLabelColumn, qd::kWhite, label);
  PrintAt(services, row, kValueColumn, qd::kLightCyan, value);
}

// The title centred on row 2 in a double box, as the menu's.
void Title(qd::Services& services) {
  const int length = static_cast<int>(sizeof kTitle - 1);
  const int column = (80 - length) / 2;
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

int SendEeprom(LinkState& link, qd::Services& services, const std::vector<int>& bytes) {
  EnterProgramMode(link, services);  // the data address back to 0
  for (int byte : bytes) {
    if (byte == HexExtras::kAbsent) {
      PortSendBits(link, services, qd::pic::kIncrementAddress, qd::pic::kCommandBits);
    } else {
      SendDataByte(link, services, byte);
    }
  }
  if (link.ReadbackFlag != 1) return 0;
  EnterProgramMode(link, services);
  int errors = 0;
  for (int byte : bytes) {
    if (ReadDataByte(link, services) != byte && byte != HexExtras::kAbsent) ++errors;
    ProgramPulseDelay(link, services);
  }
  return errors;
}

int SendIds(LinkState& link, qd::Services& services, const std::array<int, 4>& ids) {
  SendIdWords(link, services, ids);
  if (link.ReadbackFlag != 1) return 0;
  const std::array<int, 4> read = ReadIdWords(link, services);
  int errors = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (ids[i] != HexExtras::kAbsent && read[i] != ids[i]) ++errors;
  }
  return errors;
}

}  // namespace

WholeHexChoice AskWholeHex(MainState& state, qd::Services& services, const HexExtras& extras,
                           const std::string& chosen_file, int words) {
  const qd::pic::Device& device = ChosenDevice(state.link);
  ClearPanel(services);
  Title(services);
  PrintAt(services, 4, kLabelColumn, qd::kLightCyan, chosen_file);
  services.screen.SetColour(qd::kWhite);
  services.screen.Print(" HOLDS BESIDES ITS" + qd::PrintNumber(words) + "PROGRAM WORDS:", false);

  if (extras.HasConfig()) {
    Row(services, 6, "CONFIGURATION WORD", std::string(1, '$').append(HexWord(extras.ConfigWord)));
    PrintAt(services, 7, 12, qd::kLightCyan, std::string(Is87x(device) ? kLegend16F87x : kLegend16x84));
    PrintAt(services, 8, 13, qd::kLightCyan, BitString(extras.ConfigWord));
  } else {
    Row(services, 6, "CONFIGURATION WORD", "NONE");
  }
  Row(services, 9, "EEPROM BYTES", extras.Eeprom.empty() ? "NONE" : std::to_string(extras.EepromByteCount()));
  Row(services, 10, "ID WORDS", extras.HasIdWords() ? IdWordsText(extras) : "NONE");
  Row(services, 11, "DEVICE CHOSEN LAST",
      "PIC" + std::string(device.Name) + " (" + std::to_string(device.ProgramWords) + " WORDS, " +
          std::to_string(device.EepromBytes) + " EEPROM BYTES)");

  const std::vector<std::string> problems = SizeProblems(extras, words, device);
  if (problems.empty()) {
    PrintAt(services, 12, kLabelColumn, qd::kLightGreen,
            "ALL OF IT: THE PIC IS ERASED FIRST AND ITS CONFIGURATION WRITTEN LAST");
    PrintAt(services, kQuestionRow, kQuestionColumn, qd::kYellow, "PROGRAM ALL OF IT Y/N (DEFAULT YES)");
    services.screen.SetColour(qd::kWhite);
    const std::string key = ReadKey(services);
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
                     const HexExtras& extras, const std::string& chosen_file) {
  LinkState& link = state.link;
  const int words = static_cast<int>(image.size() / 2);
  EnterProgramMode(link, services);
  // The erase of a protected part: whatever protection the chip had is gone
  // before anything is written.
  SendEraseSequence(link, services, kErasedConfig);
  EnterProgramMode(link, services);  // the address back to 0
  SendProgramBlock(link, services, image, chosen_file, "PIC");
  int errors = link.VerifyErrorCount;
  int sent = words;
  if (link.ReadbackFlag == 1) PartReport(link, services, 16, link.VerifyErrorCount, words, "BYTES SENT");

  if (!extras.Eeprom.empty()) {
    const int count = extras.EepromByteCount();
    const int eeprom_errors = SendEeprom(link, services, extras.Eeprom);
    PartReport(link, services, 17, eeprom_errors, count, "EEPROM BYTES SENT");
    errors += eeprom_errors;
    sent += count;
  }
  if (extras.HasIdWords()) {
    const int count = extras.IdWordCount();
    const int id_errors = SendIds(link, services, extras.IdWords);
    PartReport(link, services, 18, id_errors, count, count == 1 ? "ID WORD SENT" : "ID WORDS SENT");
    errors += id_errors;
    sent += count;
  }
  if (extras.HasConfig()) {
    // Last, by the published write: it may protect the chip.
    WriteConfigWord(link, services, extras.ConfigWord);
    std::string text = "CONFIGURATION SENT";
    if (link.ReadbackFlag == 1) {
      ProgramPulseDelay(link, services);
      const int read = ReadBackConfig(link, services);
      const int mask = ImplementedConfigBits(Is87x(ChosenDevice(link)), link.DeviceType);
      const bool verified = (read & mask) == (extras.ConfigWord & mask);
      text = verified ? "CONFIGURATION VERIFIED" : std::string("CONFIGURATION NOT VERIFIED, READ $").append(HexWord(read));
      errors += verified ? 0 : 1;
    }
    ++sent;
    PrintAt(services, 19, 18, qd::kLightCyan, text);
  }
  if (errors > 0) {
    services.console->Beep();
    link.VerifyErrorCount = errors;
    state.AdviceMode = 0;
    AdviceScreen(state, services, sent);  // it switches the board off itself
    return;
  }
  PrintAt(services, 20, 18, qd::kYellow, "FINISHED SENDING " + chosen_file + " AT " + services.clock->Time());
  LeaveProgramMode(link, services);
}

}  // namespace qdmain
