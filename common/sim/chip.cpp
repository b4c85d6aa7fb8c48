#include "common/sim/chip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace qd {

namespace {

constexpr ChipGeometry kChips[] = {
    {"16C84", 1024, 64, false, true},   {"16F84", 1024, 64, false, false},
    {"16F873", 4096, 128, true, false}, {"16F874", 4096, 128, true, false},
    {"16F876", 8192, 256, true, false}, {"16F877", 8192, 256, true, false},
};

constexpr int kCommandBits = 6;
constexpr int kFrameClocks = 16;

// The configuration bits that protect memory (0 = protected) per family. An
// ordinary write may set them to 0 but never back to 1: only the erase
// sequence lifts protection.
constexpr std::uint16_t kProtectBits16C84 = 0x0010;
constexpr std::uint16_t kProtectBits16F84 = 0x3FF0;
constexpr std::uint16_t kProtectBits87x = 0x3130;  // CP1:CP0 twice, CPD

// Where the chip file keeps the configuration area and the data EEPROM.
constexpr unsigned kHexConfigBase = 0x4000;
constexpr unsigned kHexConfigWord = 0x400E;
constexpr unsigned kHexEepromBase = 0x4200;

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

void AppendRecord(std::string& out, unsigned address, const std::vector<std::uint8_t>& data) {
  char text[16];
  unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
  std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(data.size()), address);
  out += text;
  for (std::uint8_t byte : data) {
    std::snprintf(text, sizeof text, "%02X", byte);
    out += text;
    sum += byte;
  }
  std::snprintf(text, sizeof text, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
  out += text;
}

// Bytes from `base` on, in records of at most 16 bytes that do not cross a
// 16-byte boundary.
void AppendBytes(std::string& out, unsigned base, const std::vector<std::uint8_t>& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned address = base + static_cast<unsigned>(i);
    const std::size_t room = 16 - (address % 16);
    const std::size_t n = std::min(room, bytes.size() - i);
    AppendRecord(out, address, std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(i),
                                                         bytes.begin() + static_cast<long>(i + n)));
    i += n;
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<ChipGeometry> FindChip(std::string_view name) {
  for (const ChipGeometry& chip : kChips) {
    const std::string_view known = chip.name;
    if (known.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (std::toupper(static_cast<unsigned char>(name[i])) != known[i]) same = false;
    }
    if (same) return chip;
  }
  return std::nullopt;
}

SimChip::SimChip(const ChipGeometry& geometry)
    : program(static_cast<std::size_t>(geometry.program_words), kErasedWord),
      eeprom(static_cast<std::size_t>(geometry.eeprom_bytes), kErasedByte),
      geometry_(geometry) {
  config.fill(kErasedWord);
}

void SimChip::SetPins(ResetPin reset, bool clock, bool data, bool wait_marker) {
  const ResetPin before = reset_;
  reset_ = reset;
  if (in_mode_ && reset != ResetPin::kProgrammingVoltage) Leave();
  if (!in_mode_ && before == ResetPin::k0V && reset == ResetPin::kProgrammingVoltage && !clock &&
      !data) {
    Enter();
  }
  if (in_mode_ && wait_marker && !wait_marker_ && (phase_ != Phase::kCommand || bits_ != 0)) {
    Violation("a programming wait began inside " +
              std::string(phase_ == Phase::kCommand ? "a command" : "a data frame"));
  }
  wait_marker_ = wait_marker;
  if (in_mode_) {
    if (clock && !clock_) OnRisingEdge();
    if (!clock && clock_) OnFallingEdge(data);
  }
  clock_ = clock;
}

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
}

void SimChip::Leave() {
  if (bits_ != 0 || phase_ != Phase::kCommand) {
    const bool in_command = phase_ == Phase::kCommand;
    Violation("programming mode ended inside " +
              std::string(in_command ? "a command" : "the data frame of command " +
                                                         std::to_string(frame_command_)) +
              " (" + std::to_string(in_command ? bits_ : std::max(bits_, read_clocks_)) + " of " +
              std::to_string(in_command ? kCommandBits : kFrameClocks) + " clocks)");
  }
  in_mode_ = false;
  driving_ = false;
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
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
  if (read_clocks_ >= 2 && read_clocks_ < kFrameClocks) {
    driving_ = true;
    driven_level_ = ((read_frame_ >> (read_clocks_ - 1)) & 1) != 0;
  } else {
    driving_ = false;
  }
}

