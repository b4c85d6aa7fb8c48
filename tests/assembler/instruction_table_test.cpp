// The instruction table both ways: every instruction, with its operands at
// their limits, assembles to the word the table gives, gpasm makes the same
// word, and the word decodes back to the same instruction and operands.
#include <gtest/gtest.h>

#include <vector>

#include "common/pic/instructions.h"
#include "common/text/text.h"
#include "tests/assembler/helpers.h"
#include "tests/support/gpasm.h"
#include "tests/support/temp_drive_root.h"

namespace {

using qd::pic::Instruction;
using qd::pic::Operands;

struct Use {
  const Instruction* instruction;
  int first = 0;
  int second = 0;

  bool HasFirst() const { return instruction->Form != Operands::kNone; }
  bool HasSecond() const { return qd::pic::TakesSecondOperand(instruction->Form); }
  std::uint16_t Word() const {
    return static_cast<std::uint16_t>(instruction->Opcode | first |
                                      (second << qd::pic::kSecondOperandShift));
  }
  // The line in one dialect: "$7F" and "MOVWF" for ours, "0x7F" and "movwf" for gpasm's.
  std::string Line(bool ours) const {
    std::string line(ours ? std::string(instruction->Mnemonic) : qd::Lower(instruction->Mnemonic));
    if (HasFirst()) {
      line += ours ? " $" : " 0x";
      line += qd::HexDigits(static_cast<unsigned>(first), 3);
    }
    if (HasSecond()) {
      line += ',';
      line += std::to_string(second);
    }
    return line;
  }
};

// Each instruction with every operand at 0, then at its largest.
std::vector<Use> UsesAtTheLimits() {
  std::vector<Use> uses;
  for (const Instruction& instruction : qd::pic::kInstructions) {
    uses.push_back({&instruction});
    if (instruction.Form == Operands::kNone) continue;
    uses.push_back({&instruction, qd::pic::FirstOperandMask(instruction.Form),
                    qd::pic::SecondOperandMask(instruction.Form)});
  }
  return uses;
}

TEST(InstructionTable, EveryInstructionAssemblesAndDecodesBack) {
  const std::vector<Use> uses = UsesAtTheLimits();
  ASSERT_EQ(uses.size(), 35u + 29u);  // six instructions take no operand
  for (const Use& use : uses) {
    const std::string line = use.Line(true);
    qdtest::Assembly a;
    qdtest::Assemble(a, qdtest::WithEquates(line));
    EXPECT_EQ(a.state.ErrorCount, 0) << line;
    EXPECT_EQ(a.Word(7), use.Word()) << line;

    const Instruction* decoded = qd::pic::DecodeInstruction(use.Word());
    ASSERT_NE(decoded, nullptr) << line;
    EXPECT_EQ(decoded->Mnemonic, use.instruction->Mnemonic) << line;
    EXPECT_EQ(use.Word() & qd::pic::FirstOperandMask(decoded->Form), use.first) << line;
    EXPECT_EQ((use.Word() >> qd::pic::kSecondOperandShift) & qd::pic::SecondOperandMask(decoded->Form),
              use.second)
        << line;
  }
}

TEST(InstructionTable, GpasmMakesTheSameWords) {
  const std::vector<Use> uses = UsesAtTheLimits();
  std::string source = "        processor 16f877\r\n        org 0\r\n";
  for (const Use& use : uses) source += "        " + use.Line(false) + "\r\n";
  source += "        end\r\n";
  qdtest::TempDriveRoot folder;
  folder.Write("table.asm", source);
  const qdtest::GpasmResult gpasm =
      qdtest::RunGpasm(folder.HostPath("table.asm"), static_cast<int>(uses.size()));
  ASSERT_TRUE(gpasm.ok) << gpasm.output;
  for (std::size_t i = 0; i < uses.size(); ++i) {
    EXPECT_EQ(gpasm.words[i], uses[i].Word()) << uses[i].Line(false);
  }
}

TEST(InstructionTable, NoWordIsTwoInstructions) {
  for (unsigned word = 0; word < 0x4000; ++word) {
    int matches = 0;
    for (const Instruction& instruction : qd::pic::kInstructions) {
      if ((word & instruction.Mask) == (instruction.Opcode & instruction.Mask)) ++matches;
    }
    ASSERT_LE(matches, 1) << std::hex << word;
  }
}

}  // namespace
