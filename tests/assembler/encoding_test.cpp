// One program line to one 14-bit word, and the encoder's error lines.
#include <gtest/gtest.h>

#include "tests/assembler/helpers.h"

namespace {

using qdtest::Assemble;
using qdtest::Assembly;
using qdtest::WithEquates;

struct EncodingCase {
  const char* line;
  uint16_t word;
};

TEST(Encoding, WordsOfTheInstructionSet) {
  const EncodingCase cases[] = {
      {"BSF STATUS,5", 0x1683},     {"BCF STATUS, 5", 0x1283},   {"MOVLW $FF", 0x30FF},
      {"MOVLW %00001111", 0x300F},  {"MOVLW 'A'", 0x3041},       {"MOVWF PORTB", 0x0086},
      {"DECFSZ COUNT,F", 0x0B8C},   {"MOVF COUNT,W", 0x080C},    {"CLRW", 0x0103},
      {"retlw 0", 0x3400},          {"GOTO 5", 0x2805},          {"movlw 5", 0x3005},
      {"MOVLW 300", 0x312C},        {"MOVLW ':'", 0x303A},       {"MOVLW ' '", 0x3020},
      {"BSF STATUS,0", 0x1403},     {"NOP", 0x0000},             {"CLRWDT", 0x0064},
      {"SLEEP", 0x0063},            {"RETFIE", 0x0009},          {"RETURN", 0x0008},
      {"CALL $7FF", 0x27FF},        {"ADDLW 1", 0x3E01},         {"SUBLW 1", 0x3C01},
      {"XORWF COUNT,F", 0x068C},    {"SWAPF COUNT,W", 0x0E0C},   {"BTFSS STATUS,2", 0x1D03},
      {"INCFSZ COUNT,1", 0x0F8C},   {"IORLW $80", 0x3880},       {"CLRF PORTB", 0x0186},
  };
  for (const auto& c : cases) {
    Assembly a;
    Assemble(a, WithEquates(c.line));
    EXPECT_EQ(a.Word(7), c.word) << c.line;
    EXPECT_EQ(a.Line(7).address, 4) << c.line;
    EXPECT_EQ(a.state.ErrorCount, 0) << c.line;
  }
}

// A register, an address, a bit number or a destination takes only its field's
// bits, so the opcode stays what was written; an 8-bit literal is combined whole.
TEST(Encoding, OperandsStayInTheirFields) {
  const EncodingCase cases[] = {
      {"GOTO $900", 0x2900},      {"CALL $FFF", 0x27FF},       {"MOVF $86,W", 0x0806},
      {"MOVWF -1", 0x00FF},       {"BSF STATUS,8", 0x1403},    {"BTFSC STATUS,9", 0x1883},
      {"MOVF COUNT,2", 0x080C},   {"MOVLW 300", 0x312C},
  };
  for (const auto& c : cases) {
    Assembly a;
    Assemble(a, WithEquates(c.line));
    EXPECT_EQ(a.Word(7), c.word) << c.line;
  }
  // A label above 7FFh: the jump and the call keep their opcodes.
  Assembly far;
  Assemble(far, qdtest::Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        CALL FAR",
                             "        GOTO FAR", "        .ORG $900", "FAR:    NOP"}));
  EXPECT_EQ(far.Word(4), 0x2100);
  EXPECT_EQ(far.Word(5), 0x2900);
  EXPECT_EQ(far.state.ErrorCount, 0);
}

struct ErrorCase {
  const char* line;
  uint16_t word;
  const char* error;  // the error file's line
  bool shown;         // the "ERRORS =" line rewritten
};

TEST(Encoding, LineErrorsNameTheOperandInTenColumns) {
  const ErrorCase cases[] = {
      {"INCF COUNT", 0x0A0C, "COUNT     destination (W/F or bit) missing at line 7 ", false},
      {"INCF $0C", 0x0A0C, "INCF      destination (W/F or bit) missing at line 7 ", false},
      {"BCF STATUS,RP0", 0x1003, "RP0       equate unknown at line 7 ", true},
      {"BSF STATUS,00", 0x1403, "00        equate unknown at line 7 ", true},
      {".DB 5", 0x0005, ".DB       command unfound at line 7 ", true},
      {"MOVF COUNT ,W", 0x080C, "COUNT     destination (W/F or bit) missing at line 7 ", false},
      {"VERYLONGNAME 1", 0x0001, "VERYLONGNAcommand unfound at line 7 ", true},
  };
  for (const auto& c : cases) {
    Assembly a;
    Assemble(a, WithEquates(c.line));
    EXPECT_EQ(a.Word(7), c.word) << c.line;
    ASSERT_EQ(a.memory.err.size(), 1u) << c.line;
    EXPECT_EQ(a.memory.err[0], c.error);
    EXPECT_EQ(a.state.ErrorCount, 1) << c.line;
    EXPECT_EQ(a.memory.shown_error_counts.size(), c.shown ? 1u : 0u) << c.line;
  }
}

