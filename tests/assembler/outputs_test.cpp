// The listing and the .OBJ image of stage 5.
#include <gtest/gtest.h>

#include "tests/assembler/helpers.h"

namespace {

using qdtest::Assemble;
using qdtest::Assembly;
using qdtest::Dos;

TEST(Listing, LineLayout) {
  // Line 12 holds "        GOTO 5" at address 4.
  std::string source;
  for (int n = 1; n <= 10; ++n) source += "X" + std::to_string(n) + " .EQU " + std::to_string(n) + "\r\n";
  source += Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        NOP ;one, two, three",
                 "; a comment line", "        MOVLW 1"});
  Assembly a;
  Assemble(a, source);
  const auto& lst = a.memory.lst;
  EXPECT_EQ(lst[0], "C:\\PIC\\T.ASM LIST FILE 01-01-2000 12:00:00");
  EXPECT_EQ(lst[1], "");
  EXPECT_EQ(lst[13].substr(0, 21), "0012  0004 28 05     ");
  EXPECT_EQ(lst[13].substr(21), std::string(9, ' ') + "GOTO 5" + std::string(13, ' '));
  // The code fills columns 22 to 49, the comment starts at 50; only the first
  // backslash turns back into a comma.
  EXPECT_EQ(lst[15].substr(0, 21), "0014  0005 00 00     ");
  EXPECT_EQ(lst[15].substr(49), " ;one, two\\ three");
  // A comment line shows the address after the last word and no word.
  EXPECT_EQ(lst[16].substr(0, 21), "0015  0006           ");
  EXPECT_EQ(lst[17].substr(0, 21), "0016  0006 30 01     ");
  // Header lines before any word show address 0.
  EXPECT_EQ(lst[2], "0001  0000           X1 .EQU 1");
}

TEST(Listing, EquateAndLabelTables) {
  Assembly a;
  Assemble(a, Dos({"BIG .EQU $1FF", "NEG .EQU -1", "ONE: .EQU 1", "        .ORG 4", "        GOTO 5",
                   "        .ORG 5", "HERE    MOVLW ONE", "        ADDLW ONE", "        IORLW ONE",
                   "        GOTO HERE"}));
  const auto& lst = a.memory.lst;
  const auto at = std::find(lst.begin(), lst.end(), "EQUATES VALUES - TOTAL 3");
  ASSERT_NE(at, lst.end());
  EXPECT_EQ(at[1], "'*' MARKS USAGE (LINE LEN LIMIT 75) - THOSE WITHOUT '*' NOT USED");
  EXPECT_EQ(at[2], "$FF BIG ");
  EXPECT_EQ(at[3], "$FF NEG ");
  EXPECT_EQ(at[4], "$01 ONE ***");
  EXPECT_EQ(at[5], "");
  EXPECT_EQ(at[6], "LABEL VALUES - TOTAL 1");
  EXPECT_EQ(at[7], "$0005 HERE ");
  // Two empty lines stand between the source lines and the tables.
  EXPECT_EQ(at[-1], "");
  EXPECT_EQ(at[-2], "");
  EXPECT_EQ(a.memory.err, (std::vector<std::string>{"NO ERRORS"}));
}

TEST(Listing, UsageStarsAreCutAtSeventyFiveColumns) {
  std::string source = Dos({"R .EQU 1", "        .ORG 4", "        GOTO 5", "        .ORG 5"});
  for (int i = 0; i < 100; ++i) source += "        CLRF R\r\n";
  Assembly a;
  Assemble(a, source);
  const auto at = std::find_if(a.memory.lst.begin(), a.memory.lst.end(),
                               [](const std::string& line) { return line.rfind("$01 R ", 0) == 0; });
  ASSERT_NE(at, a.memory.lst.end());
  EXPECT_EQ(*at, "$01 R " + std::string(69, '*'));
}

TEST(Obj, WordsInLineOrderHighByteFirst) {
  std::string source = Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5"});
  for (int i = 0; i < 10; ++i) source += "        MOVLW " + std::to_string(i) + "\r\n";
  Assembly a;
  Assemble(a, source);
  ASSERT_EQ(a.memory.obj.size(), 24u);
  EXPECT_EQ(a.memory.obj.substr(0, 4), std::string("\x28\x05\x30\x00", 4));
  EXPECT_EQ(a.memory.obj.substr(20), std::string("\x30\x09\r\n", 4));
  EXPECT_EQ(a.state.WordCount, 11);
}

// The .OBJ holds each word at the address the listing shows: a forward ".ORG"
// leaves zero words, and a ".ORG" back into a gap fills it.
TEST(Obj, EachWordStandsAtItsListedAddress) {
  Assembly a;
  Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        GOTO FAR",
                   "        .ORG $9", "FAR:    CLRW", "        .ORG 6", "        SLEEP"}));
  EXPECT_EQ(a.state.ErrorCount, 0);
  EXPECT_EQ(a.memory.obj,
            std::string("\x28\x05\x28\x09\x00\x63\x00\x00\x00\x00\x01\x03\r\n", 14));
  EXPECT_EQ(a.state.WordCount, 6);
  EXPECT_EQ(a.memory.lst[7].substr(6, 10), "0009 01 03");
  EXPECT_EQ(a.memory.lst[9].substr(6, 4), "0006");
}

// Going back over words already placed is a line error of the ".ORG", once.
TEST(Obj, OrgBackOverCodeIsAnError) {
  Assembly a;
  Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        NOP", "        NOP",
                   "        NOP", "        .ORG 6", "        CLRW", "        SLEEP"}));
  EXPECT_EQ(a.memory.err,
            (std::vector<std::string>{"ORG goes back over code at line 7 "}));
  EXPECT_EQ(a.state.ErrorCount, 1);
  EXPECT_EQ(a.memory.shown_error_counts, std::vector<int>{1});
}

TEST(Obj, NegativeWordIsARunTimeError) {
  Assembly a;
  EXPECT_THROW(Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5",
                                "        MOVLW -1"})),
               qd::RuntimeError);
  EXPECT_EQ(a.errors.Last(), qd::kIllegalFunctionCall);
  // Found before the outputs are written: no cut-short listing or .OBJ.
  EXPECT_TRUE(a.memory.lst.empty());
  EXPECT_TRUE(a.memory.obj.empty());
}

TEST(Listing, LineNumbersPastTenThousandKeepFourDigits) {
  EXPECT_EQ(qdprog::ListingLine(12345, "  ", 0x10, false, 0, ".       NOP").substr(0, 21),
            "2345  0010           ");
  EXPECT_EQ(qdprog::ListingLine(7, "+ ", 0xABC, true, 0x3FFF, "X"), "0007+ 0ABC 3F FF     X");
}

}  // namespace
