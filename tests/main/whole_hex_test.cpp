// Option 3 with a HEX file that holds more than a program, as gpasm writes
// one: the page that lists the rest, and programming all of it (erase first,
// configuration last) or the program words only.
#include "main/program/whole_hex_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "common/pic/intel_hex.h"
#include "main/program/program.h"
#include "tests/main/chip_fixture.h"

namespace {

using chip_test::ChipRun;
using chip_test::ExpectScreen;
using files_test::Data;
using files_test::Returns;

constexpr char k16F84Source[] = R"(        processor 16f84
        __config 0x3FF1
        __idlocs 0x1234
        org 0
        goto start
        org 5
start   bsf 3,5
        clrf 6
        goto start
        org 0x2100
        de "Hi", 0x41, 0
        end
)";

constexpr char k16F877Source[] = R"(        processor 16f877
        __config 0x3F31
        __idlocs 0xABCD
        org 0
        goto start
        org 5
start   bsf 3,5
        clrf 6
        goto start
        org 0x7FF
        retlw 0x55
        org 0x2100
        de 1, 2, 3, "OK"
        end
)";

// Code protection on: every CP bit of a 16F84 at 0.
constexpr char kProtected16F84Source[] = R"(        processor 16f84
        __config 0x000D
        org 0
        goto 5
        org 5
        goto 5
        org 0x2100
        de 7
        end
)";

struct ChipOnMenu : ChipRun {
  // The source assembled by gpasm into C:\ASMCNV\PROG.HEX in the given form.
  std::string Assemble(const std::string& source, const std::string& format) {
    const auto folder = root.path() / "C" / "ASMCNV";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "prog.asm", std::ios::binary) << source;
    const std::string command = "cd '" + folder.string() + "' && gpasm -q -a " + format +
                                " -o prog.hex prog.asm >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    // gpasm writes the extension in lower case; the drive finds it as PROG.HEX.
    std::ifstream in(folder / "prog.hex", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The device chosen last, as QDFACTS.TXT would hold it.
  void Use(int device_type) { state.link.DeviceType = device_type; }
};

// The file's bytes by address, as gpasm wrote them.
std::map<unsigned, int> BytesOf(const std::string& hex) {
  std::map<unsigned, int> bytes;
  for (const qd::pic::HexRecord& record : qd::pic::ReadHexText(hex).Records) {
    if (record.Type != qd::pic::kDataRecord) continue;
    for (std::size_t i = 0; i < record.Data.size(); ++i) bytes[record.Address + i] = record.Data[i];
  }
  return bytes;
}

// Every word and byte gpasm put in the file stands in the chip (or, with
// `program_only`, only the program words do and the rest is as erased).
void ExpectChipHolds(qd::SimChip& chip, const std::map<unsigned, int>& bytes, bool program_only) {
  for (const auto& [address, byte] : bytes) {
    if (address % 2 != 0) continue;
    const int word = byte | (bytes.count(address + 1) != 0 ? bytes.at(address + 1) << 8 : 0);
    if (address < 0x4000) {
      EXPECT_EQ(chip.program[address / 2], word) << "program word " << address / 2;
    } else if (address < 0x4008) {
      EXPECT_EQ(chip.config[(address - 0x4000) / 2], program_only ? 0x3FFF : word) << "ID " << address;
    } else if (address == 0x400E) {
      EXPECT_EQ(chip.config[7], program_only ? 0x3FFF : word);
    } else if (address >= 0x4200) {
      EXPECT_EQ(chip.eeprom[(address - 0x4200) / 2], program_only ? 0xFF : byte) << "EEPROM " << address;
    }
  }
}

struct GpasmCase {
  const char* name;
  const char* chip;
  int device_type;
  const char* source;
  const char* format;
};

class WholeHexFromGpasm : public ::testing::TestWithParam<GpasmCase> {};

TEST_P(WholeHexFromGpasm, YesProgramsEveryPartAndNoOnlyTheProgram) {
  const GpasmCase& c = GetParam();
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "Y" : "N");
    ChipOnMenu run;
    const std::string hex = run.Assemble(c.source, c.format);
    if (hex.empty()) GTEST_SKIP() << "gpasm is not installed";
    run.StartOnChip(std::string("prog\nY") + (all ? "Y" : "N") + " ", c.chip);
    run.Use(c.device_type);
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
    ExpectChipHolds(run.chip(), BytesOf(hex), !all);
    EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
    EXPECT_EQ(run.Text(18, 7, 10), std::string(10, ' '));  // no high-address report
    EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
    // One successor's page stands for all five.
    const bool successor = qd::pic::FindDevice(c.chip)->FactsDeviceType != 0;
    if (all && std::string(c.format) == "inhx32" && (!successor || std::string(c.chip) == "16F877A")) {
      ExpectScreen(run.screen(), std::string("whole_hex_") + c.chip);
    }
  }
}

