// Equates and their notations, origins, labels, duplicates and jump allocation.
#include <gtest/gtest.h>

#include "tests/assembler/helpers.h"

namespace {

using qdtest::Assemble;
using qdtest::Assembly;
using qdtest::Dos;

// ReadValue takes what it can and gives a signed 16-bit number. Reading stops at a character that
// does not fit, so "$1G" is 1, while "%102" weighs its digits as 4 + 0 + 2 = 6. Halves round to
// the even neighbour (2.5 to 2, 3.5 to 4), and "$FFFF" wraps to -1.
TEST(Notations, EquateValues) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"3", 3},   {"$06", 6},  {"%00001111", 15}, {"%102", 6}, {"%1010%", 10}, {"$1G", 1},
      {"'A'", 0}, {"Y", 0},    {"$", 0},          {"-2", -2},  {"2.5", 2},     {"3.5", 4},
      {"$FFFF", -1},
  };
  for (const auto& c : cases) {
    qd::RuntimeErrors errors;
    EXPECT_EQ(qdprog::ReadValue(c.text, errors), c.value) << c.text;
  }
}

// An equate's or a ".ORG"'s value in "$", "%" or decimal notation, read whole
// or reported; a quote or a name there is reported too. The value stands.
TEST(Notations, EquateAndOrgValuesReadWholeOrReported) {
  // With whole false the value read so far is still stored, so "20H" gives 20 as well as a
  // message.
  const struct {
    const char* value;
    int equate;
    bool whole;
  } cases[] = {
      {"3", 3, true},          {"$06", 6, true},       {"%00001111", 15, true},
      {"-2", -2, true},        {"%102", 6, true},      {"'A'", 0, false},
      {"Y", 0, false},         {"-D'195'", 0, false},  {"$1G", 1, false},
      {"$", 0, false},         {"20H", 20, false},     {"5,6", 5, false},
  };
  for (const auto& c : cases) {
    Assembly a;
    Assemble(a, Dos({std::string("X: .EQU ") + c.value, "        .ORG 4", "        GOTO 5",
                     "        .ORG 5"}));
    // Table entries count from 1, so the single equate is entry 1.
    ASSERT_EQ(a.state.EquateCount, 1) << c.value;
    EXPECT_EQ(a.state.EquateTable[1].value, c.equate) << c.value;
    const std::vector<std::string> reported = {"operand not understood: " +
                                               std::string(c.value) + " at line 1 "};
    EXPECT_EQ(a.memory.err, c.whole ? std::vector<std::string>{"NO ERRORS"} : reported)
        << c.value;
  }
  // The first ".ORG" and a later one, with the values they read.
  Assembly a;
  // "4H" still reads as 4 and so passes the check on the first origin. The ";" after 5 starts a
  // comment and is not reported. LATER reads as 0, which puts the last NOP at address 0.
  Assemble(a, Dos({"        .ORG 4H", "        GOTO 5", "        .ORG 5;", "        NOP",
                   "        .ORG LATER", "        NOP"}));
  EXPECT_EQ(a.memory.err, (std::vector<std::string>{"operand not understood: 4H at line 1 ",
                                                    "operand not understood: LATER at line 5 "}));
  EXPECT_EQ(a.Line(2).address, 4);
  EXPECT_EQ(a.Line(4).address, 5);
  EXPECT_EQ(a.Line(6).address, 0);
}

// The decimal limit is the signed one: 40000 is above 32767 and overflows, although "$FFFF" is
// accepted as -1. Seventeen binary ones make 131071.
TEST(Notations, ValuesPastSixteenBitsAreOverflow) {
  for (const char* text : {"40000", "%11111111111111111"}) {
    qd::RuntimeErrors errors;
    EXPECT_THROW(qdprog::ReadValue(text, errors), qd::RuntimeError) << text;
    EXPECT_EQ(errors.Last(), qd::kOverflow);
  }
}

// Whether the source has a colon, one blank or two after the name, the stored name ends in exactly
// one blank. Lookups must pass that blank too.
TEST(Equates, NamesWithoutColonAndOneBlank) {
  Assembly a;
  Assemble(a, Dos({"STATUS: .EQU 3", "PORTB  .EQU $06", "MASK .EQU %00001111", "BIT7 .EQU 7",
                   "        .ORG 4", "        .ORG 5"}));
  ASSERT_EQ(a.state.EquateCount, 4);
  // Sorted by stage 2.
  EXPECT_EQ(a.state.EquateTable[1].name, "BIT7 ");
  EXPECT_EQ(a.state.EquateTable[2].name, "MASK ");
  EXPECT_EQ(a.state.EquateTable[3].name, "PORTB ");
  EXPECT_EQ(a.state.EquateTable[4].name, "STATUS ");
  EXPECT_EQ(a.state.EquateTable[1].value, 7);
  EXPECT_EQ(a.state.EquateTable[2].value, 15);
  EXPECT_EQ(a.state.EquateTable[3].value, 6);
  EXPECT_EQ(a.state.EquateTable[4].value, 3);
}

