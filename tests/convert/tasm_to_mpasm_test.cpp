// TASM source lines as MPASM lines: the tokenizer, the rewriting rules in
// their order, and the file's line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "main/convert/convert.h"

namespace {

using Lines = std::vector<std::string>;

struct LineCase {
  const char* name;
  std::string source;  // one line, no line end
  Lines expected;
  bool low_locations = false;
};

// A failing case is named by its name, not its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLineCases[] = {
    {"OriginFourAddsTheStartWords",
     "        .ORG 4",
     {"\tORG 0", "\tGOTO 5", "\tNOP", "\tNOP", "\tNOP", "\tORG 4\t\t"},
     true},
    {"OriginFourInHexadecimal",
     "        .ORG $04",
     {"\tORG 0", "\tGOTO 5", "\tNOP", "\tNOP", "\tNOP", "\tORG H'04'\t\t"},
     true},
    {"OtherOriginAlone", "        .ORG 5", {"\tORG 5\t\t"}},
    {"EquateLosesColonAndDot", "STATUS: .EQU 3", {"STATUS\tEQU 3\t\t"}},
    {"OptionLabelRenamed", "OPTION: .EQU 1", {"OPSHUN\tEQU 1\t\t"}},
    {"OptionOperandRenamed", "        movwf OPTION", {"\tMOVWF OPSHUN\t\t"}},
    {"LowerCaseOptionOperandOnlyUpperCased", "        movwf option", {"\tMOVWF OPTION\t\t"}},
    {"SecondOperandKeepsItsCase", "LOOPIT: incf PORTA,f", {"LOOPIT\tINCF PORTA,f\t\t"}},
    {"LowerCaseLabelUpperCased", "loop:   nop", {"LOOP\tNOP \t\t"}},
    {"HexadecimalOperand", "        movlw $FF", {"\tMOVLW H'FF'\t\t"}},
    {"BinaryOperand", "        movlw %00001111", {"\tMOVLW B'00001111'\t\t"}},
    {"CharacterConstantKeepsItsCase", "        movlw 'a'", {"\tMOVLW 'a'\t\t"}},
    {"BlankCharacterConstantStaysWhole", "        movlw ' '", {"\tMOVLW ' '\t\t"}},
    {"QuotedSemicolonIsACharacter", "        movlw ';' ; semi", {"\tMOVLW ';' \t\t ; semi"}},
    {"QuotedCommaIsACharacter", "        xorlw ','", {"\tXORLW ','\t\t"}},
    {"DefineLine", "#DEFINE PAGE0   BCF $03,5", {"#DEFINE\tPAGE0 BCF \tH'03',5\t"}},
    {"DefineWithBlankAfterComma",
     "#DEFINE BANK1 BSF STATUS, 5",
     {"#DEFINE\tBANK1 BSF \tSTATUS, 5\t"}},
    {"CommentKeepsTextAndCase", "        clrf PORTA  ; clear", {"\tCLRF PORTA\t\t ; clear"}},
    {"CommentBlankRunsShrink", "; Count  UP\t\tnow", {"\t \t\t ; Count UP now"}},
    {"TabsSeparateLikeBlanks", "\tclrf\tPORTB", {"\tCLRF PORTB\t\t"}},
    {"EmptyLine", "", {"\t \t\t"}},
    {"AvsymCommentedOut", "        .AVSYM", {"\t;AVSYM \t\t"}},
    {"EndLosesItsDot", "        .END", {"\tEND \t\t"}},
    {"OperandListKeepsEveryItem", "        DB 1,2,3,4", {"\tDB 1,2\t\t,3,4"}},
    {"OperandListWithBlanks", "        DB 1, 2, 3, 4", {"\tDB 1,\t\t2, 3, 4"}},
};

class TasmLine : public testing::TestWithParam<LineCase> {};

TEST_P(TasmLine, ConvertsAsTheRulesSay) {
  const LineCase& c = GetParam();
  const qdmain::TasmToMpasm conversion = qdmain::ConvertTasmText(c.source);
  EXPECT_EQ(conversion.Lines, c.expected);
  EXPECT_EQ(conversion.LowLocationsAdded, c.low_locations);
}

