/*
 * Matches a chip's ID word against the device table and sorts the result by its relation to the
 * chosen device. ClassifySocket settles the two reserved words first, then looks the rest up;
 * SocketChipName turns its result into text. Successor links are stored as names, but devices are
 * compared by address, so the references passed in must be rows of kDevices, not copies.
 */
#include "common/pic/device_id.h"

#include "common/text/text.h"

namespace qd::pic {

namespace {

template <class Visit>
const Device* FirstRow(Visit visit) {
  for (const Device& device : kDevices) {
    if (visit(device)) return &device;
  }
  return nullptr;
}

}  // namespace

const Device* DeviceOfIdWord(int id_word) {
  return FirstRow([&](const Device& d) { return d.MatchesDeviceId(id_word); });
}

const Device* SuccessorFor(const Device& device) {
  if (device.SuccessorOf.empty()) return nullptr;
  return FindDevice(device.SuccessorOf);
}

const Device* SuccessorPartOf(const Device& chosen) {
  return FirstRow([&](const Device& d) { return EqualIgnoringCase(d.SuccessorOf, chosen.Name); });
}

bool SameOrSuccessor(const Device& chip, const Device& chosen) {
  if (&chip == &chosen) return true;
  // Follows one link only: the successor of a successor does not count.
  const Device* replaced = SuccessorFor(chip);
  return replaced != nullptr && replaced == &chosen;
}

SocketChip ClassifySocket(int id_word, const Device& chosen) {
  SocketChip socket;
  socket.IdWord = id_word & 0x3FFF;
  // Kind is still kNothing here, its default, and Chip is null.
  if (socket.IdWord == kNoAnswerIdWord) return socket;
  if (socket.IdWord == kNoIdWord) {
    socket.Kind = SocketKind::kNoId;
    return socket;
  }
  socket.Chip = DeviceOfIdWord(socket.IdWord);
  if (socket.Chip == nullptr) {
    socket.Kind = SocketKind::kUnknown;
  } else if (socket.Chip == &chosen) {
    socket.Kind = SocketKind::kChosen;
  } else if (SameOrSuccessor(*socket.Chip, chosen) || SameOrSuccessor(chosen, *socket.Chip)) {
    // A 16F877A chosen with a 16F877 in the socket is as near: its own algorithm is used.
    socket.Kind = SocketKind::kSuccessor;
  } else {
    socket.Kind = SocketKind::kOther;
  }
  return socket;
}

std::string SocketChipName(const SocketChip& socket) {
  switch (socket.Kind) {
    case SocketKind::kNothing:
      return "NOTHING";
    case SocketKind::kNoId:
      return "A CHIP WITHOUT AN ID";
    case SocketKind::kUnknown:
      return "AN UNKNOWN CHIP (ID " + HexDigits(static_cast<unsigned>(socket.IdWord), 4) + "h)";
    // The kinds left are chosen, successor and other; ClassifySocket sets Chip for each of them,
    // and this dereferences it.
    default:
      return "PIC" + std::string(socket.Chip->Name) + " REV " + std::to_string(socket.Revision());
  }
}

}  // namespace qd::pic