TEST(Equates, DuplicatesGiveTwoLinesEach) {
  Assembly a;
  Assemble(a, Dos({"X .EQU 1", "Y .EQU $1F", "X .EQU 2", "Y .EQU 3", "Y .EQU 4", "        .ORG 4",
                   "        .ORG 5"}));
  // X once, Y twice (three equal names are two pairs).
  EXPECT_EQ(a.state.ErrorCount, 3);
  ASSERT_EQ(a.memory.err.size(), 6u);
  // The name is padded to ten characters before the "$". Position 11, the value's digit, is
  // skipped because the order of equal names after sorting is not relied on.
  EXPECT_EQ(a.memory.err[0].substr(0, 11), "X         $");
  EXPECT_EQ(a.memory.err[0].substr(12), " duplicate equates");
  EXPECT_EQ(a.memory.err[2].substr(0, 11), "Y         $");
  EXPECT_EQ(a.memory.shown_error_counts, (std::vector<int>{1, 2, 3}));
}

TEST(Origins, FirstOrgMustBeFour) {
  // The check is on the value, not the spelling: "%100" is 4 as well.
  for (const char* org : {".ORG 4", ".ORG $04", ".ORG %100"}) {
    Assembly a;
    Assemble(a, Dos({"        " + std::string(org), "        GOTO 5", "        .ORG 5",
                     "        NOP"}));
    EXPECT_EQ(a.state.ErrorCount, 0) << org;
  }
  Assembly a;
  Assemble(a, Dos({"        .ORG 0", "        NOP", "        .ORG 5", "        NOP"}));
  ASSERT_GE(a.memory.err.size(), 1u);
  EXPECT_EQ(a.memory.err[0], "wrong .ORG found");
  // The first instruction then stands at 0, which the image leaves out; the
  // second at 5, after an empty location 4. With the error there is no .OBJ.
  EXPECT_EQ(a.Line(2).address, 0);
  EXPECT_EQ(a.state.WordCount, 2);
  EXPECT_TRUE(a.memory.obj.empty());
}

TEST(Origins, LineAfterOrgFourCarriesGotoFive) {
  // A blank line after ".ORG 4" and an instruction there give the same words.
  Assembly blank, written;
  Assemble(blank, Dos({"        .ORG 4", "", "        .ORG 5", "        NOP"}));
  Assemble(written, Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        NOP"}));
  EXPECT_EQ(blank.Line(2).address, 4);
  // 0x2805 is the GOTO code 0x2800 with address 5 in its low bits.
  EXPECT_EQ(blank.Word(2), 0x2805);
  EXPECT_EQ(blank.Line(4).address, 5);
  EXPECT_EQ(blank.memory.obj, written.memory.obj);
  // Words go out high byte first. The explicit length 6 is needed because the NOP's zero bytes
  // would otherwise end the string early.
  EXPECT_EQ(blank.memory.obj, std::string("\x28\x05\x00\x00\r\n", 6));
}

TEST(Origins, LastOrgFourIsInsufficient) {
  Assembly a;
  Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        NOP"}));
  ASSERT_EQ(a.memory.err.size(), 1u);
  EXPECT_EQ(a.memory.err[0], "insufficient .ORG values");
  EXPECT_EQ(a.state.ErrorCount, 1);
}

TEST(Origins, AddressPastSixteenBitsIsOverflow) {
  // The address counter of stage 3 and the listing's next address are 16-bit:
  // neither wraps to a negative address that would drop words from the .OBJ.
  for (const char* tail : {"        NOP\r\n        NOP\r\n", "        NOP\r\n"}) {
    Assembly a;
    // The origin $7FFF is 32767, the last 16-bit address. With two NOPs the second has no address
    // left; with one, the instruction fits but the address after it does not.
    EXPECT_THROW(
        Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        .ORG $7FFF"}) + tail),
        qd::RuntimeError)
        << tail;
    EXPECT_EQ(a.errors.Last(), qd::kOverflow) << tail;
    EXPECT_TRUE(a.memory.obj.empty()) << tail;
  }
}

TEST(Origins, NoOrgAtAll) {
  Assembly a;
  Assemble(a, Dos({"X .EQU 1", "        NOP"}));
  EXPECT_EQ(a.end, qdprog::AssemblyEnd::kNoOrigin);
  // The missing origin is the whole report: no listing or object text is produced.
  EXPECT_EQ(a.memory.err, (std::vector<std::string>{"NO .ORG value found"}));
  EXPECT_TRUE(a.memory.lst.empty());
  EXPECT_TRUE(a.memory.obj.empty());
}

TEST(Labels, LabelsOnTheirOwnLinesTakeTheNextAddress) {
  Assembly a;
  Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "FIRST:", "SECOND",
                   "THIRD ;comment", "FOURTH: NOP", "        GOTO FIRST", "        GOTO THIRD",
                   "LAST:"}));
  EXPECT_EQ(a.state.ErrorCount, 0);
  for (const char* name : {"FIRST ", "SECOND ", "THIRD ", "FOURTH "}) {
    // FindLabel returns 0 for an unknown name, which is free to mean that because entries start at
    // 1.
    const int found = qdprog::FindLabel(a.state, name);
    ASSERT_NE(found, 0) << name;
    EXPECT_EQ(a.state.LabelTable[found].value, 5) << name;
  }
  // No instruction follows LAST, so it gets 0, and this is not counted as an error.
  EXPECT_EQ(a.state.LabelTable[qdprog::FindLabel(a.state, "LAST ")].value, 0);
  EXPECT_EQ(a.Word(8), 0x2805);
  EXPECT_EQ(a.Word(9), 0x2805);
}

