// Which chip is in the socket: the device ID at 2006h read through the link.
#pragma once

#include "common/pic/device_id.h"
#include "common/programmer/link.h"

namespace qd {
struct Services;
}

namespace qd::programmer {

// Enters programming mode itself (the board held as for any job), reads the
// word at 2006h and returns it (0000h when nothing answers), leaving the
// address at 2007h: the job enters programming mode again to reach program
// memory. With ReadbackFlag 0 nothing can be read: 0000h, nothing sent.
int ReadDeviceIdWord(LinkState& link, qd::Services& services);

// The word at 2007h, from where ReadDeviceIdWord leaves the address.
int ReadNextConfigWord(LinkState& link, qd::Services& services);

}  // namespace qd::programmer
