// The chip in the socket known by its ID on every job beside the program
// pages: option 1 (send and read-back), the disassembler (6 and 7) and the
// EEPROM message (S and R). The successor of the device chosen is said and
// worked on as itself; another chip gets the page naming both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "main/config/config.h"
#include "main/disassemble/disassemble.h"
#include "main/eeprom/message.h"
#include "tests/main/chip_fixture.h"

namespace {

using chip_test::ChipRun;
using files_test::Returns;

struct Job {
  const char* name;
  std::function<void(qdmain::MainState&, qd::Services&)> run;
  std::string keys;  // up to and with the confirmation
  int note_row;      // where the successor's line stands once the job is done
  std::string after; // the keys the job then takes to its end
};

const Job kJobs[] = {
    {"option 1 send", qdmain::ConfigureChip, "S", 15, "\n\n\n\n\n\n\n\n "},
    {"option 1 read-back", qdmain::ConfigureChip, "R", 12, " "},
    {"option 6", qdmain::DisassembleToTasm, "\nY", 13, " "},
    {"option 7", qdmain::DisassembleToMpasm, "\nY", 13, " "},
    {"option S", qdmain::SendMessage, "msg\n\nY", 11, " "},
    {"option R", qdmain::ReadMessage, "\nY", 13, " "},
};

struct JobRun : ChipRun {
  void Start(const Job& job, const std::string& keys, int device_type) {
    StartOnChip(job.keys + keys, "16F877A");
    state.link.DeviceType = device_type;
    std::filesystem::create_directories(root.path() / "C" / "ASMCNV");
    std::ofstream(root.Pic("MSG.MSG"), std::ios::binary) << "ABC\r\n";
  }
  std::string Row(int row) {
    std::string text = Text(row, 1, 80);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
};

TEST(JobsKnowTheChip, ASuccessorIsSaidAndWorkedOnAsItself) {
  for (const Job& job : kJobs) {
    SCOPED_TRACE(job.name);
    JobRun run;
    run.Start(job, job.after, 6);
    run.chip().eeprom[0] = 0x41;
    ASSERT_TRUE(Returns([&] { job.run(run.state, *run.services); }));
    EXPECT_EQ(run.Row(job.note_row), "PIC16F877A REV 0 IN THE SOCKET");
    EXPECT_EQ(run.state.link.DeviceShortName, "16F877A");
    EXPECT_EQ(run.state.link.DeviceType, 6);
    EXPECT_FALSE(run.chip().InProgrammingMode());
    EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
  }
}

TEST(JobsKnowTheChip, AnotherChipGetsThePageAndNOrEscSendsNothing) {
  for (const Job& job : kJobs) {
    for (const char* key : {"N", "\x1b"}) {
      SCOPED_TRACE(std::string(job.name) + " " + key);
      JobRun run;
      run.Start(job, key, 2);
      run.chip().eeprom[0] = 0x41;
      run.chip().program[0] = 0x2805;
      ASSERT_TRUE(Returns([&] { job.run(run.state, *run.services); }));
      EXPECT_EQ(run.Row(2), "******* ANOTHER CHIP IN THE SOCKET *******");
      EXPECT_EQ(run.Row(4), "DEVICE CHOSEN        PIC16F84 (1024 WORDS, 64 EEPROM BYTES)");
      EXPECT_EQ(run.chip().eeprom[0], 0x41);
      EXPECT_EQ(run.chip().program[0], 0x2805);
      EXPECT_FALSE(run.chip().InProgrammingMode());
      EXPECT_FALSE(std::filesystem::exists(run.root.Pic("DECODE.ASM")));
    }
  }
}

// The listing and the message of the chip found carry its name and sizes.
TEST(JobsKnowTheChip, TheOutputsNameTheChipFound) {
  JobRun run;
  run.Start(kJobs[3], " ", 6);
  ASSERT_TRUE(Returns([&] { qdmain::DisassembleToMpasm(run.state, *run.services); }));
  std::ifstream listing(run.root.path() / "C" / "ASMCNV" / "DECODE.ASM", std::ios::binary);
  std::string line;
  std::getline(listing, line);
  std::getline(listing, line);
  std::getline(listing, line);
  EXPECT_EQ(line, "       LIST P=16F877A,R=DEC\r");

  JobRun send;
  send.Start(kJobs[4], " ", 6);
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(send.state, *send.services); }));
  EXPECT_EQ(send.Row(7), "OUTPUT IS TO PIC 16F877A (256 EEPROM BYTES)");
  EXPECT_EQ(send.chip().eeprom[2], 'C');
  EXPECT_EQ(send.chip().eeprom[255], 0);
}

// Option 1 for a 16F87xA: the 16F87x's questions without asking which, its
// own bits under its own legend, the Chip Erase, and the verify on the bits
// it implements.
TEST(Config87xA, TheDialogBuildsItsOwnWordAndTheChipHoldsIt) {
  struct Case {
    std::string keys;  // oscillator, watchdog, power-on, brown-out, LVP, flash, debug
    int value;
  };
  for (const Case& c : {Case{"\n\n\n\n\n\n\n", 0x3F31}, Case{"4YNYYYY", 0x31FF},
                        Case{"1\n\n\n\nN\n", 0x3F30}}) {
    SCOPED_TRACE(c.keys);
    JobRun run;
    run.Start(kJobs[0], c.keys + "\n ", 6);
    run.chip().program[0] = 0x2805;
    ASSERT_TRUE(Returns([&] { qdmain::ConfigureChip(run.state, *run.services); }));
    EXPECT_EQ(run.chip().config[7], c.value);
    EXPECT_EQ(run.chip().program[0], 0x3FFF);
    EXPECT_EQ(run.Row(20), "CONFIGURATION VERIFIED");
    EXPECT_EQ(run.Row(16), std::string(qdmain::kLegend16F87xA));
    if (c.value == 0x3F31) chip_test::ExpectScreen(run.screen(), "config_sent_16F877A");
    EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
  }
}

TEST(Config87xA, ValuesAndTheirCheck) {
  qdmain::ConfigAnswers answers;
  answers.f87x = true;
  EXPECT_EQ(qdmain::ConfigValue87xA(answers), 0x3F31);
  answers.flash_write = true;  // both WRT bits cleared
  EXPECT_EQ(qdmain::ConfigValue87xA(answers), 0x3931);
  answers.debug = true;
  answers.brown_out = true;
  answers.low_voltage_programming = true;
  EXPECT_EQ(qdmain::ConfigValue87xA(answers), 0x31F1);
  using qdmain::ConfigCheck;
  EXPECT_EQ(qdmain::CheckConfig87xA(0x3F31, 0x3F31), ConfigCheck::kVerified);
  EXPECT_EQ(qdmain::CheckConfig87xA(0x2F01, 0x3F31), ConfigCheck::kVerified);  // bits 12, 5, 4 read 1
  EXPECT_EQ(qdmain::CheckConfig87xA(0x3F31, 0x1F31), ConfigCheck::kNotVerified);  // CP held on
}

}  // namespace
