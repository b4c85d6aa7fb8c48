// Option 1 for the 16F627A, 16F628A and 16F648A: the dialog's word bit by bit
// against gputils' configuration symbols, and the check of the bits they hold.
#include "main/config/config_62xa.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "common/pic/config_62xa.h"
#include "tests/main/chip_fixture.h"

namespace {

using files_test::MainRun;
using files_test::Returns;

// gputils' "_NAME EQU H'3FEC'" lines of a header.
std::map<std::string, int> ConfigSymbols(const std::string& header) {
  std::ifstream in("/usr/share/gputils/header/" + header);
  std::map<std::string, int> symbols;
  const std::regex line(R"(^(_\w+)\s+EQU\s+H'([0-9A-Fa-f]{4})')");
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_search(text, match, line)) symbols[match[1]] = std::stoi(match[2], nullptr, 16);
  }
  return symbols;
}

const qd::pic::Device& k628a = *qd::pic::FindDevice("16F628A");

struct Case {
  const char* why;
  std::string keys;  // the oscillator and the seven questions
  std::vector<std::string> symbols;  // what an assembler's __CONFIG would AND for it
};

// Every answer against the word gputils gives the same choice; the defaults
// are XT, MCLR on, power-up timer on and nothing else.
TEST(ConfigDialog62xa, EachAnswerGivesTheWordOfGputilsSymbols) {
  const std::vector<std::string> defaults = {"_CP_OFF",    "_CPD_OFF",  "_LVP_OFF", "_BOREN_OFF",
                                             "_MCLRE_ON",  "_PWRTE_ON", "_WDT_OFF"};
  auto with = [&](std::vector<std::string> changed, const char* osc = "_XT_OSC") {
    std::vector<std::string> all = {osc};
    for (const std::string& d : defaults) {
      const std::string stem = d.substr(0, d.rfind('_'));
      bool replaced = false;
      for (const std::string& c : changed) replaced |= c.substr(0, c.rfind('_')) == stem;
      if (!replaced) all.push_back(d);
    }
    all.insert(all.end(), changed.begin(), changed.end());
    return all;
  };
  const Case cases[] = {
      {"every default", "\n\n\n\n\n\n\n\n", with({})},
      {"LP", "1\n\n\n\n\n\n\n", with({}, "_LP_OSC")},
      {"HS", "3\n\n\n\n\n\n\n", with({}, "_HS_OSC")},
      {"EC", "4\n\n\n\n\n\n\n", with({}, "_EXTCLK_OSC")},
      {"internal, RA6 I/O", "5\n\n\n\n\n\n\n", with({}, "_INTOSC_OSC_NOCLKOUT")},
      {"internal, clock out", "6\n\n\n\n\n\n\n", with({}, "_INTOSC_OSC_CLKOUT")},
      {"RC, RA6 I/O", "7\n\n\n\n\n\n\n", with({}, "_RC_OSC_NOCLKOUT")},
      {"RC, clock out", "8\n\n\n\n\n\n\n", with({}, "_RC_OSC_CLKOUT")},
      {"MCLR off", "\nN\n\n\n\n\n\n", with({"_MCLRE_OFF"})},
      {"brown-out", "\n\nY\n\n\n\n\n", with({"_BOREN_ON"})},
      {"low-voltage programming", "\n\n\nY\n\n\n\n", with({"_LVP_ON"})},
      {"data protected", "\n\n\n\nY\n\n\n", with({"_CPD_ON"})},
      {"code protected", "\n\n\n\n\nY\n\n", with({"_CP_ON"})},
      {"no power-up timer", "\n\n\n\n\n\nN\n", with({"_PWRTE_OFF"})},
      {"watchdog", "\n\n\n\n\n\n\nY", with({"_WDT_ON"})},
      {"9 is passed over", "93\n\n\n\n\n\n\n", with({}, "_HS_OSC")},
  };
  for (const char* header : {"p16f627a.inc", "p16f628a.inc", "p16f648a.inc"}) {
    const std::map<std::string, int> symbols = ConfigSymbols(header);
    ASSERT_FALSE(symbols.empty()) << header;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(header) + ": " + c.why);
      int expected = 0x3FFF;
      for (const std::string& name : c.symbols) {
        ASSERT_TRUE(symbols.count(name)) << name;
        expected &= symbols.at(name);
      }
      MainRun run;
      run.Start(c.keys + "N", /*readback_flag=*/0);
      ASSERT_TRUE(Returns([&] { qdmain::SendConfigDialog62xa(run.state, *run.services, k628a); }));
      EXPECT_EQ(run.Text(17, 13, 55), qdmain::BitString(expected));
      EXPECT_EQ(run.Text(16, 12, 55), std::string(qdmain::kLegend62xa));
      EXPECT_EQ(run.Text(19, 20, 36), "LOAD CONFIGURATION Y/N (DEFAULT YES)");
    }
  }
}

