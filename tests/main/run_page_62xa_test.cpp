// The run page's 18-pin package of the 16F627A, 16F628A and 16F648A: pins 4,
// 15 and 16 as the configuration word makes them.
#include <gtest/gtest.h>

#include "main/run/run_page.h"

namespace {

TEST(Package62xa, SharedPinsFollowTheConfigurationWord) {
  struct Case {
    const char* why;
    std::uint16_t config;
    const char *pin4, *pin15, *pin16;
  };
  const Case cases[] = {
      {"erased: RC with clock out, MCLR on", 0x3FFF, "MCLR", "OSC2", "OSC1"},
      {"XT, MCLR off", 0x3F01, "RA5", "OSC2", "OSC1"},
      {"EC", 0x3F23, "MCLR", "RA6", "OSC1"},
      {"internal, both I/O", 0x3F30, "MCLR", "RA6", "RA7"},
      {"internal, clock out on RA6", 0x3F31, "MCLR", "OSC2", "RA7"},
      {"RC, RA6 I/O, MCLR off", 0x3F12, "RA5", "RA6", "OSC1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<std::string_view> pins = qdmain::PackagePins62xa(c.config);
    ASSERT_EQ(pins.size(), 18u);
    EXPECT_EQ(pins[3], c.pin4);
    EXPECT_EQ(pins[14], c.pin15);
    EXPECT_EQ(pins[15], c.pin16);
    EXPECT_EQ(pins[4], "VSS");
    EXPECT_EQ(pins[13], "VDD");
    // The page draws a 16F62xA's package by the word of the chip it runs.
    EXPECT_EQ(qdmain::PackagePins(*qd::pic::FindDevice("16F628A"), c.config), pins);
  }
  // The 16F84's pins have one role each, whatever its word.
  EXPECT_EQ(qdmain::PackagePins(*qd::pic::FindDevice("16F84"), 0x0000)[3], "MCLR");
}

}  // namespace
