// The same program on both sides: a source converted to the other dialect
// assembles, with gpasm or with our assembler, to the words the original does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/memory_files.h"
#include "common/dos/errors.h"
#include "main/convert/convert.h"
#include "setup/samples.h"

namespace {

namespace fs = std::filesystem;
using Words = std::map<int, int>;  // location -> word

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// Our assembler's words, from location 4, as its .OBJ holds them.
Words AssembleTasm(const std::string& source) {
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
  Words words;
  for (std::size_t i = 0; i + 1 < obj.size(); i += 2) {
    words[4 + static_cast<int>(i / 2)] = static_cast<unsigned char>(obj[i]) << 8 |
                                         static_cast<unsigned char>(obj[i + 1]);
  }
  return words;
}

class Gpasm : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quarden-gpasm-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // gpasm's words for an MPASM source; fails the test when gpasm reports an error.
  Words AssembleMpasm(const std::string& source, const std::string& device) {
    const fs::path asm_path = folder_ / "source.asm";
    const fs::path hex_path = folder_ / "source.hex";
    std::ofstream(asm_path, std::ios::binary) << source;
    const std::string command = "gpasm -q -p p" + device + " -o '" + hex_path.string() + "' '" +
                                asm_path.string() + "' > '" + (folder_ / "gpasm.out").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream report(folder_ / "gpasm.out");
    std::stringstream messages;
    messages << report.rdbuf();
    EXPECT_EQ(status, 0) << "gpasm (gputils) failed:\n" << messages.str() << "\n" << source;
    Words words;
    std::ifstream hex(hex_path);
    for (std::string line; std::getline(hex, line);) {
      if (line.size() < 11 || line[0] != ':') continue;
      const int count = std::stoi(line.substr(1, 2), nullptr, 16);
      const int address = std::stoi(line.substr(3, 4), nullptr, 16);
      if (std::stoi(line.substr(7, 2), nullptr, 16) != 0) continue;
      for (int i = 0; i + 1 < count; i += 2) {
        const int low = std::stoi(line.substr(9 + 2 * i, 2), nullptr, 16);
        const int high = std::stoi(line.substr(11 + 2 * i, 2), nullptr, 16);
        words[(address + i) / 2] = high << 8 | low;
      }
    }
    return words;
  }

 private:
  fs::path folder_;
};

struct Sample {
  const char* name;
  std::vector<std::string> (*lines)();
  const char* device;
};

const Sample kSamples[] = {
    {"QDTEST1", qdsetup::Test1Lines, "16F84"},
    {"QDTEST2", qdsetup::Test2Lines, "16F84"},
    {"QDTEST3", qdsetup::Test3Lines, "16C84"},
    {"QDTEST4", qdsetup::Test4Lines, "16F877"},
};

TEST_F(Gpasm, EverySampleConvertedToMpasmGivesOurAssemblersWords) {
  for (const Sample& sample : kSamples) {
    SCOPED_TRACE(sample.name);
    const std::string tasm = Joined(sample.lines());
    Words expected = AssembleTasm(tasm);
    ASSERT_FALSE(expected.empty());
    // Locations 0-3 hold what programming the .OBJ sends first: GOTO 5, NOP, NOP, NOP.
    expected[0] = 0x2805;
    expected[1] = expected[2] = expected[3] = 0;

    const qdmain::TasmToMpasm conversion = qdmain::ConvertTasmText(tasm);
    EXPECT_TRUE(conversion.LowLocationsAdded);
    std::vector<std::string> mpasm = qdmain::MpasmHeaderLines(
        sample.device, "C:\\PIC\\" + std::string(sample.name) + ".ASM",
        "C:\\ASMCNV\\" + std::string(sample.name) + ".ASM", "12-23-2026", "10:11:12");
    mpasm.insert(mpasm.end(), conversion.Lines.begin(), conversion.Lines.end());
    EXPECT_EQ(AssembleMpasm(Joined(mpasm), sample.device), expected);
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

TEST_F(Gpasm, MpasmConvertedToTasmGivesGpasmsWords) {
  for (const char* program : {kHexRadixProgram, kDecimalRadixProgram}) {
    const Words expected = AssembleMpasm(program, "16F84");
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected.count(0), 0U);  // the programs start at 4
    std::vector<std::string> tasm = qdmain::TasmHeaderLines(
        "C:\\ASMCNV\\P.ASM", "C:\\PIC\\P.ASM", "12-23-2026", "10:11:12");
    const std::vector<std::string> lines = qdmain::ConvertMpasmText(program).Lines;
    tasm.insert(tasm.end(), lines.begin(), lines.end());
    EXPECT_EQ(AssembleTasm(Joined(tasm)), expected) << Joined(tasm);
  }
}

}  // namespace
