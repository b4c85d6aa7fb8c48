// The disassembler's built-in register names for the 16F627A, 16F628A and
// 16F648A, against gputils' headers.
#include "common/pic/devices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <utility>

namespace {

// The name a listing gives each 7-bit address by the header: bank 0's
// register where it has one (its last name where it has two, TMR1L after
// TMR1), otherwise the one register any other bank has there.
std::array<std::string, 128> NamesOfHeader(const std::string& header) {
  std::ifstream in("/usr/share/gputils/header/" + header);
  std::array<std::string, 128> bank0, other;
  std::array<int, 128> others{};
  const std::regex line(R"(^(\w+)\s+EQU\s+H'([0-9A-Fa-f]{4})')");
  bool in_registers = false;
  for (std::string text; std::getline(in, text);) {
    if (text.find("Register Files") != std::string::npos) in_registers = true;
    if (text.find("STATUS Bits") != std::string::npos) break;
    std::smatch match;
    if (!in_registers || !std::regex_search(text, match, line)) continue;
    const int address = std::stoi(match[2], nullptr, 16);
    const auto low = static_cast<std::size_t>(address & 0x7F);
    if (address < 0x80) {
      bank0[low] = match[1];
    } else if (other[low] != match[1]) {
      other[low] = match[1];
      ++others[low];
    }
  }
  std::array<std::string, 128> names;
  for (std::size_t f = 0; f < names.size(); ++f) {
    names[f] = !bank0[f].empty() ? bank0[f] : others[f] == 1 ? other[f] : "";
  }
  return names;
}

TEST(RegisterNames62xa, AreGputilsNamesByBankZero) {
  for (const auto& [chip, header] : {std::pair{"16F627A", "p16f627a.inc"}, std::pair{"16F628A", "p16f628a.inc"},
                                     std::pair{"16F648A", "p16f648a.inc"}}) {
    SCOPED_TRACE(chip);
    const qd::pic::Device& device = *qd::pic::FindDevice(chip);
    ASSERT_EQ(device.Registers, qd::pic::RegisterList::kBuiltIn);
    const std::span<const std::string_view> built_in = device.BuiltInRegisters;
    ASSERT_EQ(built_in.size(), 128u);
    const std::array<std::string, 128> expected = NamesOfHeader(header);
    ASSERT_EQ(expected[0], "INDF");
    for (std::size_t f = 0; f < built_in.size(); ++f) {
      char filler[8];
      std::snprintf(filler, sizeof filler, "REG%02zX", f);
      EXPECT_EQ(built_in[f], expected[f].empty() ? std::string(filler) : expected[f]) << f;
    }
  }
  const std::span<const std::string_view> built_in = qd::pic::FindDevice("16F628A")->BuiltInRegisters;
  EXPECT_EQ(built_in[0x1A], "RCREG");
  EXPECT_EQ(built_in[0x1B], "EEADR");
  EXPECT_EQ(built_in[0x7F], "REG7F");
}

}  // namespace
