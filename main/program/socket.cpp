/*
 * Settles which chip a job works on. ChipInSocket asks ClassifiedChip, which starts from
 * ChosenDevice and, when the port reads back, compares it with the ID word read from the socket. A
 * match, a chip without an ID or a successor goes straight on; another or unknown chip needs a Y
 * on MismatchPage, and an empty socket ends the job. A null result means the caller must give up;
 * otherwise the link's device choice has been switched to the chip returned.
 */
#include "main/program/socket.h"

#include "common/platform/services.h"
#include "common/text/text.h"
#include "common/programmer/device_choice.h"
#include "common/programmer/identify.h"
#include "common/screen/page.h"
#include "main/program/device.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kTitle[] = "******* ANOTHER CHIP IN THE SOCKET *******";
constexpr int kLabelColumn = 5;
constexpr int kValueColumn = 26;
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 14;
// The question starts in column 14 and is 50 characters long, so it ends in column 63 and the
// answer stands two blanks after it.
constexpr int kAnswerColumn = 66;
constexpr int kNoteColumn = 21;

std::string ChipName(const qd::pic::Device& device) { return "PIC" + std::string(device.Name); }

void Row(qd::Services& services, int row, const std::string& label, const std::string& value) {
  PrintAt(services, row, kLabelColumn, qd::kWhite, label);
  PrintAt(services, row, kValueColumn, qd::kLightCyan, value);
}

std::string IdText(int id_word) { return "ID WORD $" + qd::HexDigits(static_cast<unsigned>(id_word), 4); }

}  // namespace

void OwnPageTitle(qd::Services& services, std::string_view title) {
  const int length = static_cast<int>(title.size());
  // For a title of 42 characters, column is 19, left 134 and right 489. With cells 8 pixels wide
  // the text covers 144 to 479, so the box clears it by 10 pixels on both sides.
  const int column = (80 - length) / 2;
  const int left = (column - 1) * 8 - 10;
  const int right = (column - 1 + length) * 8 + 9;
  qd::DrawDoubleBox(services.screen, left, 9, right, 32, left + 4, 12, right - 3, 29, left + 29, 10);
  PrintAt(services, 2, column, qd::kYellow, title);
}

// A successor's name counts only while it is known and its FactsDeviceType equals the link's
// DeviceType; an empty, unknown or outdated name falls back to the device of DeviceType.
const qd::pic::Device& ChosenDevice(const MainState& state) {
  const qd::pic::Device& facts = DeviceChosenLast(state.link);
  if (state.SuccessorChosen.empty()) return facts;
  const qd::pic::Device* successor = qd::pic::FindDevice(state.SuccessorChosen);
  // Kept only while QDFACTS.TXT still names the device it stands for.
  if (successor == nullptr || successor->FactsDeviceType != state.link.DeviceType) return facts;
  return *successor;
}

bool MismatchPage(MainState& state, qd::Services& services, const qd::pic::Device& chosen,
                  const qd::pic::SocketChip& socket) {
  (void)state;
  ClearPanel(services);
  OwnPageTitle(services, kTitle);
  Row(services, 4, "DEVICE CHOSEN", ChipName(chosen) + " (" + std::to_string(chosen.ProgramWords) + " WORDS, " +
                                       std::to_string(chosen.EepromBytes) + " EEPROM BYTES)");
  Row(services, 5, "IN THE SOCKET", qd::pic::SocketChipName(socket) + ", " + IdText(socket.IdWord));
  // Chip is null for an ID that matches no known device, so this row and the wording of the Y line
  // both depend on it.
  if (socket.Chip != nullptr) {
    Row(services, 6, "", ChipName(*socket.Chip) + " (" + std::to_string(socket.Chip->ProgramWords) + " WORDS, " +
                            std::to_string(socket.Chip->EepromBytes) + " EEPROM BYTES)");
  }
  PrintAt(services, 8, kLabelColumn, qd::kLightGreen, "NOTHING HAS BEEN SENT TO THE PIC.");
  PrintAt(services, 9, kLabelColumn, qd::kLightGreen,
          socket.Chip != nullptr
              ? "Y GOES ON AS THE " + ChipName(*socket.Chip) + " IN THE SOCKET, WITH ITS OWN ALGORITHM."
              : "Y GOES ON AS THE " + ChipName(chosen) + ", WHOSE ALGORITHM MAY NOT SUIT THIS CHIP.");
  PrintAt(services, 10, kLabelColumn, qd::kLightGreen, "ESC OR N GOES BACK TO THE MENU.");
  services.console->Beep();
  PrintAt(services, kQuestionRow, kQuestionColumn, qd::kYellow,
          "GO ON WITH THE CHIP IN THE SOCKET Y/N (DEFAULT NO)");
  services.screen.SetColour(qd::kWhite);
  // Any key other than Y, Enter included, counts as no, so going on takes a deliberate answer.
  const bool yes = ReadKey(services) == "Y";
  PrintAt(services, kQuestionRow, kAnswerColumn, qd::kYellow, yes ? "YES" : "NO ");
  return yes;
}

namespace {

const qd::pic::Device* ClassifiedChip(MainState& state, qd::Services& services, int free_row,
                                      std::string* note) {
  const qd::pic::Device& chosen = ChosenDevice(state);
  LinkState& link = state.link;
  // Without read-back no ID can be read, so the user's choice is taken before the board is
  // touched.
  if (link.ReadbackFlag != 1) return &chosen;
  const qd::pic::SocketChip socket =
      qd::pic::ClassifySocket(qd::programmer::ReadDeviceIdWord(link, services), chosen);
  using qd::pic::SocketKind;
  switch (socket.Kind) {
    case SocketKind::kNoId:
    case SocketKind::kChosen:
      return &chosen;
    case SocketKind::kSuccessor:
      if (note != nullptr) {
        *note = qd::pic::SocketChipName(socket) + " IN THE SOCKET";
      } else {
        PrintAt(services, free_row, kNoteColumn, qd::kLightGreen, qd::pic::SocketChipName(socket) + " IN THE SOCKET");
      }
      return socket.Chip;
    case SocketKind::kNothing:
      // The board goes off before the wait for a key, so the socket is not left powered while the
      // message stands.
      SwitchBoardOff(link, services);
      PrintAt(services, free_row, 3, qd::kLightGreen,
              "NOTHING ANSWERS IN THE SOCKET: IS IT EMPTY? NOTHING HAS BEEN SENT TO THE PIC.");
      services.console->Beep();
      PrintAt(services, 24, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
      services.screen.Locate(1, 1);
      ReadKey(services);
      return nullptr;
    case SocketKind::kOther:
    case SocketKind::kUnknown:
      break;
  }
  SwitchBoardOff(link, services);
  if (!MismatchPage(state, services, chosen, socket)) return nullptr;
  // Must agree with what the page promised for Y: the chip found, or the chosen device when the ID
  // is unknown.
  return socket.Chip != nullptr ? socket.Chip : &chosen;
}

}  // namespace

const qd::pic::Device* ChipInSocket(MainState& state, qd::Services& services, int free_row,
                                    std::string* note) {
  // The cast below limits the assignment to the DeviceChoice part of the link, so DeviceType keeps
  // the user's choice. On null the assignment is skipped.
  const qd::pic::Device* chip = ClassifiedChip(state, services, free_row, note);
  // The job's pages and the link follow the chip; QDFACTS.TXT keeps the choice.
  if (chip != nullptr) static_cast<DeviceChoice&>(state.link) = DeviceChoiceOf(*chip);
  return chip;
}

}  // namespace qdmain
