// Options 8 and 9 from the menu: their screens as a user sees them at the
// last key, the files they write and the defaults they leave.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/console/console.h"
#include "setup/samples.h"
#include "tests/main/spine_fixture.h"
#include "tests/support/golden.h"

namespace {

using spine_test::DriveRoot;
using spine_test::RunMain;

using qdtest::ExpectScreen;

// Setup's work files and samples, and the MPASM side's folder.
void PrepareRoot(const DriveRoot& root) {
  root.WriteDefaultSet();
  auto services = root.Services();
  // WriteMpasm needs this folder: an ofstream creates no directories.
  services->files.MakeDirectory("C:\\ASMCNV");
  qdsetup::WriteSamples(services->files);
}

// Call this after PrepareRoot. Binary mode keeps the line ends just as the test spells them, here
// lone LFs.
void WriteMpasm(const DriveRoot& root, const std::string& name, const std::string& bytes) {
  std::ofstream(root.path() / "C" / "ASMCNV" / name, std::ios::binary) << bytes;
}

// Binary mode leaves CR LF in the text, so tests can search for line ends. A file that can't be
// opened reads as an empty string.
std::string Read(const DriveRoot& root, const std::string& folder, const std::string& name) {
  std::ifstream in(root.path() / "C" / folder / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ConvertScreens, TasmToMpasmOnTheFirstSample) {
  DriveRoot root;
  PrepareRoot(root);
  // Enter takes the default file, Enter again the default device.
  auto services = root.Services("8\n\n");
  // The script has no key that ends the program, so running out of keys is the expected end and
  // leaves the last page on the screen to compare.
  EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
  ExpectScreen(services->screen, "convert_tasm_to_mpasm");

  const std::string output = Read(root, "ASMCNV", "QDTEST1.ASM");
  // A find result of 0 means the file starts with this text; the date and time that follow change
  // from run to run and are left out.
  EXPECT_EQ(
      output.rfind(
          "; CONVERTED TASM PIC16C84 C:\\PIC\\QDTEST1.ASM TO MPASM C:\\ASMCNV\\QDTEST1.ASM ", 0),
      0U);
  EXPECT_NE(output.find("\r\n\r\n        list p=16C84,r=dec\r\n"), std::string::npos);
  // The sample's ".ORG 4" brings words for locations 0 to 3 with it: GOTO 5 and three NOPs, under
  // an ORG 0 of their own.
  EXPECT_NE(output.find("\r\n\tORG 0\r\n\tGOTO 5\r\n\tNOP\r\n\tNOP\r\n\tNOP\r\n\tORG 4\t\t\r\n"),
            std::string::npos);
  const auto defaults = root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[7], "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(defaults[8], "C:\\ASMCNV\\QDTEST1.ASM");
}

TEST(ConvertScreens, MpasmToTasmReportsBlocksAndStartsAfresh) {
  DriveRoot root;
  PrepareRoot(root);
  // The first file sets the decimal radix and ends inside a block.
  WriteMpasm(root, "OPEN.ASM", "\tLIST R=DEC\n\tCBLOCK 0x30\n\tLEFT\n");
  WriteMpasm(
      root, "BLOCKS.ASM",
      "\tcblock 0x20\n\tA,B\n\tendc\n\tcblock H'40'\n\tC\n\tendc\n\torg 4\n\tmovlw 10\n\tend\n");
  // Both conversions run in one session; in separate runs nothing could carry over from OPEN to
  // BLOCKS.
  auto services = root.Services("9OPEN\n\n 9BLOCKS\n\n");
  EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
  ExpectScreen(services->screen, "convert_mpasm_to_tasm");

  const auto lines = root.Lines("BLOCKS.ASM");
  // Three header lines, three equates, the origin, one instruction, the blanks left by "end" and
  // the added .END make ten.
  ASSERT_EQ(lines.size(), 10U);
  EXPECT_EQ(lines[0], ";CONVERTED MPASM FILE C:\\ASMCNV\\BLOCKS.ASM");
  EXPECT_EQ(lines[1].rfind(";       TO TASM  FILE C:\\PIC\\BLOCKS.ASM ", 0), 0U);
  EXPECT_EQ(lines[3], "A:         .EQU $20");
  EXPECT_EQ(lines[4], "B:         .EQU $21");
  EXPECT_EQ(lines[5], "C:         .EQU $40");
  EXPECT_EQ(lines[6], "          .ORG $04 ; CHECK ORG! ");
  // The plain 10 is read as hexadecimal; had OPEN's R=DEC survived, this would be MOVLW 10.
  EXPECT_EQ(lines[7], "          MOVLW $10           ");
  EXPECT_EQ(lines[8], std::string(30, ' '));
  EXPECT_EQ(lines[9], "        .END");
  const auto defaults = root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[8], "C:\\ASMCNV\\BLOCKS.ASM");
  EXPECT_EQ(defaults[7], "C:\\PIC\\BLOCKS.ASM");
}

// Converting back a file that came from C:\PIC replaces the source there:
// the old one is kept first, and the page says so.
TEST(ConvertScreens, ASourceOfTheSameNameIsKeptFirst) {
  DriveRoot root;
  PrepareRoot(root);
  // Read before the run, which replaces this file.
  const std::string sample = Read(root, "PIC", "QDTEST1.ASM");
  WriteMpasm(root, "QDTEST1.ASM", "\torg 4\n\tmovlw 10\n\tend\n");
  auto services = root.Services("9QDTEST1\n\n");
  EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
  EXPECT_EQ(Read(root, "PIC", "QDTEST1.~AS"), sample);
  EXPECT_NE(Read(root, "PIC", "QDTEST1.ASM"), sample);
  const std::string kept = "OLD C:\\PIC\\QDTEST1.ASM KEPT AS QDTEST1.~AS";
  EXPECT_EQ(services->screen.RowText(5).substr(20, kept.size()), kept);
  EXPECT_EQ(services->screen.CellAt(5, 21).colour, 10);
}

// A conversion whose output cannot be written (its folder missing, the disk
// full) saves no default at all: QDDEFALT.TXT stays byte for byte, so option
// 2 and the other converter are never offered a file that was not made.
TEST(ConvertScreens, AFailedConversionSavesNoDefault) {
  struct Case {
    const char* keys;
    std::size_t facts_line;  // the option's row of QDFACTS.TXT, from 0
    long long disk_space;    // -1: the folder is missing instead
    const char* error;
  };
  for (const Case& c : {Case{"8\n\n", 6, -1, "76"}, Case{"9MPASM\n\n", 7, -1, "76"},
                        Case{"8\n\n", 6, 600, "61"}, Case{"9MPASM\n\n", 7, 600, "61"}}) {
    SCOPED_TRACE(std::string(c.keys) + " " + c.error);
    DriveRoot root;
    PrepareRoot(root);
    std::string mpasm;
    for (int i = 0; i < 200; ++i) mpasm += "\tmovlw 10\t; a line of some length\n";
    WriteMpasm(root, "MPASM.ASM", mpasm + "\tend\n");
    auto facts = root.Lines("QDFACTS.TXT");
    if (c.disk_space < 0) {
      // The destination folder (the field after the third slash) becomes C:\WORK\.
      std::string& line = facts[c.facts_line];
      std::size_t field = 0;
      for (int slash = 0; slash < 3; ++slash) field = line.find('/', field) + 1;
      line.replace(field, line.find('/', field) - field, "C:\\WORK\\");
      root.Write("QDFACTS.TXT", facts);
    }
    const std::string before = root.Bytes("QDDEFALT.TXT");
    auto services = root.Services(c.keys);
    if (c.disk_space >= 0) services->files.SimulateDiskSpace(c.disk_space);
    RunMain(*services);
    EXPECT_NE(services->screen.RowText(4).find(std::string("KORVEL NUMBER ") + c.error),
              std::string::npos)
        << services->screen.RowText(4);
    EXPECT_EQ(root.Bytes("QDDEFALT.TXT"), before);
  }
}

TEST(ConvertScreens, MenuKeyAtEitherPromptWritesNothing) {
  // M answers option 8's file prompt, then its device prompt after Enter took the default file,
  // then option 9's file prompt.
  for (const char* keys : {"8M\n", "8\nM", "9M\n"}) {
    SCOPED_TRACE(keys);
    DriveRoot root;
    PrepareRoot(root);
    // Taken after PrepareRoot has written the defaults, so a difference at the end can come only
    // from the run.
    const auto defaults_before = root.Lines("QDDEFALT.TXT");
    auto services = root.Services(keys);
    EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
    EXPECT_EQ(services->screen.RowText(23).substr(17, 17), "WHICH SELECTION ?");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "C" / "ASMCNV" / "QDTEST1.ASM"));
    EXPECT_EQ(root.Lines("QDDEFALT.TXT"), defaults_before);
  }
}

}  // namespace
