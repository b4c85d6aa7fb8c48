// The six chips the workbench programs, and where their memories lie in the
// chip and in an Intel HEX file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qd::pic {

// The family decides the configuration word's layout (config_bits.h).
enum class Family { k16C84, k16F84, k16F87x };

struct Device {
  std::string_view Name;      // "16F84": as menus, outputs, QD_SIM_CHIP and the chip file name it
  std::string_view FullName;  // nine characters, as the defaults editor shows it
  int ProgramWords;
  int EepromBytes;
  int Pins;
  Family TheFamily;
  // The longest programming cycle the maker gives, in microseconds: a word, byte or configuration word written (on the 16F87x
  // Begin Erase/Programming, an erase then a write), and the erase of a
  // protected part (on the 16F87x the chip erase). A programmer that waits
  // this long after each is never early: `--pace chip` waits it.
  int ProgramCycleUs;
  int EraseCycleUs;
  // How long the simulated chip takes for each, in microseconds: never more
  // than the menu's 10 ms wait, so the menu programs every simulated chip.
  int SimulatedProgramUs;
  int SimulatedEraseUs;
  // Thld0: how long clock and data stay low after the reset pin rises to the
  // programming voltage before the first clock, in nanoseconds.
  int HoldAfterVoltageNs;
};

// In the order of the device selection screen (DeviceType 1..6).
inline constexpr std::array<Device, 6> kDevices = {{
    {"16C84", "PIC16C84 ", 1024, 64, 18, Family::k16C84, 10000, 10000, 10000, 10000, 100},
    {"16F84", "PIC16F84 ", 1024, 64, 18, Family::k16F84, 20000, 10000, 10000, 10000, 100},
    {"16F873", "PIC16F873", 4096, 128, 28, Family::k16F87x, 8000, 8000, 8000, 8000, 5000},
    {"16F874", "PIC16F874", 4096, 128, 40, Family::k16F87x, 8000, 8000, 8000, 8000, 5000},
    {"16F876", "PIC16F876", 8192, 256, 28, Family::k16F87x, 8000, 8000, 8000, 8000, 5000},
    {"16F877", "PIC16F877", 8192, 256, 40, Family::k16F87x, 8000, 8000, 8000, 8000, 5000},
}};

// The longest Thld0 of the devices: what the link keeps after every entry
// into programming mode, since the device chosen need not be the chip in the
// socket (setup chooses the 16C84), and a few microseconds cost nothing.
inline constexpr int kLongestHoldAfterVoltageNs = [] {
  int longest = 0;
  for (const Device& device : kDevices) longest = device.HoldAfterVoltageNs > longest ? device.HoldAfterVoltageNs : longest;
  return longest;
}();

// The device of that name, case-insensitively; null for any other name.
const Device* FindDevice(std::string_view name);

// The chip's address space in programming mode.
inline constexpr std::uint16_t kConfigArea = 0x2000;         // ID words 2000h..2003h
inline constexpr std::uint16_t kConfigWordAddress = 0x2007;
inline constexpr std::uint16_t kErasedWord = 0x3FFF;
inline constexpr std::uint8_t kErasedByte = 0xFF;

// The same memories in an Intel HEX file, by byte address: program word n at
// 2n low byte first, the ID words from 4000h, the configuration word at 400Eh,
// data EEPROM byte n at 4200h + 2n (high byte 0).
inline constexpr unsigned kHexIdBase = 0x4000;
inline constexpr unsigned kHexConfigWord = 0x400E;
inline constexpr unsigned kHexEepromBase = 0x4200;

}  // namespace qd::pic
