// The same program on both sides: a source converted to the other dialect
// assembles, with gpasm or with our assembler, to the words the original does.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/memory_files.h"
#include "common/dos/errors.h"
#include "main/convert/convert.h"
#include "setup/samples.h"
#include "tests/support/gpasm.h"
#include "tests/support/temp_drive_root.h"

namespace {

using Words = std::vector<std::uint16_t>;  // locations 0 to the chip's size - 1

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Our assembler's words, from location 4 as its .OBJ holds them; the rest erased.
Words AssembleTasm(const std::string& source, int size) {
  qdprog::AssemblerState state;
  qdprog::MemoryAssembly memory;
  qd::RuntimeErrors errors;
  memory.source = source;
  state.SourcePath = "C:\\PIC\\T.ASM";
  qdprog::LoadInstructionTable(state);
  auto files = qdprog::MemoryFiles(memory);
  const auto end = qdprog::AssembleSource(state, files, errors, [](int) {});
  EXPECT_EQ(end, qdprog::AssemblyEnd::kAssembled);
  EXPECT_EQ(state.ErrorCount, 0) << ::testing::PrintToString(memory.err) << "\n" << source;
  // The .OBJ ends with CR LF, which programming leaves out.
  std::string obj = memory.obj;
  EXPECT_TRUE(obj.size() >= 2 && obj.compare(obj.size() - 2, 2, "\r\n") == 0);
  obj.resize(obj.size() >= 2 ? obj.size() - 2 : 0);
  Words words(static_cast<std::size_t>(size), qdtest::kErasedWord);
  for (std::size_t i = 0; i + 1 < obj.size(); i += 2) {
    words.at(4 + i / 2) = static_cast<std::uint16_t>(static_cast<unsigned char>(obj[i]) << 8 |
                                                     static_cast<unsigned char>(obj[i + 1]));
  }
  return words;
}

// gpasm's words for an MPASM source, for the processor given.
Words AssembleMpasm(const std::string& source, const std::string& device, int size) {
  const qdtest::TempDriveRoot folder;
  const std::filesystem::path path = folder.Path() / "source.asm";
  std::ofstream(path, std::ios::binary) << source;
  const qdtest::GpasmResult gpasm = qdtest::RunGpasm(path, size, device);
  EXPECT_TRUE(gpasm.ok) << gpasm.output << "\n" << source;
  return gpasm.words;
}

struct Sample {
  const char* name;
  std::vector<std::string> (*lines)();
  const char* device;
  int words;
};

const Sample kSamples[] = {
    {"QDTEST1", qdsetup::Test1Lines, "16F84", 1024},
    {"QDTEST2", qdsetup::Test2Lines, "16F84", 1024},
    {"QDTEST3", qdsetup::Test3Lines, "16C84", 1024},
    {"QDTEST4", qdsetup::Test4Lines, "16F877", 8192},
};

TEST(SameProgram, EverySampleConvertedToMpasmGivesOurAssemblersWords) {
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const std::string tasm = Joined(sample.lines());
    Words expected = AssembleTasm(tasm, sample.words);
    // Locations 0-3 hold what programming the .OBJ sends first: GOTO 5, NOP, NOP, NOP.
    expected[0] = 0x2805;
    expected[1] = expected[2] = expected[3] = 0;

    const qdmain::TasmToMpasm conversion = qdmain::ConvertTasmText(tasm);
    EXPECT_TRUE(conversion.LowLocationsAdded);
    std::vector<std::string> mpasm = qdmain::MpasmHeaderLines(
        sample.device, "C:\\PIC\\" + std::string(sample.name) + ".ASM",
        "C:\\ASMCNV\\" + std::string(sample.name) + ".ASM", "12-23-2026", "10:11:12");
    mpasm.insert(mpasm.end(), conversion.Lines.begin(), conversion.Lines.end());
    EXPECT_EQ(AssembleMpasm(Joined(mpasm), sample.device, sample.words), expected);
  }
}

// MPASM programs that start as our assembler's programs do, in either radix:
// the registers from a CBLOCK block, every number notation, every expansion.
constexpr char kHexRadixProgram[] = R"(	LIST	P=16F84
STATUS	EQU	H'03'
PORTB	EQU	0x06
W	EQU	0
F	EQU	1
C	EQU	0
DC	EQU	1
Z	EQU	2
LIMIT	SET	D'100'
	CBLOCK	0x0C	; the counters
	COUNT1
	COUNT2,COUNT3
	ENDC
	ORG	4
	goto	5
	ORG	5
START	movlw	H'FF'
	movlw	0x1F
	movlw	0FE
	movlw	B'00001111'
	movlw	D'10'
	movlw	.20
	movlw	20		; the radix makes this 32
	movlw	'a'
	movlw	LIMIT
	addlw	7
	sublw	0x2
	andlw	B'11110000'
	iorlw	H'0F'
	xorlw	.255
	retlw	0
	movwf	COUNT1
	movwf	PORTB
	movfw	COUNT2
	tstf	COUNT3
	clrc
	clrdc
	clrz
	setc
	setdc
	setz
	skpc
	skpdc
	skpz
	subcf	COUNT1,F
	subdcf	COUNT1,W
	addcf	COUNT2,F
	adddcf	COUNT2, W
	bc	START
	bdc	START
	bnc	START
	bndc	START
	bz	LAST
	negf	COUNT3,W
	negf	COUNT2,F
	b	START
