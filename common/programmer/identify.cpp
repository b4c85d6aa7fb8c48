/*
 * Reads the words at 2006h and 2007h by counting increments from 2000h, the two functions relying
 * on being called in that order.
 */
#include "common/programmer/identify.h"

#include "common/platform/services.h"

namespace qd::programmer {

using namespace qd::pic;

namespace {
constexpr int kIncrementsToDeviceId = 6;
}

int ReadDeviceIdWord(LinkState& link, qd::Services& services) {
  if (link.ReadbackFlag != 1) return kNoAnswerIdWord;
  EnterProgramMode(link, services);
  // Load Configuration needs its frame: all ones, as the read-back of the
  // configuration word sends.
  PortSendBits(link, services, kLoadConfiguration, kCommandBits);
  PortSendBits(link, services, 2 * static_cast<std::uint32_t>(kErasedWord), kFrameBits);
  // Load Configuration sets 2000h and six increments reach 2006h; the read's own increment then
  // leaves 2007h.
  for (int i = 0; i < kIncrementsToDeviceId; ++i) PortSendBits(link, services, kIncrementAddress, kCommandBits);
  return static_cast<int>((ReadProgramWord(link, services) / 2) & 0x3FFF);
}

// Sends no entry or load, so any command in between would shift the address.
int ReadNextConfigWord(LinkState& link, qd::Services& services) {
  return static_cast<int>((ReadProgramWord(link, services) / 2) & 0x3FFF);
}

}  // namespace qd::programmer
