// Option 1: the dialog's word, the send (the chip's erase, then the word) and
// its check, and the read-back screen, against the simulated chip.
#include "main/config/config.h"

#include <gtest/gtest.h>

#include "tests/main/chip_fixture.h"

namespace {

using chip_test::ChipRun;
using chip_test::ExpectScreen;
using files_test::MainRun;
using files_test::Returns;
using spine_test::InColour;

TEST(BitString, DigitsFourColumnsApartFromBit13) {
  EXPECT_EQ(qdmain::BitString(0x3FF1), "1   1   1   1   1   1   1   1   1   1   0   0   0   1  ");
  EXPECT_EQ(qdmain::BitString(0), "0   0   0   0   0   0   0   0   0   0   0   0   0   0  ");
}

struct Dialog {
  const char* name;
  std::string keys;  // up to and including the answer to "LOAD CONFIGURATION"
  int value;
};

class ConfigDialog : public ::testing::TestWithParam<Dialog> {};

// Without read-back the dialog starts at once; "N" at the last question sends nothing.
TEST_P(ConfigDialog, BuildsTheWordAndShowsItsBits) {
  MainRun run;
  run.Start(GetParam().keys + "N", /*readback_flag=*/0);
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  const int value = GetParam().value;
  // The 16F87x's bits stand two rows lower, under its own questions.
  const int bits_row = run.Text(10, 60, 4) == "F87x" ? 17 : 15;
  EXPECT_EQ(run.Text(bits_row, 13, 55), qdmain::BitString(value));
  EXPECT_EQ(run.Text(19, 20, 36), "LOAD CONFIGURATION Y/N (DEFAULT YES)");
  EXPECT_EQ(run.Text(18, 3, 76),
            "CONFIG LOAD ERASES PIC PROGRAM AND EEPROM, SO LOAD CONFIG BEFORE PROGRAMMING");
  EXPECT_TRUE(InColour(run.screen(), 18, 3, 76, 10));
  if (bits_row == 15) {
    const std::string shown = "Amendment added with V2.4c. Config val = " + std::to_string(value) + ". Bits  =";
    EXPECT_EQ(run.Text(12, 12, shown.size()), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ConfigDialog,
    ::testing::Values(Dialog{"EnterEverywhere16x84", "\n\n\n\n", 0x3FF1},
                      Dialog{"RcWatchdogNoPowerOnReset", "4YN\n", 0x3FFF},
                      Dialog{"FiveAndNineAreIgnored", "593\n\n\n", 0x3FF2},
                      Dialog{"F87xDefaults", "\n\n\nY\n\n\n\n", 0x3F31},
                      Dialog{"F87xAllYes", "\n\n\nYYYYY", 0x35F1}),
    [](const auto& test) { return std::string(test.param.name); });

// Each answer away from its default changes its own bits of the word and no
// other: the bit numbers are the data sheets' (WDTE 2, PWRTE 3, BOREN 6, LVP 7,
// WRT 9, DEBUG 11).
TEST(ConfigDialog, EachAnswerSetsExactlyItsOwnBits) {
  struct Case {
    const char* answer;
    std::string keys;  // up to the last question, then "N" at "LOAD CONFIGURATION"
    int changed;       // the bits that differ from the word of every default
  };
  constexpr int k84Defaults = 0x3FF1;
  constexpr int k87xDefaults = 0x3F31;
  const Case cases[] = {
      {"LP", "1\n\n\n", 0x0001},
      {"HS", "3\n\n\n", 0x0003},
      {"RC", "4\n\n\n", 0x0002},
      {"watchdog Y", "\nY\n\n", 1 << 2},
      {"power-on reset N", "\n\nN\n", 1 << 3},
      {"87x watchdog Y", "\nY\nY\n\n\n\n", 1 << 2},
      {"87x power-on reset N", "\n\nNY\n\n\n\n", 1 << 3},
      {"brown-out Y", "\n\n\nYY\n\n\n", 1 << 6},
      {"low-volts Y", "\n\n\nY\nY\n\n", 1 << 7},
      {"flash Y", "\n\n\nY\n\nY\n", 1 << 9},
      {"debug Y", "\n\n\nY\n\n\nY", 1 << 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    MainRun run;
    run.Start(c.keys + "N", /*readback_flag=*/0);
    ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
    const bool f87x = run.Text(10, 60, 4) == "F87x";
    const int expected = (f87x ? k87xDefaults : k84Defaults) ^ c.changed;
    EXPECT_EQ(run.Text(f87x ? 17 : 15, 13, 55), qdmain::BitString(expected));
  }
}

TEST(ConfigDialog, ALetterAtTheOscillatorQuestionReturnsToTheMenu) {
  MainRun run;
  run.Start("X", 0);
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.Text(7, 23, 23), "WHICH OSCILLATOR TYPE ?");
  EXPECT_EQ(run.Text(7, 60, 11), std::string(11, ' '));
  EXPECT_EQ(run.Text(8, 20, 10), std::string(10, ' '));
}

TEST(ConfigDialog, WithoutReadbackThereIsNoSendOrReadOffer) {
  MainRun run;
  run.Start("", 0);
  EXPECT_FALSE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.Text(2, 17, 45), "******* SEND PIC 84/87 CONFIG FACTORS *******");
  EXPECT_EQ(run.Text(4, 5, 5), std::string(5, ' '));
}

struct ChipCase {
  const char* chip;
  std::string keys;  // the dialog with every default, for the chip's family
  int value;
  const char* record;  // the configuration word's line in the chip file
};

class ConfigOnChip : public ::testing::TestWithParam<ChipCase> {};

// The DeviceType of the chip in the socket: the device chosen that its ID
// matches (a chip without an ID matches any, and setup's 16C84 stays).
int ChosenFor(const char* chip) {
  const qd::pic::Device& device = *qd::pic::FindDevice(chip);
  return device.HasDeviceId() ? qd::pic::DeviceTypeOf(device) : 1;
}

// The send erases the chip, then the word stands and reads back.
TEST_P(ConfigOnChip, TheWordStandsAt2007hAndTheProgramIsErased) {
  const ChipCase& c = GetParam();
  ChipRun run;
  run.StartOnChip("S" + c.keys + "\n ", c.chip);
  run.state.link.DeviceType = ChosenFor(c.chip);  // else the ID's page comes first
  run.chip().program[0] = 0x2805;
  run.chip().eeprom[0] = 0x41;
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.chip().config[7], c.value);
  EXPECT_EQ(run.chip().program[0], 0x3FFF);
  EXPECT_EQ(run.chip().eeprom[0], 0xFF);
  EXPECT_NE(run.ChipFileText().find(c.record), std::string::npos);
  EXPECT_EQ(run.Text(20, 24, 28), "   CONFIGURATION VERIFIED   ");
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
  EXPECT_FALSE(run.chip().InProgrammingMode());
  EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
  ExpectScreen(run.screen(), std::string("config_sent_") + c.chip);

  // Option 1's read-back then shows it.
  ChipRun again;
  again.root.WriteDefaultSet();
  std::filesystem::create_directories(again.root.path() / "board");
  std::filesystem::copy_file(run.board->ChipFile(), again.root.path() / "board" / (std::string(c.chip) + ".hex"));
  again.StartOnChip("R ", c.chip);
  again.state.link.DeviceType = ChosenFor(c.chip);
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(again.state, *again.services); }));
  EXPECT_EQ(again.Text(15, 19, 55), qdmain::BitString(c.value));
}

