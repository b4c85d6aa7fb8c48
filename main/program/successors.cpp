/*
 * Lets the user pick one device from the device table's rows past its first kDeviceTypes entries.
 * SuccessorsPage builds the list, draws it, loops on keys and returns a pointer to the table's own
 * entry, or null. One index ties everything together: the letter key, the screen row and the
 * marker position all derive from a device's place in that list. The page changes nothing in the
 * state; the choice lasts only when SaveSuccessorChosen is called with it, and SuccessorChosen
 * then works from the state.
 */
#include "main/program/successors.h"

#include "common/console/console.h"
#include "common/platform/services.h"
#include "common/screen/page.h"
#include "common/workfiles/workfiles.h"
#include "main/program/device.h"
#include "main/program/socket.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kTitle[] = "******* SUCCESSOR DEVICES *******";
// The header takes this row, the devices start one below it and the question follows the last
// device. With n devices the question is on row 5 + n, so 11 devices are the limit before it meets
// the note on row 17.
constexpr int kTopRow = 4;
constexpr int kListColumn = 21;
constexpr int kMarkerColumn = 13;
constexpr int kNoteRow = 17;
constexpr int kNoteColumn = 5;
constexpr int kControlsRow = 21;
constexpr int kControlsColumn = 20;

char KeyOf(std::size_t index) { return static_cast<char>('A' + index); }

// The row marked at first: the successor chosen, else the one of the device
// chosen last, else the first.
std::size_t FirstMarked(const MainState& state, const std::vector<const qd::pic::Device*>& successors) {
  const qd::pic::Device* chosen = SuccessorChosen(state);
  const qd::pic::Device& last = DeviceChosenLast(state.link);
  // Matches by address, so it relies on both pointers leading to the same table entry. When no
  // successor is chosen the pointer is null and no row matches.
  for (std::size_t i = 0; i < successors.size(); ++i) {
    if (successors[i] == chosen) return i;
  }
  // Needs its own pass after the first: in a single loop, an earlier row that succeeds the last
  // device would win over the successor really chosen.
  for (std::size_t i = 0; i < successors.size(); ++i) {
    if (successors[i]->SuccessorOf == last.Name) return i;
  }
  return 0;
}

void DrawPage(qd::Services& services, const std::vector<const qd::pic::Device*>& successors) {
  ClearPanel(services);
  OwnPageTitle(services, kTitle);
  PrintAt(services, kTopRow, kListColumn, qd::kWhite, kDeviceListHeader);
  for (std::size_t i = 0; i < successors.size(); ++i) {
    PrintAt(services, kTopRow + 1 + static_cast<int>(i), kListColumn, qd::kWhite,
            SuccessorRow(KeyOf(i), *successors[i]));
  }
  PrintAt(services, kTopRow + 1 + static_cast<int>(successors.size()), kListColumn, qd::kLightCyan, kDeviceQuestion);
  PrintAt(services, kNoteRow, kNoteColumn, qd::kLightGreen,
          "THE NEWER PARTS, EACH PROGRAMMED ITS OWN WAY. WHEN THE PORT READS BACK,");
  PrintAt(services, kNoteRow + 1, kNoteColumn, qd::kLightGreen,
          "EVERY JOB KNOWS THE CHIP BY ITS ID; WITHOUT READ-BACK, CHOOSE IT HERE.");
  qd::Screen& screen = services.screen;
  PrintAt(services, kControlsRow, kControlsColumn, qd::kLightCyan, "SELECTION CONTROLS: ");
  screen.SetColour(qd::kYellow);
  // The list must not be empty here, or size() - 1 wraps round; SuccessorsPage has returned by
  // then. Four devices give "A TO D".
  screen.Print(std::string("A TO ") + KeyOf(successors.size() - 1) + ", CURSOR UP/DOWN", false);
  PrintAt(services, kControlsRow + 1, kControlsColumn, qd::kLightCyan, "BACK TO THE SIX:    ");
  screen.SetColour(qd::kYellow);
  screen.Print("ESC", false);
}

void Mark(qd::Services& services, std::size_t index, const char* text) {
  PrintAt(services, kTopRow + 1 + static_cast<int>(index), kMarkerColumn, qd::kYellow, text);
}

}  // namespace