// Each successor's own HEX, made by gpasm for it, with the Parts' device of
// the same pins and size chosen: the ID names the successor, and its own
// algorithm writes every part.
std::string ForProcessor(const char* source, const std::string& from, const std::string& to) {
  std::string text = source;
  text.replace(text.find(from), from.size(), to);
  return text;
}
const std::string k16F84ASource = ForProcessor(k16F84Source, "16f84", "16f84a");
const std::string k16F873ASource = ForProcessor(k16F877Source, "16f877", "16f873a");
const std::string k16F874ASource = ForProcessor(k16F877Source, "16f877", "16f874a");
const std::string k16F876ASource = ForProcessor(k16F877Source, "16f877", "16f876a");
const std::string k16F877ASource = ForProcessor(k16F877Source, "16f877", "16f877a");

INSTANTIATE_TEST_SUITE_P(
    Successors, WholeHexFromGpasm,
    ::testing::Values(GpasmCase{"PIC16F84A", "16F84A", 2, k16F84ASource.c_str(), "inhx32"},
                      GpasmCase{"PIC16F873A", "16F873A", 3, k16F873ASource.c_str(), "inhx32"},
                      GpasmCase{"PIC16F874A", "16F874A", 4, k16F874ASource.c_str(), "inhx32"},
                      GpasmCase{"PIC16F876A", "16F876A", 5, k16F876ASource.c_str(), "inhx32"},
                      GpasmCase{"PIC16F877A", "16F877A", 6, k16F877ASource.c_str(), "inhx32"}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Files, WholeHexFromGpasm,
    ::testing::Values(GpasmCase{"PIC16F84Inhx8m", "16F84", 2, k16F84Source, "inhx8m"},
                      GpasmCase{"PIC16F84Inhx32", "16F84", 2, k16F84Source, "inhx32"},
                      GpasmCase{"PIC16F877Inhx8m", "16F877", 6, k16F877Source, "inhx8m"},
                      GpasmCase{"PIC16F877Inhx32", "16F877", 6, k16F877Source, "inhx32"}),
    [](const auto& test) { return std::string(test.param.name); });

// The protection comes last, so the program words verify before it; a second
// run over the protected chip erases it first and verifies again.
TEST(WholeHex, ProtectionComesLastAndASecondRunErasesItFirst) {
  ChipOnMenu first;
  ChipOnMenu second;
  for (ChipOnMenu* run : {&first, &second}) {
    SCOPED_TRACE(run == &first ? "first" : "second");
    if (run == &second) {
      std::filesystem::create_directories(second.root.path() / "board");
      std::filesystem::copy_file(first.board->ChipFile(), second.root.path() / "board" / "16F84.hex");
    }
    if (run->Assemble(kProtected16F84Source, "inhx32").empty()) GTEST_SKIP() << "gpasm is not installed";
    run->StartOnChip("prog\nYY ", "16F84");
    run->Use(2);
    if (run == &second) {
      ASSERT_EQ(run->chip().config[7], 0x000D);  // protected by the first run
      ASSERT_EQ(run->chip().program[5], 0x2805);
    }
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run->state, *run->services); }));
    // The count is of the words sent: the two the file holds, not the gap between.
    EXPECT_EQ(run->Text(16, 17, 45), " 0 VERIFYING ERRORS FOUND OUT OF 2 BYTES SENT");
    EXPECT_EQ(run->Text(17, 17, 52), " 0 VERIFYING ERRORS FOUND OUT OF 1 EEPROM BYTES SENT");
    EXPECT_EQ(run->Text(19, 18, 22), "CONFIGURATION VERIFIED");
    EXPECT_EQ(run->chip().config[7], 0x000D);
  }
}

