// The device selection screen and the centred function title.
#pragma once

#include <string>
#include <string_view>

#include "common/pic/devices.h"
#include "common/programmer/device_choice.h"

#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

inline constexpr int kDeviceCount = qd::pic::kDeviceTypes;

// The device selection page's texts, which the successors page shares: the
// list's header, the question under it and the marker of the device chosen.
inline constexpr char kDeviceListHeader[] = "   DEVICE     SIZE  PINS  EEPROM";
inline constexpr char kDeviceQuestion[] = "WHICH DEVICE TYPE ?";
inline constexpr char kDefaultMarker[] = "DEFAULT";
inline constexpr char kDefaultMarkerBlank[] = "       ";

// The device of a DeviceType, 1..kDeviceCount.
using qd::pic::DeviceOfType;

// The device DeviceType names (the 16C84 for a value out of range): the chip
// the user chose last.
const qd::pic::Device& DeviceChosenLast(const LinkSettings& link);

// The device's row on the selection screen: its number, name, program size
// in K words, pins and EEPROM bytes ("1  PIC 16C84   1K    18     64").
std::string SelectionRow(int device_type);

// The selection screen with its header on `top_row`; returns the device chosen
// (1..6), or 0 when the user leaves for the menu with M or Q. A choice sets the
// selected device's name and sizes, DeviceType and Is87x, saves QDFACTS.TXT and
// leaves the cursor after the question, in colour 14. Key 7 opens the
// successors page (successors.h), named on row 22: a successor chosen there
// is the device chosen (ChosenDevice), and the DeviceType returned and saved
// is the one it stands for; Enter with the marker unmoved keeps it, and any
// of the six chosen clears it.
int SelectDevice(MainState& state, qd::Services& services, int top_row);

}  // namespace qdmain