void SimChip::OnFallingEdge(bool data) {
  switch (phase_) {
    case Phase::kCommand:
      shift_ |= static_cast<std::uint32_t>(data) << bits_;
      if (++bits_ == kCommandBits) {
        const int command = static_cast<int>(shift_);
        bits_ = 0;
        shift_ = 0;
        Execute(command);
      }
      break;
    case Phase::kLoadFrame:
      shift_ |= static_cast<std::uint32_t>(data) << bits_;
      if (++bits_ == kFrameClocks) FinishLoadFrame();
      break;
    case Phase::kReadFrame:
      if (++bits_ == kFrameClocks) {
        driving_ = false;
        phase_ = Phase::kCommand;
        bits_ = 0;
        read_clocks_ = 0;
      }
      break;
  }
}

void SimChip::Execute(int command) {
  switch (command) {
    case kSimLoadConfiguration:
      address_ = kConfigArea;
      [[fallthrough]];
    case kSimLoadProgram:
    case kSimLoadData:
      phase_ = Phase::kLoadFrame;
      frame_command_ = command;
      break;
    case kSimReadProgram:
    case kSimReadData:
      phase_ = Phase::kReadFrame;
      frame_command_ = command;
      read_clocks_ = 0;
      read_frame_ = static_cast<std::uint16_t>(ReadTarget(command == kSimReadData) << 1);
      break;
    case kSimIncrementAddress:
      Increment();
      break;
    case kSimProtectOffFirst:
    case kSimProtectOffSecond:
      break;
    case kSimBeginProgramming:
    case kSimBeginProgrammingOnly:
      BeginProgramming(command);
      break;
    case kSimBulkEraseProgram:
      for (int word = 0; word < geometry_.program_words; ++word) {
        if (!ProgramProtected(word)) program[static_cast<std::size_t>(word)] = kErasedWord;
      }
      Changed();
      break;
    case kSimBulkEraseData:
      if (!DataProtected()) std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
      Changed();
      break;
    default:
      Violation("undefined command " + std::to_string(command));
      break;
  }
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
  const std::uint16_t value = static_cast<std::uint16_t>((shift_ >> 1) & 0x3FFF);
  latch_ = frame_command_ == kSimLoadData ? static_cast<std::uint16_t>(value & 0xFF) : value;
  last_load_ = frame_command_;
  loaded_since_program_ = true;
  phase_ = Phase::kCommand;
  bits_ = 0;
  shift_ = 0;
}

void SimChip::Increment() {
  if (address_ < kConfigArea) {
    address_ = static_cast<std::uint16_t>((address_ + 1) & 0x1FFF);
  } else {
    address_ = static_cast<std::uint16_t>(kConfigArea | ((address_ + 1) & 0x1FFF));
  }
}

void SimChip::BeginProgramming(int command) {
  if (!loaded_since_program_) {
    Violation("Begin Programming with no Load since the last one");
  }
  // Load Configuration, on to 2007h, then 1, 7, Begin Programming: the erase
  // of a protected part, which leaves the loaded value in the configuration word.
  const bool erase = command == kSimBeginProgramming && previous_commands_[1] == 1 &&
                     previous_commands_[0] == 7 && address_ == kConfigWordAddress;
  loaded_since_program_ = false;
  if (last_load_ < 0) return;
  Changed();
  if (erase) {
    EraseAll();
    config[7] = latch_;
    return;
  }
  if (last_load_ == kSimLoadData) {
    if (!DataProtected()) {
      eeprom[static_cast<std::size_t>(address_ % geometry_.eeprom_bytes)] =
          static_cast<std::uint8_t>(latch_);
    }
    return;
  }
  if (address_ < kConfigArea) {
    WriteProgramWord(latch_);
  } else if (address_ == kConfigWordAddress) {
    const std::uint16_t mask = geometry_.is_87x     ? kProtectBits87x
                               : geometry_.is_16c84 ? kProtectBits16C84
                                                    : kProtectBits16F84;
    config[7] = static_cast<std::uint16_t>((latch_ & ~mask) | (latch_ & config[7] & mask));
  } else if (address_ < kConfigArea + 4) {
    config[address_ - kConfigArea] = latch_;
  }
}

void SimChip::EraseAll() {
  std::fill(program.begin(), program.end(), kErasedWord);
  std::fill(eeprom.begin(), eeprom.end(), kErasedByte);
  config.fill(kErasedWord);
}

void SimChip::WriteProgramWord(std::uint16_t value) {
  const int word = address_ % geometry_.program_words;
  if (ProgramProtected(word) || word == stuck_word) return;
  program[static_cast<std::size_t>(word)] = static_cast<std::uint16_t>(value & 0x3FFF);
}