std::vector<const qd::pic::Device*> SuccessorDevices() {
  std::vector<const qd::pic::Device*> successors;
  // The pointers lead into the table itself, not into the vector, so one stays good after the list
  // is gone.
  for (std::size_t i = qd::pic::kDeviceTypes; i < qd::pic::kDevices.size(); ++i) {
    successors.push_back(&qd::pic::kDevices[i]);
  }
  return successors;
}

std::string SuccessorRow(char key, const qd::pic::Device& device) {
  // Pads on the left. The width test comes first because the subtraction is unsigned: a text wider
  // than its column would otherwise ask for a huge run of blanks.
  auto right = [](std::string text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  std::string name(device.Name);
  // Pads a short name to eight characters and cuts a longer one, which keeps the columns after it
  // in line.
  name.resize(8, ' ');
  return std::string(1, key) + "  PIC " + name + std::to_string(device.ProgramWords / 1024) + "K" +
         right(std::to_string(device.Pins), 6) + right(std::to_string(device.EepromBytes), 7);
}

const qd::pic::Device* SuccessorChosen(const MainState& state) {
  const qd::pic::Device& chosen = ChosenDevice(state);
  // A device type of 0 marks a device that is not one of the numbered types, and that is what
  // counts as a successor here.
  return qd::pic::DeviceTypeOf(chosen) == 0 ? &chosen : nullptr;
}

void SaveSuccessorChosen(MainState& state, qd::Services& services, const qd::pic::Device* successor) {
  const std::string name = successor != nullptr ? std::string(successor->Name) : std::string();
  // An unchanged name costs no file write. Null has become the empty name by now, so clearing a
  // choice twice also writes once at most.
  if (name == state.SuccessorChosen) return;
  state.SuccessorChosen = name;
  qd::WriteSuccessorChosen(services.files, name);
}

const qd::pic::Device* SuccessorsPage(MainState& state, qd::Services& services) {
  const std::vector<const qd::pic::Device*> successors = SuccessorDevices();
  // Leaves before anything is drawn: the marker arithmetic below divides by the list's size.
  if (successors.empty()) return nullptr;
  qd::Screen& screen = services.screen;
  // The page stands where the caller's page did, which comes back whole.
  const qd::PixelBlock underneath = screen.SaveBlock(0, 0, qd::Screen::kWidth - 1, qd::Screen::kHeight - 1);
  // Cursor and colour are kept beside the pixels because drawing the page changes them too; all
  // three go back at the end, whether a device was chosen or not.
  const int row = screen.CursorRow();
  const int column = screen.CursorColumn();
  const int colour = screen.Colour();

  DrawPage(services, successors);
  std::size_t marked = FirstMarked(state, successors);
  Mark(services, marked, kDefaultMarker);
  screen.SetColour(qd::kWhite);
  screen.Locate(1, 1);
  const qd::pic::Device* choice = nullptr;
  for (;;) {
    const std::string key = ReadKey(services);
    if (key == "\x1b") break;
    if (key == std::string(1, qd::kEnter)) {
      choice = successors[marked];
      break;
    }
    // Cursor keys arrive as two characters, a zero and then the scan code: H is up, P is down. The
    // length and zero tests keep them apart from the plain letters H and P, which can be row keys.
    if (key.size() == 2 && key[0] == '\0' && (key[1] == 'P' || key[1] == 'H')) {
      Mark(services, marked, kDefaultMarkerBlank);
      // Wraps at both ends. With five rows, down from 4 gives 0 and up from 0 gives (0 + 5 - 1) %
      // 5 = 4; adding the size before taking 1 keeps the unsigned index from going below zero.
      marked = key[1] == 'P' ? (marked + 1) % successors.size()
                             : (marked + successors.size() - 1) % successors.size();
      Mark(services, marked, kDefaultMarker);
      screen.SetColour(qd::kWhite);
      screen.Locate(1, 1);
      continue;
    }
    // The test against 'A' must come first, so that the difference is not negative when cast. With
    // five rows E gives 4 and chooses, while F gives 5 and is ignored like other unknown keys.
    if (key.size() == 1 && key[0] >= 'A' && static_cast<std::size_t>(key[0] - 'A') < successors.size()) {
      choice = successors[static_cast<std::size_t>(key[0] - 'A')];
      break;
    }
  }
  screen.RestoreBlock(underneath, 0, 0);
  screen.Locate(row, column);
  screen.SetColour(colour);
  return choice;
}

}  // namespace qdmain
