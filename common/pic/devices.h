// The six chips the workbench programs, and where their memories lie in the
// chip and in an Intel HEX file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qd::pic {

// The family decides the configuration word's layout (config_bits.h) and,
// with it, the way the chip is programmed: the 16F87xA writes 8-word blocks.
// The 16F62xA write without erasing and know only their bulk erases.
enum class Family { k16C84, k16F84, k16F87x, k16F87xA, k16F62xA };

struct Device {
  std::string_view Name;      // "16F84": as menus, outputs, QD_SIM_CHIP and the chip file name it
  std::string_view FullName;  // nine characters, as the defaults editor shows it
  int ProgramWords;
  int EepromBytes;
  int Pins;
  Family TheFamily;
  // The data sheets' longest programming cycle, in microseconds: a word or
  // byte written, and the erase of a protected part (on the 16F87x the chip
  // erase). A programmer that waits this long after each is never early.
  int ProgramCycleUs;
  int EraseCycleUs;
  // The device ID at 2006h, revision bits 0 (0: the chip has none and reads 3FFFh there).
  int DeviceId = 0;
  // A successor part: the device of the selection screen it replaces (its
  // chip is taken as this one), and the DeviceType QDFACTS.TXT keeps for it,
  // the screen's device of the same pins and size.
  std::string_view SuccessorOf = {};
  int FactsDeviceType = 0;
  // The configuration word's bits the chip implements; the others read 1.
  std::uint16_t ConfigBits = 0x3FFF;

  bool HasDeviceId() const { return DeviceId != 0; }
};

// In the order of the device selection screen (DeviceType 1..6).
inline constexpr std::array<Device, 6> kDevices = {{
    {"16C84", "PIC16C84 ", 1024, 64, 18, Family::k16C84, 10000, 10000},
    {"16F84", "PIC16F84 ", 1024, 64, 18, Family::k16F84, 10000, 10000},
    {"16F873", "PIC16F873", 4096, 128, 28, Family::k16F87x, 4000, 8000, 0x0960},
    {"16F874", "PIC16F874", 4096, 128, 40, Family::k16F87x, 4000, 8000, 0x0920},
    {"16F876", "PIC16F876", 8192, 256, 28, Family::k16F87x, 4000, 8000, 0x09E0},
    {"16F877", "PIC16F877", 8192, 256, 40, Family::k16F87x, 4000, 8000, 0x09A0},
}};

// The successor parts, chosen on a page of their own (key 7 of the selection
// screen) or found by their ID. The 16F84A programs the 16F84's way within
// 8 ms; the 16F87xA their own way (algorithm_87xa.h): a cycle of
// 8 ms at most, the chip erase as long.
// The 18-pin 16F627A, 16F628A and 16F648A replace no device of the
// selection screen (they program their own way, algorithm_62xa.h, with a
// word's cycle of 4 ms at most and each bulk erase 6 ms); QDFACTS.TXT keeps
// them as the 16F84, the screen's device of their pins.
inline constexpr std::array<Device, 8> kSuccessorDevices = {{
    {"16F84A", "PIC16F84A", 1024, 64, 18, Family::k16F84, 8000, 10000, 0x0560, "16F84", 2},
    {"16F873A", "PIC16F873A", 4096, 128, 28, Family::k16F87xA, 8000, 8000, 0x0E40, "16F873", 3, 0x2FCF},
    {"16F874A", "PIC16F874A", 4096, 128, 40, Family::k16F87xA, 8000, 8000, 0x0E60, "16F874", 4, 0x2FCF},
    {"16F876A", "PIC16F876A", 8192, 256, 28, Family::k16F87xA, 8000, 8000, 0x0E00, "16F876", 5, 0x2FCF},
    {"16F877A", "PIC16F877A", 8192, 256, 40, Family::k16F87xA, 8000, 8000, 0x0E20, "16F877", 6, 0x2FCF},
    {"16F627A", "PIC16F627A", 1024, 128, 18, Family::k16F62xA, 4000, 6000, 0x1040, {}, 2, 0x21FF},
    {"16F628A", "PIC16F628A", 2048, 128, 18, Family::k16F62xA, 4000, 6000, 0x1060, {}, 2, 0x21FF},
    {"16F648A", "PIC16F648A", 4096, 256, 18, Family::k16F62xA, 4000, 6000, 0x1100, {}, 2, 0x21FF},
}};

// The device of that name (a successor too), case-insensitively; null for any other name.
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