std::uint16_t SimChip::ReadTarget(bool data_memory) const {
  if (data_memory) {
    if (DataProtected()) return 0;
    return eeprom[static_cast<std::size_t>(address_ % geometry_.eeprom_bytes)];
  }
  if (address_ >= kConfigArea) {
    const int index = address_ - kConfigArea;
    return index < 8 ? config[static_cast<std::size_t>(index)] : 0;
  }
  const int word = address_ % geometry_.program_words;
  return ProgramProtected(word) ? 0 : program[static_cast<std::size_t>(word)];
}

bool SimChip::ProgramProtected(int word) const {
  const std::uint16_t value = config[7];
  if (geometry_.is_16c84) return (value & kProtectBits16C84) == 0;
  if (!geometry_.is_87x) return (value & kProtectBits16F84) == 0;
  const int level = ((value >> 4) & 3) & ((value >> 12) & 3);
  switch (level) {
    case 3:
      return false;
    case 2:
      return word >= geometry_.program_words - 256;
    case 1:
      return word >= geometry_.program_words / 2;
    default:
      return true;
  }
}

bool SimChip::DataProtected() const { return geometry_.is_87x && (config[7] & 0x0100) == 0; }

void SimChip::Violation(const std::string& text) {
  const std::string line = text + " at address " + Hex4(address_);
  violations_.push_back(line);
  if (on_violation) on_violation(line);
}

std::string SimChip::ToHex() const {
  std::string out;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(program.size() * 2);
  for (std::uint16_t word : program) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  AppendBytes(out, 0, bytes);
  bytes.clear();
  for (int i = 0; i < 4; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(config[static_cast<std::size_t>(i)] & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(config[static_cast<std::size_t>(i)] >> 8));
  }
  AppendBytes(out, kHexConfigBase, bytes);
  AppendBytes(out, kHexConfigWord,
              {static_cast<std::uint8_t>(config[7] & 0xFF), static_cast<std::uint8_t>(config[7] >> 8)});
  bytes.clear();
  for (std::uint8_t byte : eeprom) {
    bytes.push_back(byte);
    bytes.push_back(0);
  }
  AppendBytes(out, kHexEepromBase, bytes);
  out += ":00000001FF\r\n";
  return out;
}

void SimChip::LoadHex(std::string_view text) {
  unsigned upper = 0;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    if (line.empty()) continue;
    auto fail = [&](const std::string& why) {
      throw std::runtime_error("line " + std::to_string(line_number) + ": " + why);
    };
    if (line[0] != ':' || line.size() < 11 || (line.size() - 1) % 2 != 0) fail("not an Intel HEX record");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 1; i < line.size(); i += 2) {
      const int high = HexDigit(line[i]);
      const int low = HexDigit(line[i + 1]);
      if (high < 0 || low < 0) fail("not an Intel HEX record");
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    if (bytes.size() != bytes[0] + 5u) fail("the byte count does not match the record");
    unsigned sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    if ((sum & 0xFF) != 0) fail("incorrect checksum");
    const unsigned address = (static_cast<unsigned>(bytes[1]) << 8) | bytes[2];
    const int type = bytes[3];
    if (type == 1) return;
    if (type == 4) {
      if (bytes[0] != 2) fail("an extended address record must hold two bytes");
      upper = (static_cast<unsigned>(bytes[4]) << 8) | bytes[5];
      continue;
    }
    if (type != 0) fail("record type " + std::to_string(type) + " is not used for PIC memories");
    if (upper != 0) continue;
    for (unsigned i = 0; i < bytes[0]; ++i) {
      const unsigned at = address + i;
      const std::uint8_t byte = bytes[4 + i];
      const bool high_byte = (at & 1) != 0;
      auto put = [&](std::uint16_t& word) {
        word = high_byte ? static_cast<std::uint16_t>((word & 0x00FF) | (byte << 8))
                         : static_cast<std::uint16_t>((word & 0xFF00) | byte);
        word &= 0x3FFF;
      };
      if (at < kHexConfigBase) {
        const unsigned n = at / 2;
        if (n < program.size()) put(program[n]);
      } else if (at < kHexConfigBase + 16) {
        const unsigned n = (at - kHexConfigBase) / 2;
        if (n < 4 || n == 7) put(config[n]);
      } else if (at >= kHexEepromBase && !high_byte) {
        const unsigned n = (at - kHexEepromBase) / 2;
        if (n < eeprom.size()) eeprom[n] = byte;
      }
    }
  }
}

}  // namespace qd
