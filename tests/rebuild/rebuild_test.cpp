// A chip read back as source assembles again into the chip's own words.
//
// Each program is assembled by our assembler, sent to the simulated chip by
// option 2's programming, and read back by options 6 and 7. The TASM listing,
// assembled by our assembler again, gives every word from location 4 (the
// .OBJ starts there); the MPASM listing, assembled by gpasm, every word from
// location 0. An erased word (3FFF) reads as ADDLW 255 and so comes back as
// 3EFF, the same instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/sim/board.h"
#include "main/disassemble/disassemble.h"
#include "main/program/program.h"
#include "setup/samples.h"
#include "tests/assembler/helpers.h"
#include "tests/main/chip_fixture.h"
#include "tests/support/gpasm.h"

namespace {

using files_test::Returns;

constexpr std::uint16_t kErased = qdtest::kErasedWord;
constexpr std::uint16_t kAddlw255 = 0x3EFF;

struct Chip {
  const char* name;
  char device_key;  // its line on the device selection
  int words;
  bool is87x;
};
constexpr Chip k16F84{"16F84", '2', 1024, false};
constexpr Chip k16F877{"16F877", '6', 8192, true};

std::string Dos(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Our assembler over a source in memory: its .OBJ, which must come without errors.
std::string AssembleTasm(const std::string& source) {
  qdtest::Assembly assembly;
  qdtest::Assemble(assembly, source);
  EXPECT_EQ(assembly.state.ErrorCount, 0) << [&] {
    std::string errors;
    for (const auto& line : assembly.memory.err) errors += line + "\n";
    return errors;
  }();
  return assembly.memory.obj;
}

// .OBJ words, high byte first, without the closing CR LF.
std::vector<std::uint16_t> ObjWords(const std::string& obj) {
  std::vector<std::uint16_t> words;
  const std::size_t end = obj.size() >= 2 ? obj.size() - 2 : 0;
  for (std::size_t i = 0; i + 1 < end; i += 2) {
    words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(obj[i]) << 8 |
                                               static_cast<unsigned char>(obj[i + 1])));
  }
  return words;
}

// The chip's words as a listing brings them back.
std::vector<std::uint16_t> AsRebuilt(std::vector<std::uint16_t> words) {
  for (auto& word : words) {
    if (word == kErased) word = kAddlw255;
  }
  return words;
}

// The first location at which two word lists differ, for a readable failure.
std::string FirstDifference(const std::vector<std::uint16_t>& expected,
                            const std::vector<std::uint16_t>& actual, int first_location) {
  if (expected.size() != actual.size()) {
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] != actual[i]) {
      char text[80];
      std::snprintf(text, sizeof text, "location %zu: chip %04X, rebuilt %04X",
                    i + static_cast<std::size_t>(first_location), expected[i], actual[i]);
      return text;
    }
  }
  return "";
}

// Programs the chip with the source's .OBJ (nothing for an empty source),
// reads it back with options 6 and 7 and assembles both listings again.
void ExpectRebuilds(const Chip& chip, const std::string& source) {
  chip_test::ChipRun run;
  const std::string device = std::string(1, chip.device_key) + "Y ";
  run.StartOnChip((source.empty() ? "" : "Y ") + device + device, chip.name);
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");

  if (!source.empty()) {
    const std::string obj = AssembleTasm(source);
    run.state.link.DeviceType = chip.device_key - '0';  // the chip chosen before, so no selection
    ASSERT_TRUE(Returns([&] {
      qdmain::ProgramImage(run.state, *run.services, obj, qdmain::StartWords, "C:\\PIC\\X.OBJ", "",
                           false);
    }));
    ASSERT_EQ(run.state.link.VerifyErrorCount, 0);
  }
  const std::vector<std::uint16_t> chip_words(run.chip().program.begin(), run.chip().program.end());
  ASSERT_EQ(chip_words.size(), static_cast<std::size_t>(chip.words));

  ASSERT_TRUE(
      Returns([&] { qdmain::DisassembleChip(run.state, *run.services, qdmain::Dialect::kTasm); }));
  const auto tasm = ObjWords(AssembleTasm(ReadFile(run.root.Pic("DECODE.ASM"))));
  const std::vector<std::uint16_t> from_four =
      AsRebuilt({chip_words.begin() + 4, chip_words.end()});
  EXPECT_EQ(tasm, from_four) << "TASM: " << FirstDifference(from_four, tasm, 4);

  ASSERT_TRUE(
      Returns([&] { qdmain::DisassembleChip(run.state, *run.services, qdmain::Dialect::kMpasm); }));
  const qdtest::GpasmResult gpasm =
      qdtest::RunGpasm(run.root.path() / "C" / "ASMCNV" / "DECODE.ASM", chip.words);
  EXPECT_TRUE(gpasm.ok) << gpasm.output;
  const std::vector<std::uint16_t>& mpasm = gpasm.words;
  EXPECT_EQ(mpasm, AsRebuilt(chip_words))
      << "MPASM: " << FirstDifference(AsRebuilt(chip_words), mpasm, 0);
}

