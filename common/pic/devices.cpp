/*
 * Looks devices up in kDevices by name or by type number, where type n is row n - 1, and joins
 * their names into a list.
 */
#include "common/pic/devices.h"

#include "common/text/text.h"

namespace qd::pic {

const Device* FindDevice(std::string_view name) {
  for (const Device& device : kDevices) {
    if (EqualIgnoringCase(device.Name, name)) return &device;
  }
  return nullptr;
}

const Device* FindDeviceOfType(int device_type) {
  if (device_type < 1 || device_type > kDeviceTypes) return nullptr;
  return &kDevices[static_cast<std::size_t>(device_type - 1)];
}

// A type out of range falls back to the first row.
const Device& DeviceOfType(int device_type) {
  const Device* device = FindDeviceOfType(device_type);
  return device != nullptr ? *device : kDevices[0];
}

// Compares addresses, so a copy of a row gives 0.
int DeviceTypeOf(const Device& device) {
  for (int type = 1; type <= kDeviceTypes; ++type) {
    if (&kDevices[static_cast<std::size_t>(type - 1)] == &device) return type;
  }
  return 0;
}

std::string DeviceNameList(std::string_view last) {
  std::string list;
  const std::size_t count = kDevices.size() + (last.empty() ? 0 : 1);
  for (std::size_t i = 0; i < count; ++i) {
    // Rows A and B with C as last give "A, B or C"; with last empty they give "A or B".
    if (i > 0) list += i + 1 == count ? " or " : ", ";
    list += i < kDevices.size() ? kDevices[i].Name : last;
  }
  return list;
}

}  // namespace qd::pic
