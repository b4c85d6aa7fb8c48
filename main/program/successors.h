// The successors page, opened by key 7 of the device selection page: the
// device table's rows beyond the selection page's six (the 16F84A, the
// 16F87xA and every successor added since), each with a key of its own, for
// a board that cannot read the chip's ID.
#pragma once

#include <string>
#include <vector>

#include "common/pic/devices.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The successor rows of the device table, in its order.
std::vector<const qd::pic::Device*> SuccessorDevices();

// The page's row for a successor: its key, name, program size in K words,
// pins and EEPROM bytes, laid out as the selection page's rows
// ("A  PIC 16F84A  1K    18     64").
std::string SuccessorRow(char key, const qd::pic::Device& device);

// The successor chosen on the successors page, when it still stands for the
// device QDFACTS.TXT names; null for none.
const qd::pic::Device* SuccessorChosen(const MainState& state);

// Keeps the successor chosen (null: none) in memory and in its file.
void SaveSuccessorChosen(MainState& state, qd::Services& services, const qd::pic::Device* successor);

// The page, drawn over whatever stands and put back as it was when it ends.
// A row's key, or Enter for the row marked DEFAULT (the successor chosen, else
// the successor of the device chosen last, else the first), chooses; cursor
// up and down move the marker. Esc goes back: null. Nothing is saved here.
const qd::pic::Device* SuccessorsPage(MainState& state, qd::Services& services);

}  // namespace qdmain