// An operand is read whole in its notation, or it is an error that names the
// field and the line; the word is what the notation reads of it either way.
TEST(Encoding, OperandsReadWholeOrReported) {
  const struct {
    const char* line;
    uint16_t word;
    const char* field;  // the field reported, or nullptr when it is read whole
  } cases[] = {
      // Read whole.
      {"GOTO $1F", 0x281F, nullptr},       {"MOVLW %101", 0x3005, nullptr},
      {"MOVLW %1010%", 0x300A, nullptr},   {"MOVLW %102", 0x3006, nullptr},
      {"MOVLW 'A'", 0x3041, nullptr},      {"MOVLW ':'", 0x303A, nullptr},
      {"MOVLW ' '", 0x3020, nullptr},      {"MOVLW '''", 0x3027, nullptr},
      {"MOVLW ';'", 0x303B, nullptr},      {"MOVLW ','", 0x302C, nullptr},
      {"MOVLW +5", 0x3005, nullptr},       {"MOVLW 2.5", 0x3002, nullptr},
      {"MOVLW 1E1", 0x300A, nullptr},      {"MOVLW &H20", 0x3020, nullptr},
      {"BSF STATUS,$5", 0x1683, nullptr},  {"MOVWF -1", 0x00FF, nullptr},
      // What the notation leaves over, or a notation with no digit.
      {"GOTO $-1", 0x2800, "$-1"},         {"GOTO $", 0x2800, "$"},
      {"MOVLW (5-2)", 0x3000, "(5-2)"},    {"XORLW $1^2", 0x3A01, "$1^2"},
      {"ADDLW 'A'-$0A", 0x3E41, "'A'-$0A"}, {"MOVLW 20H", 0x3014, "20H"},
      {"MOVLW %", 0x3000, "%"},            {"MOVLW %%", 0x3000, "%%"},
      {"MOVLW %1A", 0x3002, "%1A"},        {"MOVLW 'AB'", 0x3041, "'AB'"},
      {"MOVLW '", 0x3000, "'"},            {"MOVLW 1E", 0x3001, "1E"},
      {"MOVLW -", 0x3000, "-"},            {"MOVLW &H", 0x3000, "&H"},
      {"BSF STATUS,5X", 0x1683, "5X"},     {"BSF STATUS,$5G", 0x1683, "$5G"},
  };
  for (const auto& c : cases) {
    Assembly a;
    Assemble(a, WithEquates(c.line));
    EXPECT_EQ(a.Word(7), c.word) << c.line;
    if (c.field == nullptr) {
      EXPECT_EQ(a.state.ErrorCount, 0) << c.line << ::testing::PrintToString(a.memory.err);
      continue;
    }
    EXPECT_EQ(a.state.ErrorCount, 1) << c.line;
    EXPECT_EQ(a.memory.err, (std::vector<std::string>{
                                std::string("operand not understood: ") + c.field + " at line 7 "}))
        << c.line;
    EXPECT_EQ(a.memory.shown_error_counts, std::vector<int>{1}) << c.line;
    EXPECT_TRUE(a.memory.obj.empty()) << c.line;
  }
}

TEST(Encoding, NamesThatAreNoEquateAreLabels) {
  // Equate names are compared exactly: "count" is no equate, so a label, and
  // none is defined; "LABEL+1" is a name too, since expressions are not evaluated.
  Assembly a;
  Assemble(a, qdtest::Dos({"COUNT .EQU 12", "        .ORG 4", "        MOVLW count",
                           "        MOVLW LABEL+1", "        .ORG 5"}));
  EXPECT_EQ(a.Word(3), 0x3000);
  EXPECT_EQ(a.Word(4), 0x3000);
  ASSERT_EQ(a.memory.err.size(), 2u);
  EXPECT_EQ(a.memory.err[0], "count     label/equate unknown at line 3 ");
  EXPECT_EQ(a.memory.err[1], "LABEL+1   label/equate unknown at line 4 ");
}

