// The simulated 16F627A, 16F628A and 16F648A, as their facts give them:
// Begin Programming (8) writes without erasing, so a program word, an ID
// word or the configuration word becomes the AND of what it held and what
// was loaded (an EEPROM byte is written whole, as its own cycle erases it);
// Bulk Erase Program Memory (9) and Bulk Erase Data Memory (0Bh) are
// self-timed. 9 erases program memory and the configuration word whatever
// the protection says, the ID words too with the address in 2000h..200Fh,
// the EEPROM too while CPD protects it; 0Bh erases the EEPROM. Commands 1, 7
// and 18h are not theirs. Protected program memory reads 0.
#include <algorithm>

#include "common/pic/commands.h"
#include "common/pic/config_bits.h"
#include "common/pic/device_id.h"
#include "common/sim/chip.h"

namespace qd {

using namespace pic;

namespace {

constexpr int kIdWords = 4;
constexpr std::uint16_t kIdEraseEnd = kConfigArea + 0x10;  // 2000h..200Fh

}  // namespace

bool SimChip::Execute62xA(int command) {
  switch (command) {
    case kProtectOffFirst:
    case kProtectOffSecond:
    case kBeginProgrammingOnly:
      Violation("undefined command " + std::to_string(command));
      return true;
    case kBulkEraseProgram:
    case kBulkEraseData:
      BulkErase62xA(command);
      return true;
    case kBeginProgramming:
      BeginProgramming62xA();
      return true;
    default:
      return false;
  }
}

void SimChip::BulkErase62xA(int command) {
  StartCycle(erase_cycle_us);
  RememberForUndo(UndoKind::kEverything, 0);
  Changed();
  if (command == kBulkEraseData) {
    std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
    return;
  }
  if (DataProtected()) std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
  std::fill(program.begin(), program.end(), kErasedWord);
  if (address_ >= kConfigArea && address_ < kIdEraseEnd) {
    std::fill(config.begin(), config.begin() + kIdWords, kErasedWord);
  }
  if (!stuck_config) config[7] = kErasedWord;
}

void SimChip::BeginProgramming62xA() {
  if (!loaded_since_program_) Violation("Begin Programming with no Load since the last one");
  loaded_since_program_ = false;
  const bool data = last_load_ == kLoadDataData;
  // A data EEPROM byte's cycle is the row's, longer than a word's.
  StartCycle(data ? std::max(device_.EepromCycleUs, program_cycle_us) : program_cycle_us);
  if (last_load_ < 0) return;
  Changed();
  if (data) {
    if (DataProtected()) return;
    const std::size_t n = address_ % eeprom.size();
    RememberForUndo(UndoKind::kEepromByte, n);
    eeprom[n] = static_cast<std::uint8_t>(latch_);
    return;
  }
  if (address_ < kConfigArea) {
    const std::size_t n = address_ % program.size();
    if (ProgramProtected(static_cast<int>(n)) || static_cast<int>(n) == stuck_word) return;
    RememberForUndo(UndoKind::kProgramWord, n);
    program[n] = static_cast<std::uint16_t>(program[n] & latch_);
  } else if (address_ == kConfigWordAddress) {
    if (stuck_config) return;
    RememberForUndo(UndoKind::kConfigWord, 7);
    config[7] = static_cast<std::uint16_t>(config[7] & latch_);
  } else if (address_ < kConfigArea + kIdWords) {
    const std::size_t n = address_ - kConfigArea;
    RememberForUndo(UndoKind::kConfigWord, n);
    config[n] = static_cast<std::uint16_t>(config[n] & latch_);
  }
}

}  // namespace qd
