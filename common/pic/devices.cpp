#include "common/pic/devices.h"

#include "common/text/text.h"

namespace qd::pic {

const Device* FindDevice(std::string_view name) {
  for (const Device& device : kDevices) {
    if (EqualIgnoringCase(device.Name, name)) return &device;
  }
  for (const Device& device : kSuccessorDevices) {
    if (EqualIgnoringCase(device.Name, name)) return &device;
  }
  return nullptr;
}

}  // namespace qd::pic
