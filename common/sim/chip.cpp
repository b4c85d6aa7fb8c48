/*
 * Simulates a PIC chip's serial programming from the levels on its pins. SetPins turns each change
 * of level into entering or leaving programming mode or into a clock edge; falling edges shift
 * bits in until a command or data frame is whole, and Execute then acts on it. The phase, the
 * address and the last loaded value carry over from command to command. Timing is checked only
 * when now_ns is set, and a breach is recorded by Violation while the simulation carries on.
 * Memory changes take effect at once, are undone if their cycle is cut short, and are announced
 * through on_memory_changed on leaving the mode.
 */
#include "common/sim/chip.h"

#include <algorithm>
#include <stdexcept>

#include "common/pic/commands.h"
#include "common/pic/config_bits.h"
#include "common/pic/device_id.h"
#include "common/pic/intel_hex.h"
#include "common/text/text.h"

namespace qd {

using namespace pic;

namespace {

// Where the chip file keeps the configuration area and the data EEPROM.
constexpr unsigned kHexIdEnd = kHexIdBase + 16;  // four ID words, three unused, the configuration word

std::string Hex4(unsigned value) { return HexDigits(value & 0xFFFF, 4); }

// A time left as a whole number of microseconds, rounded up.
std::string Micros(std::int64_t ns) {
  // Rounding up keeps a tiny shortfall from reading as 0: 1 ns gives 1 microsecond and 1500 ns
  // gives 2.
  const std::int64_t us = (ns + 999) / 1000;
  return std::to_string(us) + (us == 1 ? " microsecond" : " microseconds");
}

constexpr char kLineEnd[] = "\r\n";

void AppendDataRecords(std::string& out, unsigned base, const std::vector<std::uint8_t>& bytes) {
  for (const std::string& line : DataRecords(base, bytes)) out += line + kLineEnd;
}

}  // namespace

// A new chip is erased throughout, but its device ID is set where the device has one. The cycle
// lengths start from the device's row and may be changed afterwards, as the slow fault of the
// board does.
SimChip::SimChip(const pic::Device& device)
    : program(static_cast<std::size_t>(device.ProgramWords), kErasedWord),
      eeprom(static_cast<std::size_t>(device.EepromBytes), kErasedByte),
      program_cycle_us(device.SimulatedProgramUs),
      erase_cycle_us(device.SimulatedEraseUs),
      device_(device),
      blocks_(device.Algorithm == Algorithm::k16F87xA) {
  config.fill(kErasedWord);
  if (device.HasDeviceId()) config[kDeviceIdAddress - kConfigArea] = static_cast<std::uint16_t>(device.DeviceId);
}

// Takes the complete pin state after each write and compares it with the last one, so the stored
// levels may be updated only at the end, once the edges have been worked out.
void SimChip::SetPins(ResetPin reset, bool clock, bool data, bool wait_marker) {
  const ResetPin before = reset_;
  reset_ = reset;
  // Leaving comes first, while the phase and counts still tell what was interrupted. Any reset
  // level other than the programming voltage ends the mode.
  if (in_mode_ && reset != ResetPin::kProgrammingVoltage) Leave();
  // The mode is entered only by a direct step from 0 V to the programming voltage with clock and
  // data low; coming from 5 V leaves the chip out of the mode.
  if (!in_mode_ && before == ResetPin::k0V && reset == ResetPin::kProgrammingVoltage && !clock &&
      !data) {
    Enter();
  }
  // Reported only as the marker rises, so one long wait counts once. A command still waiting for
  // its data frame counts as inside too, even with no bit clocked yet.
  if (in_mode_ && wait_marker && !wait_marker_ && (phase_ != Phase::kCommand || bits_ != 0)) {
    WaitBeganInside();
  }
  wait_marker_ = wait_marker;
  if (in_mode_) {
    const bool rising = clock && !clock_;
    const bool falling = !clock && clock_;
    // Must run before the edge handlers, because StartsUnit looks at the bit counts as they stood
    // before this edge.
    if (now_ns && (rising || falling || data != data_)) CheckTimes(rising, falling, data != data_);
    // The first rising clock after Begin Programming ends the cycle. A shortfall is kept in
    // early_ns_ until the command is complete, so that Execute can name it in the report.
    if (rising && cycle_running_) early_ns_ = CutShort();
    if (rising) OnRisingEdge();
    if (falling) OnFallingEdge(data);
  }
  clock_ = clock;
  data_ = data;
}

// The first clock of a command or of a frame.
bool SimChip::StartsUnit() const {
  return phase_ == Phase::kReadFrame ? read_clocks_ == 0 : bits_ == 0;
}

// Measures each edge against the times of earlier ones. Data is handled before the falling edge,
// so data changed in the same write as the fall has a set-up of zero, while its hold is measured
// from the previous fall.
void SimChip::CheckTimes(bool rising, bool falling, bool data_changed) {
  const std::int64_t now = edge_ns_ = now_ns();
  if (data_changed) {
    if (fell_since_entry_ && now - fell_ns_ < kHoldNs) {
      ShortTime("the data hold after the falling clock edge", now - fell_ns_, kHoldNs);
    }
    data_changed_ns_ = now;
  }
  if (rising) {
    // The first command after entry has no earlier unit to keep a gap from, so it is measured from
    // the programming voltage instead.
    if (StartsUnit() && !unit_ended_) {
      if (now - entered_ns_ < device_.HoldAfterVoltageNs) {
        ShortTime("Thld0, from the programming voltage to the first clock", now - entered_ns_,
                  device_.HoldAfterVoltageNs);
      }
    } else if (StartsUnit() && now - unit_end_ns_ < kGapNs) {
      ShortTime(phase_ == Phase::kCommand
                    ? std::string("the gap before a command")
                    : "the gap between command " + std::to_string(frame_command_) + " and its data",
                now - unit_end_ns_, kGapNs);
    }
    rose_ns_ = now;
  }
  if (falling) {
    if (now - data_changed_ns_ < kSetUpNs) {
      ShortTime("the data set-up before the falling clock edge", now - data_changed_ns_, kSetUpNs);
    }
    fell_ns_ = now;
    fell_since_entry_ = true;
  }
}

// Out of CheckTimes, which runs at every clock edge.
void SimChip::ShortTime(const std::string& what, std::int64_t ns, std::int64_t least_ns) {
  Violation(what + " lasted " + std::to_string(ns) + " ns, less than its " +
            std::to_string(least_ns) + " ns");
}

// Called when the board's status is read. It matters only while the chip drives the data line,
// since its output needs time to settle after the rising edge.
void SimChip::Sampled() {
  if (!in_mode_ || !driving_ || !now_ns) return;
  if (const std::int64_t ns = now_ns() - rose_ns_; ns < kSampleNs) {
    ShortTime("the read of the data line after the rising clock edge", ns, kSampleNs);
  }
}

// Out of SetPins, which runs at every write to the board: the text is built
// only when there is a violation to report.
void SimChip::WaitBeganInside() {
  Violation("a programming wait began inside " +
            std::string(phase_ == Phase::kCommand ? "a command" : "a data frame"));
}

// Resets the command state and the address but not the memories. The command history starts at -1,
// which matches no command, so an erase sequence cannot span two sessions.
void SimChip::Enter() {
  in_mode_ = true;
  address_ = 0;
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
  driving_ = false;
  last_load_ = -1;
  latch_ = 0;
  loaded_since_program_ = false;
  previous_commands_[0] = previous_commands_[1] = -1;
  cycle_running_ = false;
  early_ns_ = 0;
  // Data counts as having changed at entry, which gives the first set-up check a time to measure
  // from.
  entered_ns_ = data_changed_ns_ = now_ns ? now_ns() : 0;
  fell_since_entry_ = false;
  unit_ended_ = false;
  latches_.fill(kErasedWord);
  programming_only_ = false;
  pending_bulk_ = 0;
}

// Reports whatever was left unfinished before clearing the state the reports are built from.
void SimChip::Leave() {
  if (programming_only_) {
    programming_only_ = false;
    Violation("programming mode ended before End Programming had ended Begin Programming Only");
  }
  // Still running means no clock came after the cycle began, so the voltage change itself may cut
  // it short. Otherwise a clock has already ended it, and early_ns_ below holds any shortfall of a
  // command that never became complete.
  if (cycle_running_) {
    if (const std::int64_t early = CutShort(); early > 0) {
      Violation("the programming voltage changed " + Micros(early) +
                " before the programming cycle had ended");
    }
  }
  if (early_ns_ > 0) {
    Violation("a command began " + Micros(early_ns_) + " before the programming cycle had ended");
    early_ns_ = 0;
  }
  if (bits_ != 0 || phase_ != Phase::kCommand) {
    const bool in_command = phase_ == Phase::kCommand;
    Violation("programming mode ended inside " +
              std::string(in_command ? "a command" : "the data frame of command " +
                                                         std::to_string(frame_command_)) +
              " (" + std::to_string(in_command ? bits_ : std::max(bits_, read_clocks_)) + " of " +
              std::to_string(in_command ? kCommandBits : kFrameBits) + " clocks)");
  }
  in_mode_ = false;
  driving_ = false;
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
  // Called last, with the chip already out of the mode and any undo done, so the callback sees the
  // final memories. One session gives at most one call, however many words were written.
  if (changed_) {
    changed_ = false;
    if (on_memory_changed) on_memory_changed();
  }
}

void SimChip::OnRisingEdge() {
  if (phase_ != Phase::kReadFrame) return;
  ++read_clocks_;
  // The chip drives the frame's bit k-1 from the rising edge of clock k, from
  // the second clock to the fifteenth, and lets go at the sixteenth.
  if (read_clocks_ >= 2 && read_clocks_ < kFrameBits) {
    driving_ = true;
    driven_level_ = ((read_frame_ >> (read_clocks_ - 1)) & 1) != 0;
  } else {
    driving_ = false;
  }
}

// Bits arrive lowest first: 0, 1, 1 and then zeros make command 6. In a read frame the data level
// is ignored and only the clocks are counted.
void SimChip::OnFallingEdge(bool data) {
  switch (phase_) {
    case Phase::kCommand:
      shift_ |= static_cast<std::uint32_t>(data) << bits_;
      if (++bits_ == kCommandBits) {
        const int command = static_cast<int>(shift_);
        // Cleared before Execute, because the command may open a data frame that counts and shifts
        // from zero.
        bits_ = 0;
        shift_ = 0;
        EndUnit();
        Execute(command);
      }
      break;
    case Phase::kLoadFrame:
      shift_ |= static_cast<std::uint32_t>(data) << bits_;
      if (++bits_ == kFrameBits) {
        EndUnit();
        FinishLoadFrame();
      }
      break;
    case Phase::kReadFrame:
      if (++bits_ == kFrameBits) {
        EndUnit();
        driving_ = false;
        phase_ = Phase::kCommand;
        bits_ = 0;
        read_clocks_ = 0;
      }
      break;
  }
}

// Runs a complete command. Loads and reads only open a frame here; the others act at once.
void SimChip::Execute(int command) {
  if (early_ns_ > 0) {
    const bool begin = command == kBeginProgramming || command == kBeginProgrammingOnly;
    Violation(begin ? "a programming cycle began " + Micros(early_ns_) +
                          " before the last one had ended"
                    : "command " + std::to_string(command) + " came " + Micros(early_ns_) +
                          " before the programming cycle had ended");
    early_ns_ = 0;
  }
  // The commands particular to block-writing devices get the first chance. One handled there still
  // enters the history, so that the history holds the last two commands whichever path ran them.
  if (blocks_ && Execute87xA(command)) {
    previous_commands_[1] = previous_commands_[0];
    previous_commands_[0] = command;
    return;
  }
  switch (command) {
    case kLoadConfiguration:
      // Moves to the configuration area, then takes a data frame like the other loads.
      address_ = kConfigArea;
      [[fallthrough]];
    case kLoadDataProgram:
    case kLoadDataData:
      phase_ = Phase::kLoadFrame;
      frame_command_ = command;
      break;
    case kReadDataProgram:
    case kReadDataData:
      phase_ = Phase::kReadFrame;
      frame_command_ = command;
      read_clocks_ = 0;
      // The value is fixed when the command ends. The shift makes room for the start bit: word
      // 0001h becomes frame 0002h, so its lowest bit goes out on the second clock.
      read_frame_ = static_cast<std::uint16_t>(ReadTarget(command == kReadDataData) << 1);
      break;
    case kIncrementAddress:
      Increment();
      break;
    // These do nothing by themselves; they count only through the command history, which
    // BeginProgramming examines.
    case kProtectOffFirst:
    case kProtectOffSecond:
      break;
    case kBeginProgramming:
    case kBeginProgrammingOnly:
      BeginProgramming(command);
      break;
    case kBulkEraseProgram:
      // Protected words keep their contents, so on a fully protected part this erases nothing.
      for (int word = 0; word < device_.ProgramWords; ++word) {
        if (!ProgramProtected(word)) program[static_cast<std::size_t>(word)] = kErasedWord;
      }
      Changed();
      break;
    case kBulkEraseData:
      if (!DataProtected()) std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
      Changed();
      break;
    default:
      Violation("undefined command " + std::to_string(command));
      break;
  }
  // Shifted only after the command has run, so BeginProgramming sees the two commands before
  // itself.
  previous_commands_[1] = previous_commands_[0];
  previous_commands_[0] = command;
}

void SimChip::FinishLoadFrame() {
  // A frame opens and closes with a 0; a 1 there means the programmer and the
  // chip disagree about where the frame lies, as when a command is sent while
  // the chip still waits for data.
  if ((shift_ & 0x0001) != 0 || (shift_ & 0x8000) != 0) {
    Violation("the data frame of command " + std::to_string(frame_command_) + " (" +
              Hex4(shift_) + ") lacks its start or stop bit 0");
  }
  // Drops the start and stop bits: frame 2468h holds 1234h. A frame with wrong outer bits has been
  // reported but is still used.
  const std::uint16_t value = static_cast<std::uint16_t>((shift_ >> 1) & 0x3FFF);
  latch_ = frame_command_ == kLoadDataData ? static_cast<std::uint16_t>(value & 0xFF) : value;
  last_load_ = frame_command_;
  loaded_since_program_ = true;
  // Block devices keep eight latches, chosen by the low three address bits: address 000Bh goes to
  // latch 3.
  if (blocks_ && frame_command_ != kLoadDataData) latches_[address_ & 7] = latch_;
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
}

// The address wraps inside its own area: 1FFFh goes to 0000h and 3FFFh to 2000h. Counting up
// therefore never crosses between program memory and the configuration area.
void SimChip::Increment() {
  if (address_ < kConfigArea) {
    address_ = static_cast<std::uint16_t>((address_ + 1) & 0x1FFF);
  } else {
    address_ = static_cast<std::uint16_t>(kConfigArea | ((address_ + 1) & 0x1FFF));
  }
}

// Writes the last loaded value to the memory its load command and the address select. Elsewhere in
// the configuration area, as at 2004h, the cycle runs but nothing is written.
void SimChip::BeginProgramming(int command) {
  if (!loaded_since_program_) {
    Violation("Begin Programming with no Load since the last one");
  }
  // Load Configuration, on to 2007h, then 1, 7, Begin Programming: the erase
  // of a protected part, which leaves the loaded value in the configuration word.
  const bool erase = command == kBeginProgramming && previous_commands_[1] == kProtectOffFirst &&
                     previous_commands_[0] == kProtectOffSecond && address_ == kConfigWordAddress;
  loaded_since_program_ = false;
  // Must precede RememberForUndo, which saves nothing unless a cycle is running, and whose record
  // this call clears.
  StartCycle(erase ? erase_cycle_us : program_cycle_us);
  if (last_load_ < 0) return;
  Changed();
  if (erase) {
    const std::uint16_t before = config[7];
    RememberForUndo(UndoKind::kEverything, 0);
    EraseAll();
    config[7] = stuck_config ? before : latch_;
    return;
  }
  if (last_load_ == kLoadDataData) {
    if (!DataProtected()) {
      // Addresses beyond the EEPROM wrap: with 64 bytes, address 0045h reaches byte 5.
      const std::size_t n = address_ % static_cast<std::size_t>(device_.EepromBytes);
      RememberForUndo(UndoKind::kEepromByte, n);
      eeprom[n] = static_cast<std::uint8_t>(latch_);
    }
    return;
  }
  if (address_ < kConfigArea) {
    RememberForUndo(UndoKind::kProgramWord,
                    address_ % static_cast<std::size_t>(device_.ProgramWords));
    WriteProgramWord(latch_);
  } else if (address_ == kConfigWordAddress) {
    if (stuck_config) return;
    const std::uint16_t mask = device_.ConfigProtectBits;
    RememberForUndo(UndoKind::kConfigWord, 7);
    // Protection bits can be cleared here but not set again; that takes the erase above. With mask
    // 0030h, a word of 0010h and 3FFFh loaded, the result is 3FDFh: bit 5 stays 0.
    config[7] = static_cast<std::uint16_t>((latch_ & ~mask) | (latch_ & config[7] & mask));
  } else if (address_ < kConfigArea + 4) {
    RememberForUndo(UndoKind::kConfigWord, address_ - kConfigArea);
    config[address_ - kConfigArea] = latch_;
  }
}

void SimChip::StartCycle(int length_us) {
  undo_kind_ = UndoKind::kNone;
  // Without a clock no cycle ever runs, so no command can come too early and nothing is undone.
  if (!now_ns) return;
  cycle_running_ = true;
  // Widened before multiplying: the slowest fault setting, 60000 ms, is 60,000,000,000 ns, too
  // much for 32 bits.
  cycle_end_ns_ = now_ns() + static_cast<std::int64_t>(length_us) * 1000;
}

// Saves what the coming write will replace, so it must be called before the write. There is one
// record, and a second call in the same cycle replaces the first.
void SimChip::RememberForUndo(UndoKind kind, std::size_t index) {
  if (!cycle_running_) return;
  undo_kind_ = kind;
  undo_index_ = index;
  switch (kind) {
    case UndoKind::kProgramWord:
      undo_value_ = program[index];
      break;
    case UndoKind::kEepromByte:
      undo_value_ = eeprom[index];
      break;
    case UndoKind::kConfigWord:
      undo_value_ = config[index];
      break;
    case UndoKind::kEverything:
      undo_program_ = program;
      undo_config_ = config;
      undo_eeprom_ = eeprom;
      break;
    case UndoKind::kNone:
      break;
  }
}

// Ends the running cycle, returns how many nanoseconds it still had to go, and takes its write
// back if that is more than zero. Callers check cycle_running_ first.
std::int64_t SimChip::CutShort() {
  cycle_running_ = false;
  const std::int64_t early = cycle_end_ns_ - now_ns();
  if (early > 0) Undo();
  undo_kind_ = UndoKind::kNone;
  return early > 0 ? early : 0;
}

void SimChip::Undo() {
  switch (undo_kind_) {
    case UndoKind::kProgramWord:
      program[undo_index_] = undo_value_;
      break;
    case UndoKind::kEepromByte:
      eeprom[undo_index_] = static_cast<std::uint8_t>(undo_value_);
      break;
    case UndoKind::kConfigWord:
      config[undo_index_] = undo_value_;
      break;
    case UndoKind::kEverything:
      program = undo_program_;
      config = undo_config_;
      eeprom = undo_eeprom_;
      break;
    case UndoKind::kNone:
      break;
  }
}

// Ignores code and data protection, unlike the bulk erase commands, and clears the protection
// bits' zeros along with the rest of the configuration word.
void SimChip::EraseAll() {
  std::fill(program.begin(), program.end(), kErasedWord);
  std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
  const std::uint16_t device_id = config[kDeviceIdAddress - kConfigArea];  // fixed in the chip
  config.fill(kErasedWord);
  config[kDeviceIdAddress - kConfigArea] = device_id;
}

void SimChip::WriteProgramWord(std::uint16_t value) {
  // Addresses beyond the memory wrap: with 4096 words, 1005h reaches word 5. A protected or stuck
  // word silently keeps its value, which the programmer can notice only by reading back.
  const int word = address_ % device_.ProgramWords;
  if (ProgramProtected(word) || word == stuck_word) return;
  program[static_cast<std::size_t>(word)] = static_cast<std::uint16_t>(value & 0x3FFF);
}

std::uint16_t SimChip::ReadTarget(bool data_memory) const {
  if (data_memory) {
    // Protected memory reads as 0, not as an error.
    if (DataProtected()) return 0;
    return eeprom[static_cast<std::size_t>(address_ % device_.EepromBytes)];
  }
  if (address_ >= kConfigArea) {
    const int index = address_ - kConfigArea;
    // Bits the device does not implement read as 1, whatever the stored word holds.
    if (index == 7) return static_cast<std::uint16_t>(config[7] | device_.ConfigUnimplemented);
    return index < 8 ? config[static_cast<std::size_t>(index)] : 0;
  }
  const int word = address_ % device_.ProgramWords;
  return ProgramProtected(word) ? 0 : program[static_cast<std::size_t>(word)];
}

// Judged from the stored configuration word, so newly written protection applies from the next
// access. With 8192 words, level 2 protects words 7936 to 8191 and level 1 protects words 4096 to
// 8191.
bool SimChip::ProgramProtected(int word) const {
  const std::uint16_t value = config[7];
  // On these devices the memory is protected only when all the protection bits are 0.
  if (device_.Protection == ProgramProtection::kAllOrNothing) return (value & device_.ConfigProtectBits) == 0;
  switch (ProtectionLevel87x(value)) {
    case 3:
      return false;
    case 2:
      return word >= device_.ProgramWords - 256;
    case 1:
      return word >= device_.ProgramWords / 2;
    default:
      return true;
  }
}

bool SimChip::DataProtected() const {
  return device_.HasDataProtectBit() && (config[7] & device_.DataProtectBit) == 0;
}

void SimChip::Violation(const std::string& text) {
  const std::string line = text + " at address " + Hex4(address_);
  // Stored before the callback, because the board numbers its trace line by the size of this list.
  violations_.push_back(line);
  if (on_violation) on_violation(line);
}

// Writes each word low byte first, so word n lies at byte address 2n. EEPROM bytes are spread the
// same way, each followed by a 0, and LoadHex skips those.
std::string SimChip::ToHex() const {
  std::string out;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(program.size() * 2);
  for (std::uint16_t word : program) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  AppendDataRecords(out, 0, bytes);
  bytes.clear();
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(config[static_cast<std::size_t>(i)] & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(config[static_cast<std::size_t>(i)] >> 8));
  }
  AppendDataRecords(out, kHexIdBase, bytes);
  // The device ID only when it is not the row's (a test's chip of another
  // identity), so that a chip file holds what the chip would not know itself.
  const std::uint16_t device_id = config[kDeviceIdAddress - kConfigArea];
  if (device_id != (device_.HasDeviceId() ? device_.DeviceId : kErasedWord)) {
    AppendDataRecords(out, kHexIdBase + 2 * (kDeviceIdAddress - kConfigArea),
                      {static_cast<std::uint8_t>(device_id & 0xFF), static_cast<std::uint8_t>(device_id >> 8)});
  }
  AppendDataRecords(out, kHexConfigWord,
                    {static_cast<std::uint8_t>(config[7] & 0xFF), static_cast<std::uint8_t>(config[7] >> 8)});
  bytes.clear();
  for (std::uint8_t byte : eeprom) {
    bytes.push_back(byte);
    bytes.push_back(0);
  }
  AppendDataRecords(out, kHexEepromBase, bytes);
  out += kEndOfFileLine;
  out += kLineEnd;
  return out;
}

