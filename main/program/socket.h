// The chip in the socket, known by its device ID, against the device the
// user chose: read right after a job is confirmed, before its size checks,
// dialogs and device pages, which then follow the chip found.
#pragma once

#include <string>
#include <string_view>

#include "common/pic/device_id.h"
#include "common/pic/devices.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The row the program pages leave free for the chip found.
inline constexpr int kSocketRow = 12;

// The title of a page of our own: centred on row 2 in a double box, as the
// menu's, in colour 14.
void OwnPageTitle(qd::Services& services, std::string_view title);

// The device the user chose: DeviceType's, or the successor chosen for it on
// the successors page.
const qd::pic::Device& ChosenDevice(const MainState& state);

// With read-back, the job's chip by its ID word: the device chosen, a chip
// without an ID (taken as it), or the successor of the device chosen (said
// in colour 10 on `free_row`, column 21, as "PIC16F877A REV 3 IN THE
// SOCKET"), with the board left in programming mode for the job to enter
// again. Another chip, or an ID the workbench does not know, gets the page
// of MismatchPage with the board off: Y goes on (the chip found, or the
// device chosen for an unknown ID), Esc or N back to the menu (null). When
// nothing answers the page says so, nothing is sent, and null. Without
// read-back, the device chosen, nothing sent. The link's device choice (its
// name, sizes, Is87x and algorithm) becomes the chip's; DeviceType stays.
// With `note` given, a successor's line is left there for the caller's page
// rather than printed.
const qd::pic::Device* ChipInSocket(MainState& state, qd::Services& services, int free_row,
                                    std::string* note = nullptr);

// The page of our own for a chip that is not the device chosen: both named,
// what Y does; true for Y. The rows from 15 down stay free for the job.
bool MismatchPage(MainState& state, qd::Services& services, const qd::pic::Device& chosen,
                  const qd::pic::SocketChip& socket);

}  // namespace qdmain
