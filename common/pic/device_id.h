// The device ID at 2006h: which chip is in the socket, and how it stands
// against the device the user chose.
#pragma once

#include <cstdint>
#include <string>

#include "common/pic/devices.h"

namespace qd::pic {

// What a socket reads at 2006h when nothing answers (an empty socket, or a
// board that does not read back), and what a chip without an ID reads there.
inline constexpr int kNoAnswerIdWord = 0x0000;
inline constexpr int kNoIdWord = 0x3FFF;

// The ID word's two fields as most chips have them: the part in bits 13..5,
// the revision in 4..0. (The 16F87xA keep their revision in 3..0; bit 4 of
// their IDs is 0. A row's RevisionBits say which.)
constexpr int DevicePartOf(int id_word) { return id_word & 0x3FE0; }
constexpr int RevisionOf(int id_word) { return id_word & 0x001F; }

// The chip, of every row with an ID, whose ID the word carries; null when
// none does.
const Device* DeviceOfIdWord(int id_word);

// The device a successor stands in for (the 16F84 for the 16F84A), or null.
const Device* SuccessorFor(const Device& device);
// Whether `chip` is `chosen` or the successor of `chosen`.
bool SameOrSuccessor(const Device& chip, const Device& chosen);
// The successor part of a device chosen on the selection screen (the 16F84A
// for the 16F84), or null.
const Device* SuccessorPartOf(const Device& chosen);

// What the socket's ID word says of the chip in it, against the device chosen.
enum class SocketKind {
  kNothing,    // 0000h: nothing answers
  kNoId,       // 3FFFh: a chip without an ID (16C84, 16F84): taken as the device chosen
  kChosen,     // the device chosen itself
  kSuccessor,  // the successor of the device chosen (or the device a successor chosen replaces)
  kOther,      // another chip the workbench knows
  kUnknown,    // an ID the workbench does not know
};

struct SocketChip {
  SocketKind Kind = SocketKind::kNothing;
  int IdWord = 0;
  const Device* Chip = nullptr;  // the chip found (kChosen, kSuccessor, kOther)
  // By the chip's own revision field when it is known.
  int Revision() const {
    return Chip != nullptr ? IdWord & ((1 << Chip->RevisionBits) - 1) : RevisionOf(IdWord);
  }
};

SocketChip ClassifySocket(int id_word, const Device& chosen);

// "PIC16F877A REV 3", "AN UNKNOWN CHIP (ID 1234h)", "A CHIP WITHOUT AN ID".
std::string SocketChipName(const SocketChip& socket);

}  // namespace qd::pic