TEST(ConfigDialog62xa, TheChosenModeShowsByItsName) {
  MainRun run;
  run.Start("6\n\n\n\n\n\n\nN", 0);
  ASSERT_TRUE(Returns([&] { qdmain::SendConfigDialog62xa(run.state, *run.services, k628a); }));
  EXPECT_EQ(run.Text(7, 60, 18), "INTOSCCLK SELECTED");
  EXPECT_EQ(run.Text(2, 17, 46), "******* SEND PIC16F628A CONFIG FACTORS *******");
}

// A part that runs its internal oscillator with MCLR off starts its program
// the moment the board powers it: the page warns before anything is sent.
TEST(ConfigDialog62xa, MclrOffWithTheInternalOscillatorIsWarnedOf) {
  for (const auto& [keys, warned] : {std::pair{"5N", true}, std::pair{"6N", true},
                                     std::pair{"2N", false}, std::pair{"5\n", false}}) {
    SCOPED_TRACE(keys);
    MainRun run;
    run.Start(std::string(keys) + "\n\n\n\n\n\nN", 0);
    ASSERT_TRUE(Returns([&] { qdmain::SendConfigDialog62xa(run.state, *run.services, k628a); }));
    EXPECT_EQ(run.Text(15, 3, 20) == "MCLR OFF WITH INTOSC", warned);
  }
}

TEST(ConfigDialog62xa, ALetterAtTheOscillatorQuestionReturnsToTheMenu) {
  MainRun run;
  run.Start("X", 0);
  ASSERT_TRUE(Returns([&] { qdmain::SendConfigDialog62xa(run.state, *run.services, k628a); }));
  EXPECT_EQ(run.Text(7, 60, 11), std::string(11, ' '));
  EXPECT_EQ(run.Text(8, 20, 10), std::string(10, ' '));
}

// Option 1 with a 16F628A chosen (on the successors' page, kept as the
// 16F84's DeviceType) asks its own questions, and its send takes a protected
// part back to the word asked for: the bulk erase clears the protection.
TEST(ConfigDialog62xa, OptionOneOpensItForTheChosenChipAndItsSendVerifies) {
  chip_test::ChipRun run;
  // Send, then HS, MCLR off, the rest by default, and Y.
  run.StartOnChip("S3N\n\n\n\n\n\nY ", "16F628A");
  run.state.link.DeviceType = 2;
  run.state.SuccessorChosen = "16F628A";
  run.chip().config[7] = 0x1F01;  // code and data protected
  run.chip().program[0] = 0x0123;
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.chip().config[7], 0x3F02);
  EXPECT_EQ(run.chip().program[0], 0x3FFF);
  EXPECT_TRUE(run.chip().Violations().empty());
  chip_test::ExpectScreen(run.screen(), "config_send_16F628A");
}

// Read back with a 16F628A in the socket: the page's two legends, then the
// chip's own under them.
TEST(ConfigDialog62xa, ReadBackShowsTheChipsOwnLegend) {
  chip_test::ChipRun run;
  run.StartOnChip("R ", "16F628A");
  run.state.link.DeviceType = 2;
  run.state.SuccessorChosen = "16F628A";
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.screen().RowText(17).substr(6, 11), "PIC16F62xA ") << run.screen().RowText(17);
  EXPECT_NE(run.screen().RowText(17).find(std::string(qdmain::kLegend62xa)), std::string::npos);
}

// Bits 12..9 are not in the chip: whatever they read, only the others count.
TEST(ConfigCheck62xa, ComparesTheBitsTheChipHolds) {
  using qdmain::ConfigCheck;
  EXPECT_EQ(qdmain::CheckConfig62xa(0x3F21, 0x3F21), ConfigCheck::kVerified);
  EXPECT_EQ(qdmain::CheckConfig62xa(0x3F21, 0x2121), ConfigCheck::kVerified);
  EXPECT_EQ(qdmain::CheckConfig62xa(0x3F21, 0x1F21), ConfigCheck::kNotVerified);  // CP
  EXPECT_EQ(qdmain::CheckConfig62xa(0x3F21, 0x3E21), ConfigCheck::kNotVerified);  // CPD
  EXPECT_EQ(qdmain::CheckConfig62xa(0x3F21, 0x3F01), ConfigCheck::kNotVerified);  // MCLRE
  EXPECT_EQ(qdmain::CheckConfig62xa(0x3F21, 0x3F31), ConfigCheck::kNotVerified);  // FOSC2
}

}  // namespace
