// The chips the workbench programs, one row each with every fact the code
// needs of a chip, and where their memories lie in the chip and in an Intel
// HEX file. Code asks a row what it has (HasDeviceId(), Ports, Algorithm ...);
// it never asks which row it is.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/pic/config_bits.h"

namespace qd::pic {

// How the link programs the chip: the commands and the order of a write, an
// erase and the configuration word's write.
enum class Algorithm {
  k16x84,   // word by word, the protection-off pair as the erase
  k16F87x,  // the same commands; the pair erases the whole chip
  k16F87xA, // 8-word blocks by Begin Programming Only and End Programming; Chip Erase (algorithm_87xa.h)
};

// Which bits of the configuration word mean what (config_bits.h), as the
// configuration pages show and build it.
enum class ConfigLayout { k16C84, k16F84, k16F87x, k16F87xA };

// How the configuration word's protection bits cover the program memory.
enum class ProgramProtection {
  kAllOrNothing,  // all of ConfigProtectBits at 0 protect every word
  kLevels87x,     // CP1:CP0 of both copies: none, the upper 256 words, the upper half, all
};

// Which of QDREG.TXT's register name lists the disassembler names file
// registers from, or the row's own names (BuiltInRegisters) for a chip whose
// registers neither list can hold.
enum class RegisterList { k16x84, k16F87x, kBuiltIn };

// The I/O ports, A first.
inline constexpr int kMaxPorts = 5;

struct Device {
  std::string_view Name;       // "16F84": as menus, outputs, QD_SIM_CHIP and the chip file name it
  std::string_view FullName;   // nine characters, as the defaults editor shows it
  std::string_view GpsimName;  // the processor's name in gpsim: "p16f84"
  int ProgramWords = 0;
  int EepromBytes = 0;
  int Pins = 0;
  // CALL and GOTO carry an 11-bit address; the part of it the chip has words
  // for (ProgramWords - 1, 2047 at most).
  int AddressMask = 0;

  qd::pic::Algorithm Algorithm = qd::pic::Algorithm::k16x84;

  // The configuration word (2007h).
  ConfigLayout Config = ConfigLayout::k16F84;
  // The bits that protect memory: an ordinary write may clear them, only the
  // erase sets them again.
  std::uint16_t ConfigProtectBits = 0;
  // The bits that always read as 1, whatever was written (the 16C84's 13..5).
  std::uint16_t ConfigUnimplemented = 0;
  ProgramProtection Protection = ProgramProtection::kAllOrNothing;
  // The bit that at 0 protects the data EEPROM (the 16F87x's CPD); 0 where no
  // bit of its own does.
  std::uint16_t DataProtectBit = 0;

  // The device ID word at 2006h with its revision bits 0; 0 for a chip that
  // has none. The low RevisionBits bits of the word read hold the revision.
  std::uint16_t DeviceId = 0;
  int RevisionBits = 0;

  RegisterList Registers = RegisterList::k16x84;
  std::span<const std::string_view> BuiltInRegisters = {};  // by file register address

  // The pins of ports A to E, a bit each; 0 for a port the chip lacks. The
  // ports a chip has come first.
  std::array<std::uint8_t, kMaxPorts> Ports = {};

  // The longest programming cycle the maker gives, in microseconds: a word,
  // byte or configuration word written (on the 16F87x Begin Erase/Programming,
  // an erase then a write, each up to 4 ms), and the erase of a protected part
  // (on the 16F87x the chip erase). A programmer that waits this long after
  // each is never early: `--pace chip` waits it.
  int ProgramCycleUs = 0;
  int EraseCycleUs = 0;
  // The memories the chip writes only after a bulk erase, which takes the
  // others with it: what `qd program --only` must refuse on it. On the
  // 16x84 and 16F87x Begin Erase/Programming erases and writes one location,
  // so each memory can be written alone; the 16F87xA writes program rows and
  // the ID words only into erased memory.
  bool ProgramNeedsErase = false;
  bool ConfigNeedsErase = false;
  bool IdsNeedErase = false;
  bool EepromNeedsErase = false;

  // A successor part: the selection page's device it replaces (a chip found
  // by this one's ID goes on when that device is chosen), and the DeviceType
  // QDFACTS.TXT keeps when it is chosen, the page's device of the same pins
  // and size. Empty and 0 for the page's own rows.
  std::string_view SuccessorOf = {};
  int FactsDeviceType = 0;

  // How long the simulated chip takes for a write and for the erase, in
  // microseconds: never more than the menu's 10 ms wait, so the menu programs
  // every simulated chip.
  int SimulatedProgramUs = 10000;
  int SimulatedEraseUs = 10000;
  // Thld0: how long clock and data stay low after the reset pin rises to the
  // programming voltage before the first clock, in nanoseconds.
  int HoldAfterVoltageNs = 5000;

