// The six devices the workbench programs, the device selection screen and the
// centred function title.
#pragma once

#include <array>
#include <string_view>

#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

enum class DeviceFamily { k16x84, k16F87x };

struct DeviceFacts {
  std::string_view FullName;   // nine characters, as the defaults editor shows it
  std::string_view ShortName;  // as the selection reports it and outputs name it
  int ProgramWords;
  int Pins;
  int EepromBytes;
  DeviceFamily Family;
  std::string_view SelectionRow;  // the device's row on the selection screen
};

inline constexpr int kDeviceCount = 6;

// Index = DeviceType 1..6; entry 0 is unused.
inline constexpr std::array<DeviceFacts, kDeviceCount + 1> DeviceTable = {{
    {"", "", 0, 0, 0, DeviceFamily::k16x84, ""},
    {"PIC16C84 ", "16C84", 1024, 18, 64, DeviceFamily::k16x84, "1  PIC 16C84   1K    18     64"},
    {"PIC16F84 ", "16F84", 1024, 18, 64, DeviceFamily::k16x84, "2  PIC 16F84   1K    18     64"},
    {"PIC16F873", "16F873", 4096, 28, 128, DeviceFamily::k16F87x, "3  PIC 16F873  4K    28    128"},
    {"PIC16F874", "16F874", 4096, 40, 128, DeviceFamily::k16F87x, "4  PIC 16F874  4K    40    128"},
    {"PIC16F876", "16F876", 8192, 28, 256, DeviceFamily::k16F87x, "5  PIC 16F876  8K    28    256"},
    {"PIC16F877", "16F877", 8192, 40, 256, DeviceFamily::k16F87x, "6  PIC 16F877  8K    40    256"},
}};

// The selection screen with its header on `top_row`; returns the device chosen
// (1..6), or 0 when the user leaves for the menu with M or Q. A choice sets the
// selected device's name and sizes, DeviceType and Is87x, saves QDFACTS.TXT and
// leaves the cursor after the question, in colour 14.
int SelectDevice(MainState& state, qd::Services& services, int top_row);

// The function's title centred on its row (column (80 - length) / 2).
void PrintCentred(qd::Services& services, std::string_view title, int row = 2);

}  // namespace qdmain
