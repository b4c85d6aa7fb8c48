#include "main/program/device.h"

#include <algorithm>
#include <string>

#include "common/platform/services.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr char kHeader[] = "   DEVICE     SIZE  PINS  EEPROM";
constexpr char kQuestion[] = "WHICH DEVICE TYPE ?";
constexpr char kControls[] = "SELECTION CONTROLS: ";
constexpr char kControlKeys[] = "1 TO 6, CURSOR UP/DOWN";
constexpr char kMarker[] = "DEFAULT";
constexpr char kMarkerBlank[] = "       ";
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

// Blanks the marker at the old DeviceType, takes the new one and marks it.
void MoveMarker(MainState& state, qd::Services& services, int top_row, int choice) {
  qd::Screen& screen = services.screen;
  PrintAtCursor(screen, top_row + state.link.DeviceType, kMarkerColumn, kMarkerBlank);
  state.link.DeviceType = choice;
  FollowDeviceType(state.link);
  screen.SetColour(kMarkerColour);
  PrintAtCursor(screen, top_row + state.link.DeviceType, kMarkerColumn, kMarker);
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

  PrintAtCursor(screen, top_row, kListColumn, kHeader);
  for (int device = 1; device <= kDeviceCount; ++device) {
    PrintAtCursor(screen, top_row + device, kListColumn,
                  SelectionRow(device));
  }
  screen.SetColour(kMarkerColour);
  PrintAtCursor(screen, top_row + link.DeviceType, kMarkerColumn, kMarker);
  screen.SetColour(kQuestionColour);
  PrintAtCursor(screen, top_row + 7, kListColumn, kQuestion);
  screen.Locate(kControlsRow, kControlsColumn);
  screen.Print(kControls, false);
  screen.SetColour(kMarkerColour);
  screen.Print(kControlKeys);
  screen.SetColour(kTextColour);

  int choice = link.DeviceType;
  for (;;) {
    const std::string key = ReadKey(services);
    if (key == "M" || key == "Q") return 0;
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
      continue;
    }
    choice = KeyValue(key);
    if (choice == 0) choice = link.DeviceType;
    if (choice <= kDeviceCount) break;
    choice = link.DeviceType;  // 7, 8 and 9 are no device
  }

  MoveMarker(state, services, top_row, choice);
  SetChosenDevice(link, DeviceOfType(choice));
  SaveFacts(state, services);
  screen.Locate(top_row + 7, kAnswerColumn);
  return choice;
}

}  // namespace qdmain