std::vector<std::string> EepromOf256Bytes() {
  std::vector<std::uint8_t> words;
  for (int n = 0; n < 256; ++n) {
    words.push_back(static_cast<std::uint8_t>(n));
    words.push_back(0);
  }
  std::vector<std::string> lines = {Data(0, {0x05, 0x28})};
  for (std::string& line : qd::pic::DataRecords(0x4200, words)) lines.push_back(line);
  lines.push_back(qd::pic::kEndOfFileLine);
  return lines;
}

TEST(WholeHex, EepromDataBeyondTheChosenDeviceIsReportedBeforeAnythingIsSent) {
  for (const char* answer : {"N", "Y"}) {
    SCOPED_TRACE(answer);
    ChipOnMenu run;
    run.StartOnChip(std::string("prog\nY") + answer + " ", "16F84");
    run.Use(2);
    std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
    std::ofstream out(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary);
    for (const std::string& line : EepromOf256Bytes()) out << line << "\r\n";
    out.close();
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
    const std::string problem = "EEPROM DATA UP TO BYTE 256 IS MORE THAN THE PIC16F84'S 64 EEPROM BYTES";
    EXPECT_EQ(run.Text(12, 5, problem.size()), problem);
    EXPECT_EQ(run.Text(14, 20, 44), "SEND THE PROGRAM WORDS ONLY Y/N (DEFAULT NO)");
    EXPECT_EQ(run.chip().eeprom, std::vector<std::uint8_t>(64, 0xFF));
    // "N" goes back to the menu with the chip untouched; "Y" sends the program alone.
    EXPECT_EQ(run.chip().program[0], std::string(answer) == "Y" ? 0x2805 : 0x3FFF);
  }
}

// Esc at the question is no: back to the menu, the chip as it was.
TEST(WholeHex, EscAtTheQuestionSendsNothing) {
  ChipOnMenu run;
  if (run.Assemble(k16F84Source, "inhx32").empty()) GTEST_SKIP() << "gpasm is not installed";
  run.StartOnChip("prog\nY{ESC}", "16F84");
  run.Use(2);
  run.chip().program[0] = 0x1234;
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  EXPECT_EQ(run.chip().program[0], 0x1234);
  EXPECT_EQ(run.chip().config[7], 0x3FFF);
  EXPECT_EQ(run.chip().eeprom[0], 0xFF);
  EXPECT_FALSE(run.chip().InProgrammingMode());
}

// "Y" erases first and writes only what the file holds: the half of a word
// that no record gives stays erased, as the words no record gives do.
TEST(WholeHex, AHalfWordNoRecordGivesStaysErased) {
  ChipOnMenu run;
  const auto folder = run.root.path() / "C" / "ASMCNV";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "PROG.HEX", std::ios::binary)
      << ":020000000528D1\r\n:0100090012E4\r\n:01000C0034BF\r\n:02400E00F13F80\r\n:00000001FF\r\n";
  run.StartOnChip("prog\nYY ", "16F84");
  run.Use(2);
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  EXPECT_EQ(run.chip().program[0], 0x2805);
  EXPECT_EQ(run.chip().program[4], 0x12FF);  // the high byte at 9, the low half erased
  EXPECT_EQ(run.chip().program[5], 0x3FFF);
  EXPECT_EQ(run.chip().program[6], 0x3F34);  // the low byte at 0Ch, the high half erased
  EXPECT_EQ(run.chip().config[7], 0x3FF1);
}

TEST(SizeProblems, ProgramWordsBeyondTheDevice) {
  qd::programmer::HexExtras extras;
  extras.ConfigWord = 0x3FF1;
  EXPECT_TRUE(qd::programmer::SizeProblems(extras, 1024, qd::pic::kDevices[1]).empty());
  EXPECT_EQ(qd::programmer::SizeProblems(extras, 1025, qd::pic::kDevices[1]),
            (std::vector<std::string>{"THE PROGRAM'S 1025 WORDS ARE MORE THAN THE PIC16F84'S 1024"}));
}

}  // namespace
