// Option 3 with a gpasm HEX made for -p p16f628a (configuration word, ID
// words, DE data and a word at 7FFh) on a simulated 16F628A that already holds
// a protected program: chosen as the 16F628A, or with the 16F84 chosen, when
// the chip's ID brings the page of another chip and Y goes on as the 16F628A.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "main/program/program.h"
#include "tests/main/chip_fixture.h"

namespace {

using chip_test::ChipRun;
using chip_test::ExpectScreen;
using files_test::Returns;

constexpr char kSource[] = R"(        #include <p16f628a.inc>
        __config _CP_OFF & _CPD_OFF & _LVP_OFF & _BOREN_OFF & _MCLRE_ON & _PWRTE_ON & _WDT_OFF & _INTOSC_OSC_NOCLKOUT
        __idlocs 0x1234
        org 0
        goto start
        org 5
start   bsf STATUS,RP0
        clrf TRISB
        goto start
        org 0x7FF
        retlw 0x55
        org 0x2100
        de "Hi", 0x41, 0
        end
)";

struct ProtectedPart : ChipRun {
  // The source assembled by gpasm for the chip into C:\ASMCNV\PROG.HEX; false
  // without gpasm.
  bool Assemble() {
    const auto folder = root.path() / "C" / "ASMCNV";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "prog.asm", std::ios::binary) << kSource;
    const std::string command =
        "cd '" + folder.string() + "' && gpasm -q -p p16f628a -o prog.hex prog.asm >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // A 16F628A holding a protected program, with the device chosen last.
  void Start(const std::string& keys, int device_type, const std::string& successor) {
    StartOnChip(keys, "16F628A");
    state.link.DeviceType = device_type;
    state.SuccessorChosen = successor;
    std::fill(chip().program.begin(), chip().program.end(), 0x2AAA);
    std::fill(chip().eeprom.begin(), chip().eeprom.end(), 0x00);
    chip().config[7] = 0x0000;  // code and data protected
  }
  // What gpasm's file puts in the chip.
  void ExpectProgrammed() {
    EXPECT_EQ(chip().program[0], 0x2805);
    EXPECT_EQ(chip().program[1], 0x3FFF);  // a gap stays erased
    EXPECT_EQ(chip().program[5], 0x1683);
    EXPECT_EQ(chip().program[0x7FF], 0x3455);
    EXPECT_EQ(chip().config[0], 0x0001);
    EXPECT_EQ(chip().config[3], 0x0004);
    EXPECT_EQ(chip().config[7], 0x3F30);
    EXPECT_EQ(chip().eeprom[0], 'H');
    EXPECT_EQ(chip().eeprom[3], 0x00);
    EXPECT_EQ(chip().eeprom[4], 0xFF);
    EXPECT_TRUE(board->Violations().empty()) << ::testing::PrintToString(board->Violations());
    EXPECT_EQ(Text(19, 18, 22), "CONFIGURATION VERIFIED");
  }
};

TEST(WholeHex62xa, TheChosen16F628ATakesAllOfItProtectedAsItWas) {
  ProtectedPart run;
  if (!run.Assemble()) GTEST_SKIP() << "gpasm is not installed";
  run.Start("prog\nYY ", 2, "16F628A");
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  run.ExpectProgrammed();
  ExpectScreen(run.screen(), "whole_hex_16F628A");
}

// With the 16F84 chosen the ID names another chip: the page says which, and N
// leaves the part as it was, Y programs it as the 16F628A it is.
TEST(WholeHex62xa, WithThe16F84ChosenThePageNamesThe16F628AAndYGoesOn) {
  for (const char* answer : {"N", "Y"}) {
    SCOPED_TRACE(answer);
    ProtectedPart run;
    if (!run.Assemble()) GTEST_SKIP() << "gpasm is not installed";
    run.Start(std::string("prog\nY") + answer + "Y ", 2, "");
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
    if (std::string(answer) == "N") {
      EXPECT_EQ(run.Text(4, 26, 38), "PIC16F84 (1024 WORDS, 64 EEPROM BYTES)");
      EXPECT_EQ(run.Text(5, 26, 31), "PIC16F628A REV 0, ID WORD $1060");
      EXPECT_EQ(run.Text(9, 5, 66), "Y GOES ON AS THE PIC16F628A IN THE SOCKET, WITH ITS OWN ALGORITHM.");
      EXPECT_EQ(run.chip().program[0], 0x2AAA);
      EXPECT_EQ(run.chip().config[7], 0x0000);
      continue;
    }
    run.ExpectProgrammed();
    EXPECT_EQ(run.Text(11, 26, 41), "PIC16F628A (2048 WORDS, 128 EEPROM BYTES)");
  }
}

}  // namespace
