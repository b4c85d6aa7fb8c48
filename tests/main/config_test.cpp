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

// The send erases the chip, then the word stands and reads back.
TEST_P(ConfigOnChip, TheWordStandsAt2007hAndTheProgramIsErased) {
  const ChipCase& c = GetParam();
  ChipRun run;
  run.StartOnChip("S" + c.keys + "\n ", c.chip);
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
  ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(again.state, *again.services); }));
  EXPECT_EQ(again.Text(15, 19, 55), qdmain::BitString(c.value));
}

INSTANTIATE_TEST_SUITE_P(Families, ConfigOnChip,
                         ::testing::Values(ChipCase{"16F84", "\n\n\n\n", 0x3FF1, ":02400E00F13F80"},
                                           ChipCase{"16F877", "\n\n\nY\n\n\n\n", 0x3F31,
                                                    ":02400E00313F40"}),
                         [](const auto& test) { return std::string("PIC") + test.param.chip; });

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

TEST(ConfigOnChip, TheMismatchShowsTheBitsReadUnderTheSentOnes) {
  ChipRun run;
  run.StartOnChip("S\n\n\n\n\n", "16F84", "stuckconfig");
  EXPECT_FALSE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
  ExpectScreen(run.screen(), "config_not_verified");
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