INSTANTIATE_TEST_SUITE_P(Families, ConfigOnChip,
                         ::testing::Values(ChipCase{"16F84", "\n\n\n\n", 0x3FF1, ":02400E00F13F80"},
                                           ChipCase{"16F877", "\n\n\nY\n\n\n\n", 0x3F31,
                                                    ":02400E00313F40"}),
                         [](const auto& test) { return std::string("PIC") + test.param.chip; });

TEST(ConfigCheck, AllFourteenBitsUnlessAChosen16C84ReadsAsOne) {
  using qdmain::ConfigCheck;
  struct Case {
    const char* why;
    int sent, read, device_type;
    ConfigCheck check;
  };
  const Case cases[] = {
      {"alike", 0x3FF1, 0x3FF1, 2, ConfigCheck::kVerified},
      {"a 16F84 left protected, the 16C84 chosen", 0x3FF1, 0x0011, 1, ConfigCheck::kNotVerified},
      {"a 16F84 left protected", 0x3FF1, 0x0011, 2, ConfigCheck::kNotVerified},
      {"one 16F84 protection bit", 0x3FF1, 0x3DF1, 2, ConfigCheck::kNotVerified},
      {"a 16C84's bits 13..5 read as 1", 0x3F31, 0x3FF1, 1, ConfigCheck::kVerifiedLowBits},
      {"the same with a 16F84 chosen", 0x3F31, 0x3FF1, 2, ConfigCheck::kNotVerified},
      {"the 16C84's protection bit", 0x3FF1, 0x3FE1, 1, ConfigCheck::kNotVerified},
      {"bits 13..5 not as a 16C84 reads them", 0x3F31, 0x1FF1, 1, ConfigCheck::kNotVerified},
      {"the 16F87x's bit 10", 0x3F31, 0x3B31, 6, ConfigCheck::kNotVerified},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qdmain::CheckConfig(c.sent, c.read, c.device_type), c.check) << c.why;
  }
}