// A program over the whole memory but its last 16 words (left erased): every
// one of the 35 instructions with operands over their whole range, and CALL
// and GOTO from everywhere to targets from 0 to the last address they reach,
// some by label and some by number. Our assembler takes up to 1000 labels and
// label references, and the TASM listing turns every jump into a reference.
std::string GeneratedProgram(const Chip& chip, unsigned seed) {
  std::mt19937 random(seed);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int last = chip.words - 16;
  const int reach = chip.is87x ? 2047 : 1023;  // the last address a CALL or GOTO names
  const int jumps = chip.is87x ? 900 : 200;
  const int last_label = std::min(reach, last - 1);

  // Where the jumps go by label; the labels are on those lines.
  std::vector<bool> labelled(static_cast<std::size_t>(last), false);
  for (int i = 0; i < 300; ++i)
    labelled[static_cast<std::size_t>(5 + below(last_label - 4))] = true;

  static const char* const kFileOps[] = {"ADDWF", "ANDWF",  "COMF",  "DECF", "DECFSZ",
                                         "INCF",  "INCFSZ", "IORWF", "MOVF", "RLF",
                                         "RRF",   "SUBWF",  "SWAPF", "XORWF"};
  static const char* const kBitOps[] = {"BCF", "BSF", "BTFSC", "BTFSS"};
  static const char* const kLiteralOps[] = {"ADDLW", "ANDLW", "IORLW", "MOVLW",
                                            "RETLW", "SUBLW", "XORLW"};
  static const char* const kBareOps[] = {"CLRW", "CLRWDT", "NOP", "RETFIE", "RETURN", "SLEEP"};

  std::vector<std::string> lines = {"W       .EQU 0", "F       .EQU 1", "STATUS  .EQU 3",
                                    "        .ORG 4", "        GOTO 5", "        .ORG 5"};
  // Each instruction appears once in the first 35 lines; the rest is drawn,
  // with jumps kept to about `jumps` in all.
  for (int location = 5; location < last; ++location) {
    const bool first_round = location - 5 < 35;
    const int kind = first_round ? location - 5 : below(33);
    std::string label = labelled[static_cast<std::size_t>(location)]
                            ? "L" + std::to_string(location)
                            : std::string();
    std::string code;
    if (location - 5 >= 35 && location - 5 < 35 + 3) {
      // Targets the TASM listing leaves out, and the first location it holds.
      static const char* const kEdges[] = {"GOTO 0", "CALL 3", "GOTO 4"};
      code = kEdges[location - 5 - 35];
    } else if (kind >= 33 || (!first_round && below(last) < jumps)) {
      const char* op = below(2) == 0 ? "GOTO" : "CALL";
      int target = below(reach + 1);
      if (below(3) == 0) {
        // By label: the nearest labelled location at or after the target.
        target = std::max(target, 5);
        while (target < last_label && !labelled[static_cast<std::size_t>(target)]) ++target;
        code = std::string(op) + " " +
               (labelled[static_cast<std::size_t>(target)] ? "L" + std::to_string(target)
                                                           : std::to_string(target));
      } else {
        code = std::string(op) + " " + (below(2) == 0 ? std::to_string(target) : "$" + [&] {
                 char hex[8];
                 std::snprintf(hex, sizeof hex, "%X", target);
                 return std::string(hex);
               }());
      }
    } else if (kind < 14) {
      code = std::string(kFileOps[kind]) + " " + std::to_string(below(128)) + "," +
             (below(2) == 0 ? "W" : "F");
    } else if (kind < 18) {
      code = std::string(kBitOps[kind - 14]) + " " + std::to_string(below(128)) + "," +
             std::to_string(below(8));
    } else if (kind < 25) {
      code = std::string(kLiteralOps[kind - 18]) + " " + std::to_string(below(256));
    } else if (kind < 31) {
      code = kBareOps[kind - 25];
    } else if (kind == 31) {
      code = "MOVWF " + std::to_string(below(128));
    } else {
      code = "CLRF " + std::to_string(below(128));
    }
    lines.push_back(label + std::string(8 - std::min<std::size_t>(label.size(), 7), ' ') + code);
  }
  lines.emplace_back("        .END");
  return Dos(lines);
}

std::string Sample(const std::vector<std::string>& lines) {
  return Dos(lines);
}

struct SampleCase {
  const char* name;
  std::vector<std::string> (*lines)();
};

class SampleRebuild : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampleRebuild, OnA16F84AndA16F877) {
  const std::string source = Sample(GetParam().lines());
  ExpectRebuilds(k16F84, source);
  ExpectRebuilds(k16F877, source);
}

INSTANTIATE_TEST_SUITE_P(SetupSamples, SampleRebuild,
                         ::testing::Values(SampleCase{"QDTEST1", qdsetup::Test1Lines},
                                           SampleCase{"QDTEST2", qdsetup::Test2Lines},
                                           SampleCase{"QDTEST3", qdsetup::Test3Lines},
                                           SampleCase{"QDTEST4", qdsetup::Test4Lines}),
                         [](const ::testing::TestParamInfo<SampleCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(Rebuild, GeneratedProgramFillingA16F84) {
  ExpectRebuilds(k16F84, GeneratedProgram(k16F84, 84));
}

TEST(Rebuild, GeneratedProgramFillingA16F877) {
  ExpectRebuilds(k16F877, GeneratedProgram(k16F877, 877));
}

TEST(Rebuild, ErasedChips) {
  ExpectRebuilds(k16F84, "");
  ExpectRebuilds(k16F877, "");
}

}  // namespace
