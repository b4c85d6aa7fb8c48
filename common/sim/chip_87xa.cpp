// The simulated 16F873A/874A/876A/877A: what their facts say, and for what
// they leave open, these choices: the latches read 3FFFh on entry and after
// End Programming; Begin Erase/Programming erases and writes the whole block
// the address counter points into, from the latches, and leaves them as
// loaded; Begin Programming Only writes the block without erasing (each word
// the AND of old and latch) when End Programming ends it at least 1 ms
// later; in the configuration area a write at 2007h writes the
// configuration word alone, one at 2000h..2003h the four ID words together;
// any command but End Programming after Begin Programming Only, and the
// commands 1 and 7, are violations; protected memory reads 0 until a Chip
// Erase.
#include <algorithm>

#include "common/pic/commands.h"
#include "common/pic/config_bits.h"
#include "common/pic/device_id.h"
#include "common/sim/chip.h"

namespace qd {

using namespace pic;

namespace {

constexpr int kIdWords = 4;

std::string Micros(std::int64_t ns) {
  const std::int64_t us = (ns + 999) / 1000;
  return std::to_string(us) + (us == 1 ? " microsecond" : " microseconds");
}

}  // namespace

bool SimChip::Execute87xA(int command) {
  if (programming_only_ && command != kEndProgramming) {
    programming_only_ = false;  // what it was to write stays uncertain: nothing is written
    Violation("command " + std::to_string(command) + " came before End Programming ended Begin Programming Only");
  }
  switch (command) {
    case kProtectOffFirst:
    case kProtectOffSecond:
      Violation("undefined command " + std::to_string(command));
      return true;
    case kBulkEraseProgram:
    case kBulkEraseData:
      pending_bulk_ = command;  // acts on the Begin Erase/Programming after it
      return true;
    case kChipErase:
      ChipErase87xA();
      return true;
    case kBeginProgramming:
      BeginProgramming87xA();
      return true;
    case kBeginProgrammingOnly:
      if (!loaded_since_program_) Violation("Begin Programming with no Load since the last one");
      loaded_since_program_ = false;
      programming_only_ = true;
      programming_only_ns_ = now_ns ? now_ns() : 0;
      return true;
    case kEndProgramming:
      EndProgramming87xA();
      return true;
    default:
      return false;
  }
}

void SimChip::ChipErase87xA() {
  StartCycle(erase_cycle_us);
  RememberForUndo(UndoKind::kEverything, 0);
  const std::array<std::uint16_t, 8> before = config;
  EraseAll();
  // The ID words go only with the address in the configuration area.
  if (address_ < kConfigArea) std::copy(before.begin(), before.begin() + kIdWords, config.begin());
  if (stuck_config) config[7] = before[7];
  Changed();
}

void SimChip::BeginProgramming87xA() {
  if (!loaded_since_program_ && pending_bulk_ == 0) {
    Violation("Begin Programming with no Load since the last one");
  }
  loaded_since_program_ = false;
  const int bulk = pending_bulk_;
  pending_bulk_ = 0;
  StartCycle(bulk != 0 ? erase_cycle_us : program_cycle_us);
  if (last_load_ < 0 && bulk == 0) return;
  RememberForUndo(UndoKind::kEverything, 0);
  Changed();
  if (bulk == kBulkEraseProgram) {
    // Nothing while the program is protected.
    if (!ProgramProtected(0)) std::fill(program.begin(), program.end(), kErasedWord);
    return;
  }
  if (bulk == kBulkEraseData) {
    if (!DataProtected()) std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
    return;
  }
  if (last_load_ == kLoadDataData) {
    if (!DataProtected()) eeprom[address_ % eeprom.size()] = static_cast<std::uint8_t>(latch_);
    return;
  }
  if (address_ < kConfigArea) {
    const std::size_t first = (address_ % program.size()) & ~std::size_t{7};
    if (ProgramProtected(0)) return;
    for (std::size_t i = 0; i < latches_.size(); ++i) {
      if (static_cast<int>(first + i) != stuck_word) program[first + i] = latches_[i];
    }
  } else if (address_ == kConfigWordAddress) {
    if (stuck_config) return;
    const std::uint16_t mask = device_.ConfigProtectBits | device_.DataProtectBit;
    config[7] = static_cast<std::uint16_t>((latch_ & ~mask) | (latch_ & config[7] & mask));
  } else if (address_ < kConfigArea + kIdWords) {
    std::copy(latches_.begin(), latches_.begin() + kIdWords, config.begin());
  }
}

void SimChip::EndProgramming87xA() {
  const bool writing = programming_only_;
  programming_only_ = false;
  const std::array<std::uint16_t, 8> latches = latches_;
  latches_.fill(kErasedWord);
  if (!writing) return;
  if (now_ns) {
    const std::int64_t gone = now_ns() - programming_only_ns_;
    if (gone < kBlockWriteMinNs) {
      Violation("End Programming came " + Micros(kBlockWriteMinNs - gone) +
                " before Begin Programming Only had its 1 ms");
      return;  // the block is left as it was
    }
  }
  Changed();
  if (address_ < kConfigArea) {
    const std::size_t first = (address_ % program.size()) & ~std::size_t{7};
    if (ProgramProtected(0)) return;
    for (std::size_t i = 0; i < latches.size(); ++i) {
      if (static_cast<int>(first + i) == stuck_word) continue;
      program[first + i] = static_cast<std::uint16_t>(program[first + i] & latches[i]);
    }
  } else if (address_ == kConfigWordAddress) {
    if (!stuck_config) config[7] = static_cast<std::uint16_t>(config[7] & latch_);
  } else if (address_ < kConfigArea + kIdWords) {
    for (int i = 0; i < kIdWords; ++i) config[static_cast<std::size_t>(i)] &= latches[static_cast<std::size_t>(i)];
  }
}

}  // namespace qd
