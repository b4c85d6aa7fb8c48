// The source line readers: normalising, fields, include files, line limits.
#include <gtest/gtest.h>

#include "tests/assembler/helpers.h"

namespace {

using qdtest::Assemble;
using qdtest::Assembly;
using qdtest::Dos;

constexpr char kStart[] = "W .EQU 0\r\n        .ORG 4\r\n        GOTO 5\r\n        .ORG 5\r\n";

TEST(ProgramLines, CodeAndCommentParts) {
  Assembly a;
  Assemble(a, kStart + Dos({"LOOP:MOVF COUNT, W ;comment, more", "\tMOVLW\t1"}));
  // Code cut or padded to 28 columns, then the comment.
  EXPECT_EQ(a.memory.ref[4], "LOOP: MOVF COUNT\\W" + std::string(10, ' ') + " ;comment\\ more");
  EXPECT_EQ(a.memory.ref[5], ".        MOVLW 1" + std::string(12, ' '));
  qdprog::AssemblerState state;
  qdprog::SplitProgramFields(state, "LOOP: MOVF COUNT\\W");
  EXPECT_EQ(state.Fields[1], "LOOP:");
  EXPECT_EQ(state.Fields[2], "MOVF");
  EXPECT_EQ(state.Fields[3], "COUNT");
  EXPECT_EQ(state.Fields[4], "W");
}

TEST(ProgramLines, FieldSplitting) {
  const struct {
    const char* code;
    const char* fields[5];
  } cases[] = {
      {" MOVF COUNT \\W", {"", "MOVF", "COUNT", "", "W"}},
      {" MOVLW ': '", {"", "MOVLW", "':' ", "", ""}},
      {" MOVLW ' '", {"", "MOVLW", "' '", "", ""}},
      {"PAGE0   BCF $03\\5", {"PAGE0  ", "BCF", "$03", "5", ""}},
      {"A B C D E F G", {"A", "B", "C", "D", "E"}},
  };
  for (const auto& c : cases) {
    qdprog::AssemblerState state;
    qdprog::SplitProgramFields(state, c.code);
    for (int f = 0; f < 5; ++f) EXPECT_EQ(state.Fields[f + 1], c.fields[f]) << c.code << f + 1;
  }
}

// Exactly ';' and ',' are the characters, in both sections: neither begins a
// comment nor becomes an operand comma. In a comment they are comment; an
// apostrophe after a letter or digit closes a constant, so the ';' after 'a'
// begins the comment.
TEST(ProgramLines, QuotedSemicolonAndCommaAreCharacters) {
  Assembly a;
  Assemble(a, Dos({"#DEFINE SEMI MOVLW ';'", "#DEFINE COMMA RETLW ','", "        .ORG 4",
                   "        GOTO 5", "        .ORG 5", "        MOVLW ';' ;it, and';'",
                   "        XORLW ','", "        SEMI", "        COMMA", "        MOVLW 'a';'b"}));
  EXPECT_EQ(a.state.ErrorCount, 0) << ::testing::PrintToString(a.memory.err);
  EXPECT_EQ(a.state.DefineTable[1], "SEMI MOVLW ';'");
  EXPECT_EQ(a.state.DefineTable[2], "COMMA RETLW ','");
  EXPECT_EQ(a.Word(6), 0x303B);
  EXPECT_EQ(a.Word(7), 0x3A2C);
  EXPECT_EQ(a.Word(8), 0x303B);
  EXPECT_EQ(a.Word(9), 0x342C);
  EXPECT_EQ(a.Word(10), 0x3061);
  EXPECT_EQ(a.memory.ref[5], ".        MOVLW ';'" + std::string(10, ' ') + " ;it\\ and' ;'");
  EXPECT_EQ(a.memory.ref[9].substr(28), " ;'b");
}

TEST(ProgramLines, ColumnOneIsAlwaysALabel) {
  Assembly a;
  Assemble(a, kStart + Dos({"NOP", "GOTO 5"}));
  // "NOP" alone is a label; "GOTO 5" is the label GOTO and the command "5".
  EXPECT_EQ(a.state.LabelCount, 2);
  EXPECT_EQ(a.memory.err[0], "5         command unfound at line 6 ");
}

TEST(ProgramLines, HeaderDirectivesAfterTheFirstOrgAreCommands) {
  Assembly a;
  Assemble(a, kStart + Dos({"X .EQU 3", "#DEFINE Y NOP"}));
  EXPECT_EQ(a.state.EquateCount, 1);
  EXPECT_EQ(a.state.DefineCount, 0);
  ASSERT_EQ(a.memory.err.size(), 3u);
  EXPECT_EQ(a.memory.err[0], ".EQU      command unfound at line 5 ");
  EXPECT_EQ(a.memory.err[1], "Y         command unfound at line 6 ");
  // Its operand NOP is taken for a label.
  EXPECT_EQ(a.memory.err[2], "NOP       label/equate unknown at line 6 ");
}

TEST(ProgramLines, NothingAfterEnd) {
  Assembly ended;
  Assemble(ended, kStart + Dos({"        NOP", "        .END", "        NOP", "garbage here"}));
  EXPECT_EQ(ended.state.LineCount, 6);
  EXPECT_EQ(ended.state.ErrorCount, 0);
}

// A last line without a line end is a line as the others are, in the main file
// and in an include file, in either section.
TEST(ProgramLines, ALastLineWithoutItsLineEndIsTaken) {
  const std::map<std::string, std::string> includes = {{"C:\\PIC\\R.INC", "R .EQU 12"},
                                                       {"C:\\PIC\\C.INC", "        CLRF R"}};
  Assembly a;
  Assemble(a, "$INCLUDE R.INC\r\n" + std::string(kStart) + "$INCLUDE C.INC\r\n        RLF R,W",
           includes);
  EXPECT_EQ(a.state.ErrorCount, 0) << ::testing::PrintToString(a.memory.err);
  EXPECT_EQ(a.state.LineCount, 11);
  EXPECT_EQ(a.memory.ref[2], ";endinclude R.INC");
  EXPECT_EQ(a.memory.obj, std::string("\x28\x05\x01\x8C\x0D\x0C\r\n", 8));
  // Its last character is read too: a comment, a quoted constant, a label.
  for (const char* last : {"        NOP ;last", "        MOVLW ';'", "LAST"}) {
    Assembly b;
    Assemble(b, kStart + std::string(last));
    EXPECT_EQ(b.state.LineCount, 5) << last;
    EXPECT_EQ(b.state.ErrorCount, 0) << last;
  }
}

// A source saved by a Linux editor ends its lines with a line feed alone; it
// reads line for line as the same source with CR LF, also in an include file
// and with empty lines.
TEST(ProgramLines, LineFeedAloneEndsALineAsCrLfDoes) {
  const std::string dos = Dos({"PA .EQU 5", "$INCLUDE CODE.INC", "", "        .ORG 4", "        GOTO 5",
                               "        .ORG 5", "", "LOOP:   CLRF PA", "        GOTO LOOP"});
  std::string unix_text = dos;
  for (std::size_t at; (at = unix_text.find("\r\n")) != std::string::npos;) unix_text.erase(at, 1);
  Assembly crlf, lf;
  Assemble(crlf, dos, {{"C:\\PIC\\CODE.INC", Dos({"PB .EQU 6", "", "PC .EQU 7"})}});
  Assemble(lf, unix_text, {{"C:\\PIC\\CODE.INC", "PB .EQU 6\n\nPC .EQU 7\n"}});
  EXPECT_EQ(crlf.state.ErrorCount, 0);
  EXPECT_EQ(lf.state.ErrorCount, 0);
  EXPECT_EQ(lf.state.LineCount, crlf.state.LineCount);
  EXPECT_EQ(lf.memory.lst, crlf.memory.lst);
  EXPECT_EQ(lf.memory.obj, crlf.memory.obj);
  EXPECT_EQ(lf.memory.obj.size(), 3u * 2 + 2);
}

TEST(Includes, LinesAreCountedWithTheirEndLine) {
  const std::map<std::string, std::string> includes = {
      {"C:\\PIC\\PORTS.INC", Dos({"PA .EQU 5", "PB .EQU 6", "PC .EQU 7"})},
      {"C:\\PIC\\CODE.INC", Dos({"        CLRF PA", "        CLRF PB", "        CLRF PC"})}};
  for (const char* directive : {".INCLUDE PORTS.INC", "$INCLUDE PORTS.INC", ".include ports.inc"}) {
    Assembly a;
    Assemble(a, Dos({directive, "        .ORG 4", "        GOTO 5", "        .ORG 5",
                     "$INCLUDE CODE.INC", "        NOP"}),
             includes);
    EXPECT_EQ(a.state.ErrorCount, 0) << directive;
    EXPECT_EQ(a.state.EquateCount, 3) << directive;
    // 1 + 3 + 1 header lines, ".ORG 4" is line 6, the code include is 9 to 13.
    EXPECT_EQ(a.state.LineCount, 14) << directive;
    EXPECT_EQ(a.memory.ref[4].substr(0, 12), ";endinclude ");
    EXPECT_EQ(a.Word(10), 0x0185);
    EXPECT_EQ(a.Word(12), 0x0187);
    EXPECT_EQ(a.Line(14).address, 8);
    EXPECT_EQ(a.memory.lst[2].substr(4, 2), "+ ");
    EXPECT_EQ(a.memory.lst[3].substr(4, 2), "+ ");
    EXPECT_EQ(a.memory.lst[6].substr(4, 2), "  ");
  }
}

TEST(Includes, IndentedDirectiveIsACommand) {
  Assembly a;
  Assemble(a, kStart + Dos({"        $INCLUDE CODE.INC"}), {{"C:\\PIC\\CODE.INC", Dos({"NOP"})}});
  EXPECT_EQ(a.memory.err[0], "$INCLUDE  command unfound at line 5 ");
}

TEST(Includes, MissingFileIsAnErrorLine) {
  Assembly a;
  Assemble(a, kStart + Dos({"$INCLUDE NONE.INC ;comment", "        NOP"}));
  ASSERT_GE(a.memory.err.size(), 1u);
  EXPECT_EQ(a.memory.err[0], "NONE.INC  include file not found at line 5 ");
  EXPECT_EQ(a.memory.ref[5], ";endinclude NONE.INC");
  EXPECT_EQ(a.Line(7).address, 5);
}

TEST(Includes, LastLineOfTheSourceAndFirstOrgInsideTheInclude) {
  Assembly a;
  Assemble(a, Dos({"$INCLUDE START.INC", "        NOP", "$INCLUDE END.INC"}),
           {{"C:\\PIC\\START.INC", Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5"})},
            {"C:\\PIC\\END.INC", Dos({"        CLRW"})}});
  EXPECT_EQ(a.state.ErrorCount, 0);
  EXPECT_EQ(a.Line(3).address, 4);
  EXPECT_EQ(a.Line(6).address, 5);
  EXPECT_EQ(a.Word(8), 0x0103);
  EXPECT_EQ(a.memory.obj, std::string("\x28\x05\x00\x00\x01\x03\r\n", 8));
}

TEST(Includes, IncludeInsideAnIncludeIsARunTimeError) {
  Assembly a;
  EXPECT_THROW(Assemble(a, kStart + Dos({"$INCLUDE A.INC"}),
                        {{"C:\\PIC\\A.INC", Dos({"$INCLUDE B.INC"})},
                         {"C:\\PIC\\B.INC", Dos({"        NOP"})}}),
               qd::RuntimeError);
}

TEST(LineLimit, SixteenThousandThreeHundredAndEightyThreeLines) {
  std::string source = kStart;
  for (int n = 5; n <= qdprog::kMaxLines; ++n) source += "\r\n";
  Assembly fits, too_long;
  Assemble(fits, source);
  EXPECT_EQ(fits.end, qdprog::AssemblyEnd::kAssembled);
  EXPECT_EQ(fits.state.LineCount, qdprog::kMaxLines);
  Assemble(too_long, source + "\r\n");
  EXPECT_EQ(too_long.end, qdprog::AssemblyEnd::kTooLong);
  EXPECT_TRUE(too_long.memory.lst.empty());
  EXPECT_TRUE(too_long.memory.obj.empty());
  // Lines counted where no program line ends: a header past the limit, and an
  // include file's end line as the 16384th.
  std::string header;
  for (int n = 1; n <= qdprog::kMaxLines; ++n) header += "\r\n";
  std::string code = kStart;
  for (int n = 5; n <= qdprog::kMaxLines - 1; ++n) code += "\r\n";
  for (const std::string& long_source : {header + kStart, code + "$INCLUDE A.INC\r\n"}) {
    Assembly a;
    Assemble(a, long_source, {{"C:\\PIC\\A.INC", ""}});
    EXPECT_GT(a.state.LineCount, qdprog::kMaxLines);
    EXPECT_EQ(a.end, qdprog::AssemblyEnd::kTooLong);
    EXPECT_TRUE(a.memory.obj.empty());
  }
}

}  // namespace