LAST	goto	LAST
	END
)";

constexpr char kDecimalRadixProgram[] = R"(	list	p=16f84, r=dec	; decimal from here
STATUS	equ	3
W	equ	0
F	equ	1
Z	equ	2
	cblock	0x20
	first,second
	endc
COUNT	equ	12
	org	4
	goto	5
	org	5
	movlw	20		; twenty
	movlw	0x20
	movlw	H'20'
	movlw	B'10000001'
	movlw	.99
	movlw	D'99'
	movlw	'Z'
	movwf	COUNT
	movfw	first
	skpz
	incf	second,F
	bz	5
	end
)";

// Forms of real programs: names longer than the label column (CBLOCK names,
// equates and labels), equates and a block after the first ORG, a label that
// ends in LW, an operand that begins with LIST, quoted ';' and ','.
constexpr char kRealFormsProgram[] = R"(	list	p=16f84
STATUS	equ	H'03'
W	equ	0
F	equ	1
	org	4
	goto	5
	org	5
R_CONTA	equ	0x0E
NINECHARS	equ	0x10
TENCHARSXX	equ	0x11
FIFTEEN_CHARS_X	equ	0x12
	cblock	0x0C
	VueltasHorario		; fourteen characters
	ENDCOUNT
	endc
#define	SETCARRY	bsf	STATUS,0
VeryLongLabelName
	movwf	R_CONTA
	movwf	VueltasHorario
	movwf	ENDCOUNT
	movwf	NINECHARS
	movwf	TENCHARSXX
	movwf	FIFTEEN_CHARS_X
	SETCARRY
SETLW	movlw	0x10
	call	LISTOUT
	movlw	';'		; a semicolon
	movlw	','
ABCDEFGHI	goto	VeryLongLabelName
ABCDEFGHIJ	goto	ABCDEFGHI
LISTOUT	retlw	0
	end
)";

TEST(SameProgram, MpasmConvertedToTasmGivesGpasmsWords) {
  for (const char* program : {kHexRadixProgram, kDecimalRadixProgram, kRealFormsProgram}) {
    const Words expected = AssembleMpasm(program, "16f84", 1024);
    ASSERT_EQ(expected.size(), 1024U);
    ASSERT_EQ(expected[0], qdtest::kErasedWord);  // the programs start at 4
    ASSERT_NE(expected[5], qdtest::kErasedWord);
    std::vector<std::string> tasm =
        qdmain::TasmHeaderLines("C:\\ASMCNV\\P.ASM", "C:\\PIC\\P.ASM", "12-23-2026", "10:11:12");
    const std::vector<std::string> lines = qdmain::ConvertMpasmText(program).Lines;
    tasm.insert(tasm.end(), lines.begin(), lines.end());
    EXPECT_EQ(AssembleTasm(Joined(tasm), 1024), expected) << Joined(tasm);
  }
}

// TASM sources whose location 4 is the GOTO 5 our assembler puts on the line
// after ".ORG 4" when that line holds no instruction, and with quoted ';' and
// ',': gpasm makes our words of what option 8 writes.
TEST(SameProgram, TasmConvertedToMpasmGivesOurAssemblersWords) {
  const std::string body =
      "W: .EQU 0\r\nF: .EQU 1\r\nR: .EQU $0C\r\n        .ORG 4\r\n%s        .ORG 5\r\n"
      "START:  MOVLW ';' ; semicolon\r\n        MOVLW ','\r\n        XORLW ':'\r\n"
      "        MOVWF R\r\n        DECFSZ R,F\r\n        GOTO START\r\n        .END\r\n";
  for (const std::string location_four : {"", "\r\n", "; four\r\nHERE:\r\n"}) {
    std::string tasm = body;
    tasm.replace(tasm.find("%s"), 2, location_four);
    Words expected = AssembleTasm(tasm, 1024);
    EXPECT_EQ(expected[4], 0x2805);
    expected[0] = 0x2805;
    expected[1] = expected[2] = expected[3] = 0;
    std::vector<std::string> mpasm = qdmain::MpasmHeaderLines("16F84", "C:\\PIC\\T.ASM",
                                                              "C:\\ASMCNV\\T.ASM", "12-23-2026",
                                                              "10:11:12");
    const std::vector<std::string> lines = qdmain::ConvertTasmText(tasm).Lines;
    mpasm.insert(mpasm.end(), lines.begin(), lines.end());
    EXPECT_EQ(AssembleMpasm(Joined(mpasm), "16F84", 1024), expected) << Joined(mpasm);
  }
}

}  // namespace