INSTANTIATE_TEST_SUITE_P(Rules, TasmLine, testing::ValuesIn(kLineCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TasmText, LineEndsOfBothKindsAndALastLineWithoutOne) {
  // CR LF and a lone LF each end one line; the last line needs no line end.
  EXPECT_EQ(qdmain::ConvertTasmText("A: nop\r\nB: nop\nC: nop").Lines,
            (Lines{"A\tNOP \t\t", "B\tNOP \t\t", "C\tNOP \t\t"}));
  // A source that ends with its line end gives one empty line at the end.
  EXPECT_EQ(qdmain::ConvertTasmText("A: nop\r\n").Lines, (Lines{"A\tNOP \t\t", "\t \t\t"}));
}

// Our assembler gives location 4 GOTO 5 when the line after the first
// ".ORG 4" holds no instruction: the MPASM file says so, before that line.
TEST(TasmText, LocationFourHasItsWordWhateverFollowsTheFirstOrg) {
  const Lines start = {"\tORG 0", "\tGOTO 5", "\tNOP", "\tNOP", "\tNOP", "\tORG 4\t\t"};
  const auto converted = [&start](const std::string& after) {
    Lines lines = qdmain::ConvertTasmText("        .ORG 4\r\n" + after).Lines;
    EXPECT_TRUE(std::equal(start.begin(), start.end(), lines.begin())) << after;
    return Lines(lines.begin() + static_cast<std::ptrdiff_t>(start.size()), lines.end());
  };
  EXPECT_EQ(converted("\r\n        .ORG 5"), (Lines{"\tGOTO 5", "\t \t\t", "\tORG 5\t\t"}));
  EXPECT_EQ(converted("; four\r\n        .ORG 5"),
            (Lines{"\tGOTO 5", "\t \t\t ; four", "\tORG 5\t\t"}));
  EXPECT_EQ(converted("        .ORG 5"), (Lines{"\tGOTO 5", "\tORG 5\t\t"}));
  EXPECT_EQ(converted("START:\r\n        .ORG 5"),
            (Lines{"\tGOTO 5", "START\t \t\t", "\tORG 5\t\t"}));
  // An instruction of its own, and a later ".ORG 4", get no word added.
  EXPECT_EQ(converted("        goto 5\r\n        .ORG 5\r\n        .ORG 4\r\n"),
            (Lines{"\tGOTO 5\t\t", "\tORG 5\t\t", "\tORG 0", "\tGOTO 5", "\tNOP", "\tNOP",
                   "\tNOP", "\tORG 4\t\t", "\t \t\t"}));
}

TEST(TasmText, EachLineStartsAfresh) {
  // A comment, an apostrophe or a fourth field must not leak into the next line.
  EXPECT_EQ(qdmain::ConvertTasmText("; x\r\nmovlw '\r\n DB 1,2,3,4\r\nL: nop").Lines,
            (Lines{"\t \t\t ; x", "MOVLW\t' \t\t", "\tDB 1,2\t\t,3,4", "L\tNOP \t\t"}));
}

TEST(TasmText, HeaderNamesDeviceFilesAndTime) {
  EXPECT_EQ(
      qdmain::MpasmHeaderLines("16F84", "C:\\PIC\\QDTEST1.ASM", "C:\\ASMCNV\\QDTEST1.ASM",
                               "12-23-2026", "10:11:12"),
      (Lines{"; CONVERTED TASM PIC16F84 C:\\PIC\\QDTEST1.ASM TO MPASM C:\\ASMCNV\\QDTEST1.ASM "
             "12-23-2026 10:11:12",
             "", "        list p=16F84,r=dec"}));
}

TEST(UpperCase, CharacterConstantsOnly) {
  EXPECT_EQ(qdmain::UpperCaseOutsideCharacters("movlw 'a'"), "MOVLW 'a'");
  EXPECT_EQ(qdmain::UpperCaseOutsideCharacters("movlw h'ff'"), "MOVLW H'FF'");
  EXPECT_EQ(qdmain::UpperCaseOutsideCharacters("'x' 'ab' '''"), "'x' 'AB' '''");
}

}  // namespace
