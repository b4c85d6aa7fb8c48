// What the link takes from a device's row: the one place where the device
// chosen, or the DeviceType kept in QDFACTS.TXT, becomes the link's name,
// sizes, Is87x and algorithm.
#pragma once

#include "common/pic/devices.h"
#include "common/programmer/link.h"

namespace qd::programmer {

// The device's name and sizes, Is87x (1 for a chip whose file registers the
// 16F87x's list of QDREG.TXT names) and the algorithm that programs it.
DeviceChoice DeviceChoiceOf(const pic::Device& device);

// Makes the device the link's choice; its DeviceType too when the selection
// page has it (a row beyond the page leaves DeviceType as it is).
void SetChosenDevice(LinkState& link, const pic::Device& device);

// What the DeviceType alone gives before any choice (at start, on the
// defaults editor's next type): Is87x and the algorithm of the row it names
// (the first row for a value out of range); the sizes stay those of the last
// choice.
void FollowDeviceType(LinkState& link);

}  // namespace qd::programmer
