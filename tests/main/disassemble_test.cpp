// Options 6 and 7: the decoding of single words, whole listings against their
// golden files, and the option on the simulated chip.
#include "main/disassemble/disassemble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/console/console.h"
#include "common/dos/numbers.h"
#include "common/pic/instructions.h"
#include "common/sim/board.h"
#include "main/qdmain02.h"
#include "tests/main/chip_fixture.h"
#include "tests/main/select_fixture.h"
#include "tests/support/golden.h"

namespace {

using files_test::MainRun;
using files_test::Returns;
using qdmain::Dialect;

// Follows instruction words from a chip to assembler source. Frame wraps a word as it is read
// back, DecodeWord turns the frame into a line with the tables loaded from setup's files, and the
// target of a CALL or GOTO is noted in a JumpTargetMarks, from which a listing takes its labels.
// DisassembleFrames and ListingHead are checked on fixed words and dates. The ChipRun tests press
// the menu key instead and read the screen, STORE1, DECODE.ASM and the default file names that
// result.
const qdmain::ListingDevice k16F84 = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F84"));
// The two devices differ in what decoding depends on: the list of register names, and jumps of 11
// bits here against 10 on the 16F84.
const qdmain::ListingDevice k16F877 = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F877"));

// The 14 bits of a word sit one place up in a frame, with the start bit below them and the stop
// bit at 8000h. GOTO 5 is 2805h and its frame 500Ah; the largest word, 3FFFh, gives 7FFEh, so both
// framing bits stay 0.
std::uint32_t Frame(int word) {
  return static_cast<std::uint32_t>(2 * word);
}

// Golden listings live in tests/inputs/disassemble.
void ExpectGolden(const std::string& name, const std::string& actual) {
  // The qualifier matters: without it the call would find this function itself and never end.
  qdtest::ExpectGolden("disassemble/" + name, actual);
}
// Each line gets its CR LF, the last one too, so the text has the line ends of a listing file.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// The tables as start-up loads them from setup's files.
struct Tables : ::testing::Test {
  MainRun run;
  void SetUp() override { run.Start(""); }
  // Built from run.state at each call, so it is of use only once SetUp has run Start.
  qdmain::DecodeTables tables() const { return qdmain::TablesOf(run.state); }
};

// One frame and the whole line expected for it, trailing blanks included. The operands are parted
// by a backslash at this stage; the finished listing has a comma there.
struct DecodeCase {
  // Also becomes the test's name, so no two cases may differ in punctuation alone.
  const char* what;
  std::uint32_t frame;
  bool is87x;
  Dialect dialect;
  std::string line;
  int marked;  // the location a CALL or GOTO marks, or -1
};

// GoogleTest finds this by the argument's namespace and prints the case by its description instead
// of as raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) {
  *out << c.what;
}

class DecodeWordTest : public Tables, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeWordTest, GivesTheLineAndMarksTheTarget) {
  const DecodeCase& c = GetParam();
  const qdmain::ListingDevice& device = c.is87x ? k16F877 : k16F84;
  qdmain::JumpTargetMarks marks = qdmain::EmptyMarks(device);
  EXPECT_EQ(qdmain::DecodeWord(tables(), c.dialect, device, c.frame, marks), c.line);
  // Goes through every location, so a stray mark fails as well as a missing one. With marked at -1
  // no index matches and all marks must be 0.
  for (std::size_t location = 0; location < marks.size(); ++location) {
    ASSERT_EQ(marks[location], static_cast<int>(location) == c.marked ? 1 : 0) << location;
  }
}

constexpr Dialect kT = Dialect::kTasm;
constexpr Dialect kM = Dialect::kMpasm;