  constexpr bool HasDeviceId() const { return DeviceId != 0; }
  // The ID word read (bits 13..0) is this chip's, whatever its revision.
  constexpr bool MatchesDeviceId(int word) const {
    return HasDeviceId() && ((word & 0x3FFF) & ~((1 << RevisionBits) - 1)) == DeviceId;
  }
  // Configuration bits that read as 1 whatever was written.
  constexpr bool HasUnimplementedConfigBits() const { return ConfigUnimplemented != 0; }
  constexpr bool HasDataProtectBit() const { return DataProtectBit != 0; }
  constexpr int PortCount() const {
    int count = 0;
    while (count < kMaxPorts && Ports[static_cast<std::size_t>(count)] != 0) ++count;
    return count;
  }
};

// The pins of ports A to E by package.
inline constexpr std::array<std::uint8_t, kMaxPorts> k18PinPorts = {0x1F, 0xFF, 0, 0, 0};
inline constexpr std::array<std::uint8_t, kMaxPorts> k28PinPorts = {0x3F, 0xFF, 0xFF, 0, 0};
inline constexpr std::array<std::uint8_t, kMaxPorts> k40PinPorts = {0x3F, 0xFF, 0xFF, 0xFF, 0x07};

// Every chip. The first kDeviceTypes rows are the device selection page's, in
// its order (DeviceType 1..6); the rows after them are reached by name.
inline constexpr std::array<Device, 11> kDevices = {{
    {.Name = "16C84", .FullName = "PIC16C84 ", .GpsimName = "p16c84",
     .ProgramWords = 1024, .EepromBytes = 64, .Pins = 18, .AddressMask = 1023,
     .Algorithm = Algorithm::k16x84,
     .Config = ConfigLayout::k16C84, .ConfigProtectBits = kConfig16C84Protect,
     .ConfigUnimplemented = kConfig16C84Unimplemented,
     .Registers = RegisterList::k16x84, .Ports = k18PinPorts,
     .ProgramCycleUs = 10000, .EraseCycleUs = 10000,
     .SimulatedProgramUs = 10000, .SimulatedEraseUs = 10000, .HoldAfterVoltageNs = 100},
    {.Name = "16F84", .FullName = "PIC16F84 ", .GpsimName = "p16f84",
     .ProgramWords = 1024, .EepromBytes = 64, .Pins = 18, .AddressMask = 1023,
     .Algorithm = Algorithm::k16x84,
     .Config = ConfigLayout::k16F84, .ConfigProtectBits = kConfig16F84Protect,
     .Registers = RegisterList::k16x84, .Ports = k18PinPorts,
     .ProgramCycleUs = 20000, .EraseCycleUs = 10000,
     .SimulatedProgramUs = 10000, .SimulatedEraseUs = 10000, .HoldAfterVoltageNs = 100},
    {.Name = "16F873", .FullName = "PIC16F873", .GpsimName = "p16f873",
     .ProgramWords = 4096, .EepromBytes = 128, .Pins = 28, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87x,
     .Config = ConfigLayout::k16F87x, .ConfigProtectBits = kConfig87xProtect,
     .Protection = ProgramProtection::kLevels87x, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x0960, .RevisionBits = 5,
     .Registers = RegisterList::k16F87x, .Ports = k28PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    {.Name = "16F874", .FullName = "PIC16F874", .GpsimName = "p16f874",
     .ProgramWords = 4096, .EepromBytes = 128, .Pins = 40, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87x,
     .Config = ConfigLayout::k16F87x, .ConfigProtectBits = kConfig87xProtect,
     .Protection = ProgramProtection::kLevels87x, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x0920, .RevisionBits = 5,
     .Registers = RegisterList::k16F87x, .Ports = k40PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    {.Name = "16F876", .FullName = "PIC16F876", .GpsimName = "p16f876",
     .ProgramWords = 8192, .EepromBytes = 256, .Pins = 28, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87x,
     .Config = ConfigLayout::k16F87x, .ConfigProtectBits = kConfig87xProtect,
     .Protection = ProgramProtection::kLevels87x, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x09E0, .RevisionBits = 5,
     .Registers = RegisterList::k16F87x, .Ports = k28PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    {.Name = "16F877", .FullName = "PIC16F877", .GpsimName = "p16f877",
     .ProgramWords = 8192, .EepromBytes = 256, .Pins = 40, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87x,
     .Config = ConfigLayout::k16F87x, .ConfigProtectBits = kConfig87xProtect,
     .Protection = ProgramProtection::kLevels87x, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x09A0, .RevisionBits = 5,
     .Registers = RegisterList::k16F87x, .Ports = k40PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    // The successors, chosen on their own page (key 7 of the selection page)
    // or found by their ID. The defaults editor never shows them (QDFACTS.TXT
    // keeps the device they replace): a nine-character name all the same. The 16F84A programs the 16F84's way within 8 ms;
    // the 16F87xA their own way, a cycle and the chip erase 8 ms at most.
    {.Name = "16F84A", .FullName = "PIC16F84A", .GpsimName = "p16f84",
     .ProgramWords = 1024, .EepromBytes = 64, .Pins = 18, .AddressMask = 1023,
     .Algorithm = Algorithm::k16x84,
     .Config = ConfigLayout::k16F84, .ConfigProtectBits = kConfig16F84Protect,
     .DeviceId = 0x0560, .RevisionBits = 5,
     .Registers = RegisterList::k16x84, .Ports = k18PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 10000, .SuccessorOf = "16F84", .FactsDeviceType = 2,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 10000, .HoldAfterVoltageNs = 100},
    {.Name = "16F873A", .FullName = "16F873A  ", .GpsimName = "p16f873a",
     .ProgramWords = 4096, .EepromBytes = 128, .Pins = 28, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87xA,
     .Config = ConfigLayout::k16F87xA, .ConfigProtectBits = kConfig87xAProtect,
     .ConfigUnimplemented = kConfig87xAUnimplemented, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x0E40, .RevisionBits = 4,
     .Registers = RegisterList::k16F87x, .Ports = k28PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .ProgramNeedsErase = true, .IdsNeedErase = true, .SuccessorOf = "16F873", .FactsDeviceType = 3,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    {.Name = "16F874A", .FullName = "16F874A  ", .GpsimName = "p16f874a",
     .ProgramWords = 4096, .EepromBytes = 128, .Pins = 40, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87xA,
     .Config = ConfigLayout::k16F87xA, .ConfigProtectBits = kConfig87xAProtect,
     .ConfigUnimplemented = kConfig87xAUnimplemented, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x0E60, .RevisionBits = 4,
     .Registers = RegisterList::k16F87x, .Ports = k40PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .ProgramNeedsErase = true, .IdsNeedErase = true, .SuccessorOf = "16F874", .FactsDeviceType = 4,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    {.Name = "16F876A", .FullName = "16F876A  ", .GpsimName = "p16f876a",
     .ProgramWords = 8192, .EepromBytes = 256, .Pins = 28, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87xA,
     .Config = ConfigLayout::k16F87xA, .ConfigProtectBits = kConfig87xAProtect,
     .ConfigUnimplemented = kConfig87xAUnimplemented, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x0E00, .RevisionBits = 4,
     .Registers = RegisterList::k16F87x, .Ports = k28PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .ProgramNeedsErase = true, .IdsNeedErase = true, .SuccessorOf = "16F876", .FactsDeviceType = 5,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
    {.Name = "16F877A", .FullName = "16F877A  ", .GpsimName = "p16f877a",
     .ProgramWords = 8192, .EepromBytes = 256, .Pins = 40, .AddressMask = 2047,
     .Algorithm = Algorithm::k16F87xA,
     .Config = ConfigLayout::k16F87xA, .ConfigProtectBits = kConfig87xAProtect,
     .ConfigUnimplemented = kConfig87xAUnimplemented, .DataProtectBit = kConfig87xDataProtect,
     .DeviceId = 0x0E20, .RevisionBits = 4,
     .Registers = RegisterList::k16F87x, .Ports = k40PinPorts,
     .ProgramCycleUs = 8000, .EraseCycleUs = 8000,
     .ProgramNeedsErase = true, .IdsNeedErase = true, .SuccessorOf = "16F877", .FactsDeviceType = 6,
     .SimulatedProgramUs = 8000, .SimulatedEraseUs = 8000, .HoldAfterVoltageNs = 5000},
}};

// The longest Thld0 of the devices: what the link keeps after every entry
// into programming mode, since the device chosen need not be the chip in the
// socket (setup chooses the 16C84), and a few microseconds cost nothing.
inline constexpr int kLongestHoldAfterVoltageNs = [] {
  int longest = 0;
  for (const Device& device : kDevices) {
    if (device.HoldAfterVoltageNs > longest) longest = device.HoldAfterVoltageNs;
  }
  return longest;
}();

// The device selection page's rows: DeviceType 1..kDeviceTypes.
inline constexpr int kDeviceTypes = 6;
static_assert(kDevices.size() >= static_cast<std::size_t>(kDeviceTypes));

// The chip taken when none is named: the simulated socket's, qd's.
inline constexpr std::string_view kDefaultDeviceName = "16F84";

// The device of that name, case-insensitively; null for any other name.
const Device* FindDevice(std::string_view name);
// The device a DeviceType (1..kDeviceTypes) names; null for any other value.
const Device* FindDeviceOfType(int device_type);
// The device a DeviceType names, the first row's (the 16C84) for a value out
// of range.
const Device& DeviceOfType(int device_type);
// The DeviceType of a device on the selection page, 0 for a row beyond it.
int DeviceTypeOf(const Device& device);
// Every device's name in the table's order, ", " between them and " or "
// before the last: "16C84, 16F84, ... or 16F877"; with `last` given, it ends
// "..., 16F877 or <last>".
std::string DeviceNameList(std::string_view last = {});

// The chip's address space in programming mode.
inline constexpr std::uint16_t kConfigArea = 0x2000;         // ID words 2000h..2003h
inline constexpr std::uint16_t kDeviceIdAddress = 0x2006;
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