TEST(Encoding, DefinesStandForTheirStatement) {
  Assembly a;
  Assemble(a, qdtest::Dos({"#DEFINE PAGE1   BSF $03,5", "#DEFINE PAGE0   BCF $03,5 ;bank 0",
                           "        .ORG 4", "        PAGE1", "        PAGE0", "        PAGE",
                           "        P", "        PAGE1 7", "        .ORG 5"}));
  EXPECT_EQ(a.state.DefineTable[1], "PAGE1   BSF $03\\5");
  EXPECT_EQ(a.state.DefineTable[2], "PAGE0   BCF $03\\5  ;bank 0");
  EXPECT_EQ(a.Word(4), 0x1683);
  EXPECT_EQ(a.Word(5), 0x1283);
  // A prefix of a define's name takes the first define it begins.
  EXPECT_EQ(a.Word(6), 0x1683);
  EXPECT_EQ(a.Word(7), 0x1683);
  // Operands written after a define's name are dropped.
  EXPECT_EQ(a.Word(8), 0x1683);
  EXPECT_EQ(a.state.ErrorCount, 0);
  // The comment a define keeps is no operand of its statement.
  Assembly commented;
  Assemble(commented, qdtest::Dos({"#DEFINE WAIT NOP ;one cycle", "#DEFINE FIVE MOVLW 5 ; five",
                                   "        .ORG 4", "        WAIT", "        FIVE",
                                   "        .ORG 5"}));
  EXPECT_EQ(commented.Word(4), 0x0000);
  EXPECT_EQ(commented.Word(5), 0x3005);
  EXPECT_EQ(commented.memory.err, std::vector<std::string>{"NO ERRORS"});
}

TEST(Encoding, DefineThatLeadsBackToItselfIsAnError) {
  Assembly a;
  Assemble(a, qdtest::Dos({"#DEFINE AGAIN AGAIN", "#DEFINE PING PONG", "#DEFINE PONG PING",
                           "        .ORG 4", "        AGAIN", "        PING 3", "        .ORG 5"}));
  ASSERT_EQ(a.memory.err.size(), 2u);
  EXPECT_EQ(a.memory.err[0], "AGAIN     define leads back to itself at line 5 ");
  EXPECT_EQ(a.memory.err[1].substr(10), "define leads back to itself at line 6 ");
  EXPECT_EQ(a.Line(5).address, 4);
  EXPECT_EQ(a.Line(6).address, 5);
}

TEST(Encoding, EquateUsesAreMarked) {
  Assembly a;
  Assemble(a, WithEquates("MOVF COUNT,F"));
  const int count = qdprog::FindEquate(a.state, "COUNT ");
  const int f = qdprog::FindEquate(a.state, "F ");
  const int w = qdprog::FindEquate(a.state, "W ");
  ASSERT_NE(count, 0);
  EXPECT_EQ(a.state.EquateTable[count].name, "COUNT *");
  EXPECT_EQ(a.state.EquateTable[f].name, "F *");
  EXPECT_EQ(a.state.EquateTable[w].name, "W ");
}

TEST(Encoding, InstructionTableIsSortedWithBaseWords) {
  qdprog::AssemblerState state;
  qdprog::LoadInstructionTable(state);
  ASSERT_EQ(state.InstructionCount, 35);
  for (int i = 1; i < 35; ++i) EXPECT_LT(state.InstructionTable[i], state.InstructionTable[i + 1]);
  EXPECT_EQ(state.BaseWords[qdprog::FindInstruction(state, "GOTO ")], 0x2800);
  EXPECT_EQ(state.BaseWords[qdprog::FindInstruction(state, "MOVLW ")], 0x3000);
  EXPECT_EQ(state.BaseWords[qdprog::FindInstruction(state, "XORWF ")], 0x0600);
  // The key ends in a blank, so INCF does not find INCFSZ.
  EXPECT_NE(qdprog::FindInstruction(state, "INCF "), qdprog::FindInstruction(state, "INCFSZ "));
  EXPECT_EQ(qdprog::FindInstruction(state, "INC "), 0);
}

}  // namespace