// Bit 7 of a file instruction picks the destination: 070Ch has it clear and gives W, 0BBFh has it
// set and gives F. A register beyond the device's named list is written as a decimal number, so
// 45h on the 16F84 is 69. 2FFFh holds 11 address bits, of which the 16F84 keeps 10 and jumps to
// 1023, while the 16F877 jumps to 2047. A frame with the stop bit set reads as the erased word,
// ADDLW 255; a start bit that is set is dropped, so 500Bh is still GOTO 5.
INSTANTIATE_TEST_SUITE_P(
    Words, DecodeWordTest,
    ::testing::Values(
        DecodeCase{"MOVWF 06", Frame(0x0086), false, kT, "MOVWF  PORTB  ", -1},
        DecodeCase{"BSF 03,5", Frame(0x1683), false, kT, "BSF    STATUS\\5", -1},
        DecodeCase{"ADDWF 0C,W", Frame(0x070C), false, kT, "ADDWF  REG0C\\W", -1},
        DecodeCase{"DECFSZ 3F,F", Frame(0x0BBF), false, kT, "DECFSZ REG3F\\F", -1},
        DecodeCase{"BTFSS 0C,7", Frame(0x1F8C), false, kT, "BTFSS  REG0C\\7", -1},
        DecodeCase{"GOTO 5", Frame(0x2805), false, kT, "GOTO   JMP0005", 5},
        DecodeCase{"CALL 0", Frame(0x2000), false, kT, "CALL   JMP0000", 0},
        DecodeCase{"RETURN", Frame(0x0008), false, kT, "RETURN ", -1},
        DecodeCase{"RETFIE", Frame(0x0009), false, kT, "RETFIE ", -1},
        DecodeCase{"SLEEP", Frame(0x0063), false, kT, "SLEEP  ", -1},
        DecodeCase{"CLRWDT", Frame(0x0064), false, kT, "CLRWDT ", -1},
        DecodeCase{"NOP", Frame(0x0000), false, kT, "NOP    ", -1},
        DecodeCase{"MOVLW 65", Frame(0x3041), false, kT, "MOVLW  65         ; %01000001 $41 \"A\"",
                   -1},
        DecodeCase{"CLRW 0100 keeps INDF", Frame(0x0100), false, kT, "CLRW   INDF  ", -1},
        DecodeCase{"CLRW 0103", Frame(0x0103), false, kT, "CLRW   ", -1},
        DecodeCase{"literal 31", Frame(0x301F), false, kT, "MOVLW  31         ; %00011111 $1F", -1},
        DecodeCase{"literal 44", Frame(0x342C), false, kT,
                   "RETLW  44         ; %00101100 $2C \",\"", -1},
        DecodeCase{"literal 92", Frame(0x385C), false, kT,
                   "IORLW  92         ; %01011100 $5C \"\\\"", -1},
        DecodeCase{"literal 255", Frame(0x3EFF), false, kT,
                   "ADDLW  255        ; %11111111 $FF \"\xFF\"", -1},
        DecodeCase{"ANDLW", Frame(0x3920), false, kT, "ANDLW  32         ; %00100000 $20 \" \"",
                   -1},
        DecodeCase{"XORLW from its unused codes", Frame(0x3B01), false, kT,
                   "XORLW  1          ; %00000001 $01", -1},
        DecodeCase{"SUBLW", Frame(0x3D00), false, kT, "SUBLW  0          ; %00000000 $00", -1},
        DecodeCase{"RETLW with its ignored bits", Frame(0x3731), false, kT,
                   "RETLW  49         ; %00110001 $31 \"1\"", -1},
        DecodeCase{"16x84 register 45h is 69", Frame(0x00C5), false, kT, "MOVWF  69  ", -1},
        DecodeCase{"16x84 register 40h is 64", Frame(0x01C0), false, kT, "CLRF   64  ", -1},
        DecodeCase{"16F87x register 6Fh named", Frame(0x00EF), true, kT, "MOVWF  REG6F  ", -1},
        DecodeCase{"16F87x register 75h is 117", Frame(0x00F5), true, kT, "MOVWF  117  ", -1},
        DecodeCase{"16F87x register 1 in TASM", Frame(0x0801), true, kT, "MOVF   OPTION\\W", -1},
        DecodeCase{"16F87x register 1 in MPASM", Frame(0x0801), true, kM, "MOVF   OPSHUN\\W", -1},
        DecodeCase{"16x84 register 1 in MPASM", Frame(0x0801), false, kM, "MOVF   TMR0\\W", -1},
        DecodeCase{"GOTO 3FF on a 16x84", Frame(0x2BFF), false, kT, "GOTO   JMP1023", 1023},
        DecodeCase{"10 address bits on a 16x84", Frame(0x2FFF), false, kT, "GOTO   JMP1023", 1023},
        DecodeCase{"GOTO 2047 on a 16F87x", Frame(0x2FFF), true, kT, "GOTO   JMP2047", 2047},
        DecodeCase{"CALL 1234 on a 16F87x", Frame(0x24D2), true, kT, "CALL   JMP1234", 1234},
        DecodeCase{"OPTION has no code", Frame(0x0062), false, kT, "No code", -1},
        DecodeCase{"TRIS has no code", Frame(0x0066), false, kT, "No code", -1},
        DecodeCase{"stop bit set", 0x8000 | Frame(0x0086), false, kT,
                   "ADDLW  255        ; %11111111 $FF \"\xFF\"", -1},
        DecodeCase{"start bit dropped", Frame(0x2805) | 1, false, kT, "GOTO   JMP0005", 5}),
    [](const ::testing::TestParamInfo<DecodeCase>& param_info) {
      std::string name;
      for (const char c : std::string(param_info.param.what)) {
        // Test names may hold letters, digits and underscores, so "BSF 03,5" becomes BSF_03_5. The
        // cast is needed because isalnum is undefined for negative values other than EOF.
        name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
      }
      return name;
    });