// Names are case-sensitive. START is at $12 and the GOTO after it at $13, so lower-case start is a
// separate label at $14 and its CALL becomes 0x2014. Were case ignored, the two would be
// duplicates.
TEST(Labels, ForwardReferencesAndCaseOfNames) {
  Assembly a;
  Assemble(a, Dos({"        .ORG 4", "        GOTO START", "        .ORG $12", "START:  NOP",
                   "        GOTO START", "start   CALL start", "        GOTO NOWHERE"}));
  EXPECT_EQ(a.Word(2), 0x2812);
  EXPECT_EQ(a.Word(5), 0x2812);
  EXPECT_EQ(a.Word(6), 0x2014);
  // An unknown target leaves the address bits at 0, and the word is still produced.
  EXPECT_EQ(a.Word(7), 0x2800);
  ASSERT_EQ(a.memory.err.size(), 1u);
  EXPECT_EQ(a.memory.err[0], "NOWHERE   label/equate unknown at line 7 ");
}

TEST(Labels, DuplicatesAreReported) {
  Assembly a;
  Assemble(a, Dos({"        .ORG 4", "        GOTO 5", "        .ORG 5", "LOOP    NOP",
                   "LOOP:   NOP", "        GOTO LOOP"}));
  EXPECT_EQ(a.state.ErrorCount, 1);
  ASSERT_EQ(a.memory.err.size(), 2u);
  // The two lines may come in either order, and the GOTO may resolve to either address, since
  // sorting equal names promises no order.
  const std::vector<std::string> both = {a.memory.err[0], a.memory.err[1]};
  EXPECT_NE(std::find(both.begin(), both.end(), "LOOP      $5 duplicate labels"), both.end());
  EXPECT_NE(std::find(both.begin(), both.end(), "LOOP      $6 duplicate labels"), both.end());
  const uint16_t word = a.Word(6);
  EXPECT_TRUE(word == 0x2805 || word == 0x2806);
}

TEST(Tables, FullTablesAreReportedNotOverrun) {
  std::string source;
  const auto add = [&source](const char* head, int i, const char* tail) {
    source.append(head).append(std::to_string(i)).append(tail);
  };
  // Each loop goes one past its table's limit, with distinct names so that no duplicate errors
  // join in. The labelled lines jump to the number 5, which takes no place in the jump table,
  // leaving that to the final loop.
  for (int i = 1; i <= 301; ++i) add("E", i, " .EQU 1\r\n");
  for (int i = 1; i <= 21; ++i) add("#DEFINE D", i, " NOP\r\n");
  source += "        .ORG 4\r\n        GOTO 5\r\n        .ORG 5\r\n";
  for (int i = 1; i <= 1001; ++i) add("L", i, " GOTO 5\r\n");
  for (int i = 1; i <= 1001; ++i) source += "        GOTO L1\r\n";
  Assembly a;
  Assemble(a, source);
  EXPECT_EQ(a.state.EquateCount, 300);
  EXPECT_EQ(a.state.DefineCount, 20);
  EXPECT_EQ(a.state.LabelCount, 1000);
  EXPECT_EQ(a.state.JumpCount, 1000);
  EXPECT_EQ(a.state.ErrorCount, 4);
  EXPECT_EQ(a.memory.err[0], "E301      equate table full (300) at line 301 ");
  EXPECT_EQ(a.memory.err[1], "D21       define table full (20) at line 322 ");
  EXPECT_EQ(a.memory.err[2], "L1001     label table full (1000) at line 1326 ");
  EXPECT_EQ(a.memory.err[3], "L1        label references full (1000) at line 2327 ");
}

TEST(Sorting, ShellSortOrdersByCharacterCodes) {
  // Entry 0 is a placeholder outside the sort, so the count passed is 6 for seven elements. The
  // closing blank takes part in the comparison: it sorts below "2" and "B", which puts "A " before
  // "A2 " and "AB ". Capitals come before small letters.
  std::vector<qdprog::SymbolEntry> table = {{"", 0},   {"b ", 1},  {"B ", 2}, {"A2 ", 3},
                                            {"A ", 4}, {"a ", 5},  {"AB ", 6}};
  qdprog::ShellSort(table, 6);
  const char* order[] = {"", "A ", "A2 ", "AB ", "B ", "a ", "b "};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(table[i].name, order[i]);
}

}  // namespace
