// The chip's image, its I/O pins and the state line.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/run/run.h"
#include "common/sim/chip.h"
#include "common/text/text.h"

namespace qd::run {

// The image keeps a pointer to `device`, not a copy, so the device must outlive the images made
// from it.
ChipImage ErasedImage(const pic::Device& device) {
  return {
      &device,
      std::vector<std::uint16_t>(static_cast<std::size_t>(device.ProgramWords), pic::kErasedWord),
      pic::kErasedWord,
      std::vector<std::uint8_t>(static_cast<std::size_t>(device.EepromBytes), pic::kErasedByte)};
}

ChipImage SimChipImage(const std::string& board_dir, const pic::Device& device) {
  const std::string path = board_dir + "/" + std::string(device.Name) + ".hex";
  std::ifstream in(path, std::ios::binary);
  if (!in) return ErasedImage(device);  // no file yet: an erased chip, as the board takes it
  std::stringstream text;
  text << in.rdbuf();
  SimChip chip(device);
  try {
    // A file that is there but does not load is an error, unlike a missing one; the text is
    // rethrown with the path, so that the user knows which file to look at.
    chip.LoadHex(text.str());
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("the simulated chip's file " + path + " is damaged, " + error.what());
  }
  // The simulated chip's configuration words are indexed from the start of the configuration area,
  // so the word's address less that start is its index.
  return {&device, chip.program, chip.config[pic::kConfigWordAddress - pic::kConfigArea],
          chip.eeprom};
}

ChipImage ReadBackImage(const pic::Device& device, const std::vector<int>& words, int config,
                        const std::vector<int>& eeprom) {
  // Starting from an erased image settles both length cases: words or bytes the reading lacks stay
  // erased, and those beyond the device's size are ignored.
  ChipImage image = ErasedImage(device);
  for (std::size_t i = 0; i < image.Program.size() && i < words.size(); ++i) {
    // Program words are 14 bits wide; the two bits above are cut, so 0x7FFF is kept as 0x3FFF.
    image.Program[i] = static_cast<std::uint16_t>(words[i] & 0x3FFF);
  }
  image.Config = static_cast<std::uint16_t>(config & 0x3FFF);
  for (std::size_t i = 0; i < image.Eeprom.size() && i < eeprom.size(); ++i) {
    image.Eeprom[i] = static_cast<std::uint8_t>(eeprom[i]);
  }
  return image;
}

std::string ImageHex(const ChipImage& image) {
  SimChip chip(*image.Device);
  chip.program = image.Program;
  // The resizing gives the chip exactly the device's sizes whatever the image holds: a short
  // vector is filled with the erased value, a long one is cut.
  chip.program.resize(static_cast<std::size_t>(image.Device->ProgramWords), pic::kErasedWord);
  chip.config[pic::kConfigWordAddress - pic::kConfigArea] = image.Config;
  chip.eeprom = image.Eeprom;
  chip.eeprom.resize(static_cast<std::size_t>(image.Device->EepromBytes), pic::kErasedByte);
  return chip.ToHex();
}

std::string ProcessorName(const pic::Device& device) { return std::string(device.GpsimName); }

RegisterRange GeneralRegisters(const pic::Device& device, int bank) {
  // The first address lies past the last, so a loop from first to last does nothing.
  constexpr RegisterRange kNone{1, 0};
  switch (device.Registers) {
    case pic::RegisterList::k16x84:
      // 36 bytes on the 16C84, 68 on the 16F84(A); bank 1 shows the same ones.
      if (bank != 0) return kNone;
      return {0x0C, device.Config == pic::ConfigLayout::k16C84 ? 0x2F : 0x4F};
    case pic::RegisterList::k16F87x: {
      // The 4K parts have banks 0 and 1 only (2 and 3 show them again); on
      // the 8K parts 70h-7Fh are the same bytes in every bank, shown in bank 0.
      const bool small = device.ProgramWords <= 4096;
      switch (bank) {
        case 0:
          return {0x20, 0x7F};
        case 1:
          return small ? RegisterRange{0xA0, 0xFF} : RegisterRange{0xA0, 0xEF};
        case 2:
          // Both ends belong to the range: 0x110 to 0x16F is 96 bytes, and stops before 0x170,
          // where the sixteen shared bytes show again.
          return small ? kNone : RegisterRange{0x110, 0x16F};
        case 3:
          return small ? kNone : RegisterRange{0x190, 0x1EF};
        default:
          return kNone;
      }
    }
    case pic::RegisterList::kBuiltIn:
      break;
  }
  // A chip of its own register names: bank 0's general-purpose registers
  // from 20h, as every part since the 16F87x has them.
  return bank == 0 ? RegisterRange{0x20, 0x7F} : kNone;
}

std::optional<Level> ParseLevel(std::string_view text) {
  if (text == "0") return Level::kLow;
  if (text == "1") return Level::kHigh;
  if (Lower(text) == "open") return Level::kOpen;
  return std::nullopt;
}

int PortCount(const pic::Device& device) { return device.PortCount(); }

std::uint8_t PortPins(const pic::Device& device, int port) {
  // A port the device lacks has no pins, so callers can mask or test with the result without
  // checking the port first.
  if (port < 0 || port >= PortCount(device)) return 0;
  return device.Ports[static_cast<std::size_t>(port)];
}

char PortLetter(int port) {
  return static_cast<char>('A' + port);
}

std::optional<Pin> ParsePin(const pic::Device& device, std::string_view name) {
  if (name.size() != 3 || UpperChar(name[0]) != 'R' || name[2] < '0' || name[2] > '7')
    return std::nullopt;
  // "RB3" gives port 1, bit 3. A character before 'A' gives a negative port, hence the test at
  // both ends; the mask then refuses a bit the device does not bring out on that port.
  const Pin pin{UpperChar(name[1]) - 'A', name[2] - '0'};
  if (pin.Port < 0 || pin.Port >= kMaxPorts || (PortPins(device, pin.Port) & (1 << pin.Bit)) == 0) {
    return std::nullopt;
  }
  return pin;
}

std::string PinName(Pin pin) {
  return std::string("R") + PortLetter(pin.Port) + static_cast<char>('0' + pin.Bit);
}

std::string StateLine(const pic::Device& device, const ChipState& state) {
  char head[96];
  std::snprintf(head, sizeof head, "CYCLES=%llu PC=%04X W=%02X STATUS=%02X",
                static_cast<unsigned long long>(state.Cycles), state.Pc, state.W, state.Status);
  std::string line = head;
  const int ports = PortCount(device);
  for (const char* name : {"PORT", "TRIS"}) {
    // The name's first letter picks the array, so all PORT values come before the first TRIS
    // value.
    const auto& values = name[0] == 'P' ? state.Port : state.Tris;
    for (int port = 0; port < ports; ++port) {
      char pair[16];
      std::snprintf(pair, sizeof pair, " %s%c=%02X", name, PortLetter(port),
                    values[static_cast<std::size_t>(port)]);
      line += pair;
    }
  }
  return line;
}

std::optional<long> ParseOscHz(std::string_view text) {
  // Digits only: without this test from_chars would take a minus sign.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  long hz = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hz);
  // A number too large for a long comes back as an error code here, not as an exception, and is
  // refused like any other bad text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (hz < kMinOscHz || hz > kMaxOscHz) return std::nullopt;
  return hz;
}

}  // namespace qd::run