// Setup's templates against the instruction table the assembler encodes with:
// each instruction, with operands in every field it has, reads back under its
// own mnemonic with its operands in their places.
TEST_F(Tables, EveryInstructionReadsBackUnderItsMnemonicWithItsOperands) {
  using qd::pic::Operands;
  for (const qd::pic::Instruction& instruction : qd::pic::kInstructions) {
    // The opcode comes with its operand fields at 0, so each case below can OR its operands in.
    int word = instruction.Opcode;
    std::string operands;
    switch (instruction.Form) {
      case Operands::kNone:
        break;
      case Operands::kFile:
        // Register 0Ch is in the 16F84's named list. The two blanks after its name fill the place
        // where other forms have the backslash and W, F or a bit number.
        word |= 0x0C;
        operands = "REG0C  ";
        break;
      case Operands::kFileDestination:
        // The shift binds tighter than the OR, so this adds 8Ch: register 0Ch with the destination
        // bit set for F.
        word |= 0x0C | 1 << 7;
        operands = "REG0C\\F";
        break;
      case Operands::kFileBit:
        // The bit number lies in bits 7 to 9: 5 shifted by 7 is 280h, and 28Ch with the register.
        word |= 0x0C | 5 << 7;
        operands = "REG0C\\5";
        break;
      case Operands::kLiteral:
        // 65 is 41h, the letter A, so the line's remark has its binary, hex and character parts
        // all filled.
        word |= 65;
        operands = "65";
        break;
      case Operands::kAddress:
        // 300 is below 1024 and so fits the 10 address bits used for the 16F84; the label pads it
        // to four digits.
        word |= 300;
        operands = "JMP0300";
        break;
    }
    std::string mnemonic(instruction.Mnemonic);
    // The mnemonic fills seven columns whatever its length, so BSF is followed by four blanks.
    mnemonic.resize(7, ' ');
    qdmain::JumpTargetMarks marks = qdmain::EmptyMarks(k16F84);
    const std::string line = qdmain::DecodeWord(tables(), kT, k16F84, Frame(word), marks);
    // Compares the front of the line alone, since a literal instruction goes on with its remark.
    EXPECT_EQ(line.substr(0, 7 + operands.size()), mnemonic + operands) << instruction.Mnemonic;
    if (instruction.Form == Operands::kLiteral) {
      // The literal has a field of 11 after the mnemonic's 7, which puts the remark at offset 18.
      // The other forms must end right after their operands.
      EXPECT_EQ(line.substr(18), "; %01000001 $41 \"A\"") << instruction.Mnemonic;
    } else {
      EXPECT_EQ(line.size(), 7 + operands.size()) << instruction.Mnemonic;
    }
  }
}

// The second pass takes the first pass's lines as STORE1 holds them: no
// word, whatever its literal, may decode to a line that STORE1 would read
// back as two.
TEST_F(Tables, EveryWordDecodesToOneLine) {
  for (const Dialect dialect : {kT, kM}) {
    for (const qdmain::ListingDevice* device : {&k16F84, &k16F877}) {
      // One set of marks serves all the words and is not cleared between them, because the line
      // alone is looked at here.
      qdmain::JumpTargetMarks marks = qdmain::EmptyMarks(*device);
      for (std::uint32_t word = 0; word <= 0x3FFF; ++word) {
        const std::string line = qdmain::DecodeWord(tables(), dialect, *device, Frame(word), marks);
        // The words at risk are those with literal 10 or 13, such as 300Dh, MOVLW 13: its
        // character, put in quotes, would itself be a line end.
        ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << device->Name << " " << word;
      }
    }
  }
}