// Setup leaves the 16C84 chosen; a 16F84 in the socket whose word stays at
// 0011h (every code-protection bit on) is not VERIFIED.
TEST(ConfigOnChip, AProtected16F84IsNeverVerified) {
  ChipRun run;
  run.StartOnChip("S\n\n\n\n\n ", "16F84", "stuckconfig");
  ASSERT_EQ(run.state.link.DeviceType, 1);
  run.chip().config[7] = 0x0011;
  EXPECT_FALSE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.Text(2, 15, 45), " 1 VERIFYING ERRORS FOUND OUT OF 1 BYTES SENT");
}

// A 16F87x word sent to a 16C84: the chip holds bits 4..0, and the page says
// they were all that was compared.
TEST(ConfigOnChip, AChosen16C84IsComparedOnItsFiveBitsAndThePageSaysSo) {
  ChipRun run;
  run.StartOnChip("S\n\n\nY\n\n\n\n\n ", "16C84");
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  const std::string shown = "CONFIGURATION VERIFIED ON BITS 4-0, ALL A PIC16C84 HOLDS";
  EXPECT_EQ(run.Text(20, 12, shown.size()), shown);
  EXPECT_TRUE(InColour(run.screen(), 20, 12, shown.size(), 14));
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
}

TEST(ConfigOnChip, AStuckWordFailsTheCheckAndTheAdviceFollows) {
  ChipRun run;
  run.StartOnChip("S\n\n\n\n\n ", "16F84", "stuckconfig");
  // The keys run out on the advice screen.
  EXPECT_FALSE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.chip().config[7], 0x3FFF);
  EXPECT_EQ(run.Text(2, 15, 45), " 1 VERIFYING ERRORS FOUND OUT OF 1 BYTES SENT");
  EXPECT_EQ(run.services->console->BeepCount(), 1);
  EXPECT_FALSE(run.chip().InProgrammingMode());
}

// The bits read stand on the row under the ones sent, for both families.
TEST(ConfigOnChip, TheMismatchShowsTheBitsReadUnderTheSentOnes) {
  for (const auto& [chip, keys, golden] :
       {std::tuple{"16F84", "S\n\n\n\n\n", "config_not_verified"},
        std::tuple{"16F877", "S\n\n\nY\n\n\n\n\n", "config_not_verified_16F877"}}) {
    SCOPED_TRACE(chip);
    ChipRun run;
    run.StartOnChip(keys, chip, "stuckconfig");
    run.state.link.DeviceType = ChosenFor(chip);
    EXPECT_FALSE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
    ExpectScreen(run.screen(), golden);
  }
}

TEST(ConfigReadBack, ShowsBothLegendsAndTheBitsRead) {
  ChipRun run;
  run.StartOnChip("R ");
  run.chip().config[7] = 0x3FF1;
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  EXPECT_EQ(run.Text(15, 19, 55), qdmain::BitString(0x3FF1));
  ExpectScreen(run.screen(), "config_read_back");
}

}  // namespace
