#include "main/program/device.h"

#include <algorithm>
#include <string>

#include "common/platform/services.h"
#include "main/program/successors.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kControls[] = "SELECTION CONTROLS: ";
constexpr char kControlKeys[] = "1 TO 6, CURSOR UP/DOWN";
// The hint on the row under the controls, which the six rows leave free.
constexpr char kHint[] = "SUCCESSOR DEVICES:  ";
constexpr char kHintKeys[] = "7 FOR THEIR OWN PAGE";
constexpr char kHintKeep[] = "7; ENTER KEEPS PIC";
constexpr int kListColumn = 21;
constexpr int kMarkerColumn = 13;
constexpr int kControlsRow = 21;
constexpr int kControlsColumn = 20;
constexpr int kAnswerColumn = 41;
constexpr int kMarkerColour = qd::kYellow;
constexpr int kQuestionColour = qd::kLightCyan;
constexpr int kTextColour = qd::kWhite;

void PrintAtCursor(qd::Screen& screen, int row, int column, std::string_view text) {
  screen.Locate(row, column);
  screen.Print(text);
}

// The successor key's hint, and with a successor chosen that Enter keeps it;
// gone again when the page is left, so the caller has the row as before.
void PrintHint(const MainState& state, qd::Screen& screen) {
  screen.SetColour(kQuestionColour);
  screen.Locate(kControlsRow + 1, kControlsColumn);
  screen.Print(kHint, false);
  screen.SetColour(kMarkerColour);
  const qd::pic::Device* successor = SuccessorChosen(state);
  screen.Print(successor != nullptr ? kHintKeep + std::string(successor->Name) : std::string(kHintKeys), false);
}

// The row under the controls as the caller left it, put back by RestoreHintRow.
qd::PixelBlock HintRow(const qd::Screen& screen) {
  const int height = screen.CellHeight();
  return screen.SaveBlock(0, kControlsRow * height, qd::Screen::kWidth - 1, (kControlsRow + 1) * height - 1);
}

void RestoreHintRow(qd::Screen& screen, const qd::PixelBlock& row) {
  const int line = screen.CursorRow();
  const int column = screen.CursorColumn();
  screen.RestoreBlock(row, 0, kControlsRow * screen.CellHeight());
  screen.Locate(line, column);
}

// Blanks the marker at the old DeviceType, takes the new one and marks it.
void MoveMarker(MainState& state, qd::Services& services, int top_row, int choice) {
  qd::Screen& screen = services.screen;
  PrintAtCursor(screen, top_row + state.link.DeviceType, kMarkerColumn, kDefaultMarkerBlank);
  state.link.DeviceType = choice;
  FollowDeviceType(state.link);
  screen.SetColour(kMarkerColour);
  PrintAtCursor(screen, top_row + state.link.DeviceType, kMarkerColumn, kDefaultMarker);
}

// A key's numeric value as the selection takes it: a digit is itself,
// anything else (Enter, a letter) 0.
int KeyValue(const std::string& key) {
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key[0] - '0';
  return 0;
}

}  // namespace

const qd::pic::Device& DeviceChosenLast(const LinkSettings& link) { return DeviceOfType(link.DeviceType); }

std::string SelectionRow(int device_type) {
  const qd::pic::Device& device = DeviceOfType(device_type);
  // Pads on the left and never cuts: 18 pins at width 6 become four spaces and "18".
  auto right = [](std::string text, std::size_t width) {
    return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
  };
  std::string name(device.Name);
  name.resize(8, ' ');
  return std::to_string(device_type) + "  PIC " + name + std::to_string(device.ProgramWords / 1024) +
         "K" + right(std::to_string(device.Pins), 6) + right(std::to_string(device.EepromBytes), 7);
}

int SelectDevice(MainState& state, qd::Services& services, int top_row) {
  qd::Screen& screen = services.screen;
  LinkState& link = state.link;
  if (link.DeviceType < 1 || link.DeviceType > kDeviceCount) link.DeviceType = 1;

  PrintAtCursor(screen, top_row, kListColumn, kDeviceListHeader);
  for (int device = 1; device <= kDeviceCount; ++device) {
    PrintAtCursor(screen, top_row + device, kListColumn,
                  SelectionRow(device));
  }
  screen.SetColour(kMarkerColour);
  PrintAtCursor(screen, top_row + link.DeviceType, kMarkerColumn, kDefaultMarker);
  screen.SetColour(kQuestionColour);
  PrintAtCursor(screen, top_row + 7, kListColumn, kDeviceQuestion);
  screen.Locate(kControlsRow, kControlsColumn);
  screen.Print(kControls, false);
  screen.SetColour(kMarkerColour);
  screen.Print(kControlKeys);
  const qd::PixelBlock under_hint = HintRow(screen);
  PrintHint(state, screen);
  screen.SetColour(kTextColour);

  int choice = link.DeviceType;
  bool moved = false;
  const qd::pic::Device* successor = nullptr;
  for (;;) {
    const std::string key = ReadKey(services);
    if (key == "M" || key == "Q") {
      RestoreHintRow(screen, under_hint);
      return 0;
    }
    if (key.size() == 2 && key[0] == '\0') {
      const char scan = key[1];
      if (scan == 'P' || scan == 'Q') {
        ++choice;
      } else if (scan == 'H' || scan == 'I') {
        --choice;
      } else {
        continue;
      }
      if (choice > kDeviceCount) choice = 1;
      if (choice < 1) choice = kDeviceCount;
      MoveMarker(state, services, top_row, choice);
      moved = true;
      continue;
    }
    choice = KeyValue(key);
    if (choice == 7) {
      // The successors have a page of their own; Esc there comes back here.
      successor = SuccessorsPage(state, services);
      if (successor != nullptr) break;
      choice = link.DeviceType;
      continue;
    }
    if (choice == 0) {
      // Enter keeps a successor chosen for the device marked, unless moved.
      if (!moved) successor = SuccessorChosen(state);
      choice = link.DeviceType;
    }
    if (choice <= kDeviceCount) break;
    choice = link.DeviceType;  // 8 and 9 are no device
  }

  RestoreHintRow(screen, under_hint);
  if (successor != nullptr) choice = successor->FactsDeviceType;
  MoveMarker(state, services, top_row, choice);
  SetChosenDevice(link, successor != nullptr ? *successor : DeviceOfType(choice));
  SaveFacts(state, services);
  SaveSuccessorChosen(state, services, successor);
  screen.Locate(top_row + 7, kAnswerColumn);
  return choice;
}

}  // namespace qdmain