// A chip that starts as programming leaves it, jumps back to 0 and to 4, and
// holds a few instructions that show the columns; then one erased word.
std::vector<std::uint32_t> SmallChip() {
  std::vector<std::uint32_t> frames;
  // Locations 0 to 11: GOTO 5, three NOPs, GOTO 5 at 4, then BSF STATUS,5, MOVLW 65, MOVF of
  // register 0Ch to W, CALL 4, RETURN, GOTO 0 and the erased word. Locations 0, 4 and 5 are
  // therefore the jump targets.
  for (const int word : {0x2805, 0x0000, 0x0000, 0x0000, 0x2805, 0x1683, 0x3041, 0x080C, 0x2004,
                         0x0008, 0x2800, 0x3FFF}) {
    frames.push_back(Frame(word));
  }
  return frames;
}

TEST_F(Tables, SmallChipListingsMatchTheirGoldenFiles) {
  for (const Dialect dialect : {kT, kM}) {
    // Date and time are passed in as text, which keeps the golden files independent of the clock.
    const auto lines =
        qdmain::DisassembleFrames(tables(), dialect, k16F84, SmallChip(), "12-23-2026", "14:30:00");
    ExpectGolden(dialect == kT ? "small_tasm.asm" : "small_mpasm.asm", Joined(lines));
  }
}

TEST_F(Tables, F877HeadNamesItsRegistersAndLeavesNoInstructionAsAName) {
  // With no marks set, the head holds no label lines, and the sizes below count just its fixed
  // lines and the 112 registers 00h to 6Fh.
  const auto marks = qdmain::EmptyMarks(k16F877);
  const auto tasm = qdmain::ListingHead(tables(), kT, k16F877, marks, "01-02-2003", "04:05:06");
  const auto mpasm = qdmain::ListingHead(tables(), kM, k16F877, marks, "01-02-2003", "04:05:06");
  ASSERT_EQ(tasm.size(), 3u + 112 + 4);
  ASSERT_EQ(mpasm.size(), 4u + 112 + 4);
  EXPECT_EQ(tasm[0], "; DISASSEMBLY FROM PIC16F877 TO TASM ON 01-02-2003 AT 04:05:06");
  EXPECT_EQ(mpasm[0], "; DISASSEMBLY FROM PIC16F877 TO MPASM ON 01-02-2003 AT 04:05:06");
  EXPECT_EQ(mpasm[2], "       LIST P=16F877,R=DEC");
  // Registers follow the opening lines in address order, so an index is 3 for TASM or 4 for MPASM
  // plus the address: 1Fh is 3 + 31, 6Fh is 4 + 111.
  EXPECT_EQ(tasm[3 + 1], "OPTION:   .EQU $01");
  EXPECT_EQ(mpasm[4 + 1], "OPSHUN:   EQU H'01'");
  EXPECT_EQ(tasm[3 + 31], "ADCON0:   .EQU $1F");
  EXPECT_EQ(mpasm[4 + 111], "REG6F:    EQU H'6F'");
  // The TASM listing starts at location 4, the MPASM one at 0.
  EXPECT_EQ(tasm.back(), "          .ORG 4");
  EXPECT_EQ(mpasm.back(), "          ORG 0");
}

// A 16F87xA's listing names its file registers from QDREG.TXT's 16F87x list:
// line for line the listing of the 16F87x it succeeds, but for its name.
TEST_F(Tables, F87xAListingsNameRegistersFromThe87xList) {
  std::vector<std::uint32_t> frames = SmallChip();
  for (const int word : {0x009F, 0x0865, 0x1B0C, 0x0183}) frames.push_back(Frame(word));  // ADCON0, REG65 ...
  for (const char* name : {"16F873A", "16F874A", "16F876A", "16F877A"}) {
    SCOPED_TRACE(name);
    const qd::pic::Device& successor = *qd::pic::FindDevice(name);
    const qdmain::ListingDevice device = qdmain::ListingDeviceOf(successor);
    const qdmain::ListingDevice plain = qdmain::ListingDeviceOf(*qd::pic::FindDevice(successor.SuccessorOf));
    for (const Dialect dialect : {kT, kM}) {
      auto lines = qdmain::DisassembleFrames(tables(), dialect, device, frames, "01-02-2003", "04:05:06");
      const auto expected = qdmain::DisassembleFrames(tables(), dialect, plain, frames, "01-02-2003", "04:05:06");
      ASSERT_EQ(lines.size(), expected.size());
      // Must hold before the replacement below, where a name not found would make replace throw.
      ASSERT_NE(lines[0].find("PIC" + std::string(name) + " "), std::string::npos);
      lines[0].replace(lines[0].find(name), std::strlen(name), successor.SuccessorOf);
      if (dialect == kM) {
        EXPECT_EQ(lines[2], "       LIST P=" + std::string(name) + ",R=DEC");
        // The LIST line names the chip as well. It has been checked just above, so the expected
        // one is put in its place and the rest can be compared as a whole.
        lines[2] = expected[2];
      }
      EXPECT_EQ(lines, expected);
      // Equal listings could both lack the register names; this shows that 009Fh was given its
      // name from the list.
      EXPECT_NE(std::find(lines.begin(), lines.end(), "          MOVWF  ADCON0  "), lines.end());
    }
  }
}

