/*
 * Copies the facts of a device's row into the link, either all of them for a device chosen or just
 * those that a bare DeviceType settles.
 */
#include "common/programmer/device_choice.h"

#include <string>

namespace qd::programmer {

DeviceChoice DeviceChoiceOf(const pic::Device& device) {
  DeviceChoice choice;
  choice.DeviceShortName = std::string(device.Name);
  choice.ProgramWords = device.ProgramWords;
  choice.EepromBytes = device.EepromBytes;
  choice.Is87x = device.Registers == pic::RegisterList::k16F87x ? 1 : 0;
  choice.Algorithm = device.Algorithm;
  return choice;
}

void SetChosenDevice(LinkState& link, const pic::Device& device) {
  // Assigns the DeviceChoice part alone, so the rest of the link's state stays.
  static_cast<DeviceChoice&>(link) = DeviceChoiceOf(device);
  if (const int type = pic::DeviceTypeOf(device); type != 0) link.DeviceType = type;
}

void FollowDeviceType(LinkState& link) {
  const DeviceChoice follows = DeviceChoiceOf(pic::DeviceOfType(link.DeviceType));
  link.Is87x = follows.Is87x;
  link.Algorithm = follows.Algorithm;
}

}  // namespace qd::programmer