// Changes only the locations the text names, and records before a faulty one have already been
// applied when it throws. Load into a fresh chip to get erased defaults and to keep the old
// memories on failure.
void SimChip::LoadHex(std::string_view text) {
  const HexLines hex = ReadHexText(text);
  unsigned upper = 0;
  for (std::size_t r = 0; r < hex.Records.size(); ++r) {
    const HexRecord& record = hex.Records[r];
    auto fail = [&](const std::string& why) {
      throw std::runtime_error("line " + std::to_string(hex.LineNumbers[r]) + ": " + why);
    };
    // Whatever follows the end record is ignored, including a fault found there.
    if (record.Type == kEndOfFileRecord) return;
    if (record.Type == kExtendedLinearAddressRecord) {
      if (record.Data.size() != 2) fail("an extended address record must hold two bytes");
      upper = (static_cast<unsigned>(record.Data[0]) << 8) | record.Data[1];
      continue;
    }
    if (record.Type != kDataRecord) {
      fail("record type " + std::to_string(record.Type) + " is not used for PIC memories");
    }
    // All the chip's memories lie in the first 64 KB, so data under a higher upper address is
    // passed over.
    if (upper != 0) continue;
    for (std::size_t i = 0; i < record.Data.size(); ++i) {
      const unsigned at = record.Address + static_cast<unsigned>(i);
      const std::uint8_t byte = record.Data[i];
      const bool high_byte = (at & 1) != 0;
      // Replaces one half of a word and keeps the other, so a word may be split between records.
      // Bytes 34h and 12h at 000Ah and 000Bh make word 5 equal 1234h; bits above the fourteenth
      // are dropped.
      auto put = [&](std::uint16_t& word) {
        word = high_byte ? static_cast<std::uint16_t>((word & 0x00FF) | (byte << 8))
                         : static_cast<std::uint16_t>((word & 0xFF00) | byte);
        word &= 0x3FFF;
      };
      if (at < kHexIdBase) {
        const unsigned n = at / 2;
        if (n < program.size()) put(program[n]);
      } else if (at < kHexIdEnd) {
        const unsigned n = (at - kHexIdBase) / 2;
        // Takes the four ID words, the device ID and the configuration word; the unused words 4
        // and 5 are ignored.
        if (n < 4 || n == 6 || n == 7) put(config[n]);
      } else if (at >= kHexEepromBase && !high_byte) {
        const unsigned n = (at - kHexEepromBase) / 2;
        if (n < eeprom.size()) eeprom[n] = byte;
      }
    }
  }
  // Reached only when no end record came first, so the records before the fault have been applied
  // by now.
  if (hex.Fault != RecordFault::kNone) {
    throw std::runtime_error("line " + std::to_string(hex.FaultLine) + ": " +
                             std::string(RecordFaultText(hex.Fault)));
  }
}

}  // namespace qd