// The option on the simulated chip, from the menu key on.
struct ChipRun : chip_test::ChipRun {
  void StartOn(const std::string& keys, const std::string& chip = "16F84", int readback = 1) {
    StartOnChip(keys, chip, "", readback);
    // Option 7 writes its listing to this folder, option 6 to C\PIC.
    std::filesystem::create_directories(root.path() / "C" / "ASMCNV");
  }
  qdmain::AfterSelection Press(const std::string& key) {
    qdmain::AfterSelection after = qdmain::AfterSelection::kPrompt;
    // The key here is the menu's; the keys given to StartOn answer the questions that follow. If
    // those run out, Returns is false and the test fails at this point.
    EXPECT_TRUE(Returns(
        [&] { after = qdmain::DispatchSelection(state, *services, key, qd::ParseNumber(key)); }));
    return after;
  }
  std::vector<std::string> Listing(const std::string& folder) const {
    std::ifstream in(root.path() / "C" / folder / "DECODE.ASM", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // The file is read in binary, so the CR of each line end is taken off here. A file that
      // isn't there gives an empty list, which the callers' size checks catch.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
};

TEST(DisassembleChip, TasmScreenAndListingOfAProgrammedChip) {
  ChipRun run;
  // 2 chooses the 16F84 and Y answers the question after it; a blank is queued behind them.
  run.StartOn("2Y ");
  const std::vector<int> words = {0x2805, 0, 0, 0, 0x2805, 0x1683, 0x2800};
  std::copy(words.begin(), words.end(), run.chip().program.begin());

  EXPECT_EQ(run.Press("6"), qdmain::AfterSelection::kMenu);
  chip_test::ExpectScreen(run.screen(), "disassemble_tasm_16F84");

  const auto lines = run.Listing("PIC");
  // In order: 3 opening lines, 64 registers, the label for location 0, 4 lines down to .ORG 4,
  // location 4, .ORG 5, a blank line with location 5, location 6, the 1017 erased words at 7 to
  // 1023, and .END.
  ASSERT_EQ(lines.size(), 3u + 64 + 1 + 4 + 1 + 1 + 2 + 1 + 1017 + 1);
  // Cut at 38 characters, before the date and time of the run.
  EXPECT_EQ(lines[0].substr(0, 38), "; DISASSEMBLY FROM PIC16F84 TO TASM ON");
  EXPECT_EQ(lines[67],
            "JMP0000:  .EQU $00");  // the target of location 6, which the listing leaves out
  EXPECT_EQ(lines[71], "          .ORG 4");
  EXPECT_EQ(lines[72], "          GOTO   JMP0005");
  EXPECT_EQ(lines[73], "          .ORG 5");
  EXPECT_EQ(lines[74], "");
  EXPECT_EQ(lines[75], "JMP0005:  BSF    STATUS,5");
  EXPECT_EQ(lines[76], "          GOTO   JMP0000");
  EXPECT_EQ(lines[77], "          ADDLW  255        ; %11111111 $FF \"\xFF\"");
  EXPECT_EQ(lines[lines.size() - 2], lines[77]);  // every erased word to the last location
  EXPECT_EQ(lines.back(), "          .END");

  // STORE1 stays, one line per location from 0, the operand backslash kept.
  const auto store = run.root.Lines("STORE1");
  // Unlike the listing, STORE1 has locations 0 to 3 too, so an index into it is the location
  // itself.
  ASSERT_EQ(store.size(), 1024u);
  EXPECT_EQ(store[5], "BSF    STATUS\\5");
  // The listing is the default of this option and of the converter after it.
  EXPECT_EQ(run.state.DefaultFiles[6], "C:\\PIC\\DECODE.ASM");
  EXPECT_EQ(run.state.DefaultFiles[8], "C:\\PIC\\DECODE.ASM");
  // DefaultFiles is indexed from 1 and the lines read back from 0, so entry 6 is line index 5 and
  // entry 8 is index 7.
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[5], "C:\\PIC\\DECODE.ASM");
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[7], "C:\\PIC\\DECODE.ASM");
  EXPECT_EQ(run.state.ActiveEditIndex, 6);
  EXPECT_FALSE(run.board->Chip()->InProgrammingMode());
  EXPECT_TRUE(run.board->Violations().empty());
}

// A listing edited since the last read-back is kept before the new one replaces it.
TEST(DisassembleChip, AnEarlierListingThatDiffersIsKept) {
  ChipRun run;
  run.StartOn("2Y ");
  // Any text that differs from the new listing will do; it has to turn up unchanged under the name
  // DECODE.~AS.
  run.root.Write("DECODE.ASM", {"; my notes"});
  EXPECT_EQ(run.Press("6"), qdmain::AfterSelection::kMenu);
  EXPECT_EQ(run.root.Lines("DECODE.~AS"), std::vector<std::string>{"; my notes"});
  const std::string kept = "OLD C:\\PIC\\DECODE.ASM KEPT AS DECODE.~AS";
  EXPECT_EQ(spine_test::TextAt(run.screen(), 17, 21, kept.size()), kept);
  EXPECT_TRUE(spine_test::InColour(run.screen(), 17, 21, kept.size(), 10));
}

TEST(DisassembleChip, MpasmListingOfAnErased16F877HoldsEveryLocation) {
  ChipRun run;
  run.StartOn("6\r ", "16F877");
  EXPECT_EQ(run.Press("7"), qdmain::AfterSelection::kMenu);
  chip_test::ExpectScreen(run.screen(), "disassemble_mpasm_16F877");

  const auto lines = run.Listing("ASMCNV");
  // 4 opening lines, 112 registers and 3 more come before ORG 0 at index 119. There are no label
  // lines, as an erased chip has no jumps, and MPASM leaves no location out, so all 8192 follow,
  // then END.
  ASSERT_EQ(lines.size(), 4u + 112 + 3 + 1 + 8192 + 1);
  EXPECT_EQ(lines[119], "          ORG 0");
  for (std::size_t i = 120; i < 120 + 8192; ++i) {
    ASSERT_EQ(lines[i], "          ADDLW  255        ; %11111111 $FF \"\xFF\"") << i;
  }
  EXPECT_EQ(lines.back(), "          END");
  EXPECT_EQ(run.state.DefaultFiles[7], "C:\\ASMCNV\\DECODE.ASM");
  EXPECT_EQ(run.state.DefaultFiles[9], "C:\\ASMCNV\\DECODE.ASM");
}

// Leaving at the device choice or answering no touches neither the chip nor
// the files the run would write.
TEST(DisassembleChip, LeavesBeforeTheChipUnlessTheAnswerIsYesOrEnter) {
  // M and Q leave at the device choice. In the other two Enter takes the device, and N or x
  // refuses at the question; x shows that a key other than N refuses too.
  for (const std::string keys : {"M", "Q", "\rN", "\rx"}) {
    ChipRun run;
    run.StartOn(keys);
    EXPECT_EQ(run.Press("6"), qdmain::AfterSelection::kMenu) << keys;
    // A finished run returns kMenu as well, so it is the missing files that show nothing was read.
    EXPECT_FALSE(std::filesystem::exists(run.root.Pic("STORE1"))) << keys;
    EXPECT_FALSE(std::filesystem::exists(run.root.Pic("DECODE.ASM"))) << keys;
    EXPECT_FALSE(run.board->Chip()->InProgrammingMode());
  }
}

TEST(DisassembleChip, WithoutReadbackTheKeysOnlyRedrawThePrompt) {
  for (const std::string key : {"6", "7"}) {
    ChipRun run;
    run.StartOn("", "16F84", 0);
    // No keys are queued, so an option that asked for one would fail inside Press. That check
    // matters because Press starts from kPrompt, the very value expected here.
    EXPECT_EQ(run.Press(key), qdmain::AfterSelection::kPrompt);
    EXPECT_EQ(run.Text(2, 1, 80), std::string(80, ' ')) << key;  // nothing drawn
    EXPECT_FALSE(std::filesystem::exists(run.root.Pic("STORE1")));
  }
}

}  // namespace
