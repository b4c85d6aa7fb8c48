// MPASM source lines as TASM lines: fields, keyword rules, expansions, CBLOCK
// blocks, numbers in both radixes and the fixed columns of the output.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "main/convert/convert.h"

namespace {

using Lines = std::vector<std::string>;

// The output line padded with blanks to the comment column.
std::string To30(std::string line) {
  line.resize(30, ' ');
  return line;
}
const std::string kTen(10, ' ');

// The lines a source converts to, without the end line every file gets.
Lines Converted(const std::string& source) {
  Lines lines = qdmain::ConvertMpasmText(source).Lines;
  EXPECT_EQ(lines.back(), "        .END");
  lines.pop_back();
  return lines;
}

struct LineCase {
  const char* name;
  std::string source;  // lines ended by LF
  Lines expected;
};

// A failing case is named by its name, not its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

const LineCase kLineCases[] = {
    {"LiteralInHexRadix", "\tMOVLW\t5\n", {To30(kTen + "MOVLW $05 ")}},
    {"LiteralInDecimalRadix",
     "\tLIST P=16F84,R=DEC\n\tMOVLW\t5\n",
     {kTen + ";  \tLIST P=16F84,R=DEC ", To30(kTen + "MOVLW 5 ")}},
    {"RadixEndsAtBlankBeforeComment",
     "\tlist p=16f84, r=dec ; decimal\n\tmovlw 10\n",
     {kTen + ";  \tLIST P=16F84, R=DEC  ; decimal", To30(kTen + "MOVLW 10 ")}},
    {"RadixOtherThanDecimal",
     "\tLIST R=HEX\n\tMOVLW 10\n",
     {To30(kTen + ";  \tLIST R=HEX"), To30(kTen + "MOVLW $10 ")}},
    {"EquateWithLabel", "COUNT1 EQU 0x20\n", {To30("COUNT1:   .EQU $20 ")}},
    {"EquateLabelAfterTab", "\tCOUNT1 EQU 0x20\n", {To30("COUNT1:   .EQU $20 ")}},
    {"SetBecomesEquate", "LIMIT SET D'100'\n", {To30("LIMIT:    .EQU 100 ")}},
    {"DirectiveInLabelColumn", "ORG 0x000\n", {kTen + ".ORG $000 ; CHECK ORG! "}},
    {"OriginChecked", "\tORG 0\n", {To30(kTen + ".ORG 0 ; CHECK ORG!")}},
    {"EndBecomesBlanks", "\tEND\n", {To30("")}},
    {"TitleBecomesComment", "\tTITLE \"Blink\"\n", {To30(kTen + "; TITLE \"BLINK\" ")}},
    {"DefineValueInDecimal", "#define PAGE0 BCF H'03',5\n", {To30("#DEFINE   PAGE0 BCF  3,5")}},
    {"CommentOnly", "; all about it\n", {std::string(30, ' ') + "; all about it"}},
    {"CommentAfterCode", "\tNOP\t\t; wait\n", {To30(kTen + "NOP  ") + "; wait"}},
    {"EmptyAndBlankLines", "\n \t\r\n", {"", ""}},
    // A name is padded or cut to its column: one whose colon just fills it
    // is followed at once by the mnemonic, and one whose colon would be cut
    // off is written whole with its colon and one blank. Before a directive
    // the blank stays (NINECHARS: .EQU).
    {"LabelOfEightCharacters", "ABCDEFGH NOP\n", {To30("ABCDEFGH: NOP  ")}},
    {"LabelOfNineCharacters", "ABCDEFGHI NOP\n", {To30("ABCDEFGHI:NOP  ")}},
    {"LabelOfTenCharacters", "ABCDEFGHIJ NOP\n", {To30("ABCDEFGHIJ: NOP  ")}},
    {"LabelOfElevenCharacters", "ABCDEFGHIJK NOP\n", {To30("ABCDEFGHIJK:    NOP  ")}},
    {"LabelOfFourteenCharacters", "ABCDEFGHIJKLMN NOP\n", {To30("ABCDEFGHIJKLMN: NOP  ")}},
    {"LabelOfFifteenCharacters", "ABCDEFGHIJKLMNO NOP\n", {To30("ABCDEFGHIJKLMNO:NOP  ")}},
    {"LongEquateName", "VueltasHorario EQU 0x0D\n", {To30("VUELTASHORARIO: .EQU $0D ")}},
    {"NineCharacterEquateName", "NINECHARS EQU 1\n", {To30("NINECHARS: .EQU $01 ")}},
    {"LabelWithColon", "DONE: NOP\n", {To30("DONE:     NOP  ")}},
    {"LongLabelWithColon", "ABCDEFGHI: NOP\n", {To30("ABCDEFGHI:NOP  ")}},
    // Keyword rules match whole fields only.
    {"LabelEndingInLw", "SETLW movlw 0x10\n", {To30("SETLW:    MOVLW $10 ")}},
    {"OperandBeginningWithList", "\tcall LISTOUT\n", {To30(kTen + "CALL LISTOUT ")}},
    // A quoted semicolon is a character, not the start of the comment.
    {"QuotedSemicolon", "\tmovlw ';' ; semi\n", {To30(kTen + "MOVLW ';' ") + "; semi"}},
    {"QuotedComma", "\tmovlw ','\n", {To30(kTen + "MOVLW ',' ")}},
    {"ApostropheAfterALetterCloses", "\tmovlw 'a';'b\n", {To30(kTen + "MOVLW 'a' ") + ";'b"}},
    {"FieldsAfterTheFifthKept", "\tDT 1, 2, 3, 4, 5\n", {To30(kTen + "DT 1, 2,3, 4, 5")}},
    {"KeywordSpelledInLabelColumn", "END NOP\n", {To30(kTen + "NOP  ")}},
    {"UnknownSpecialPassesThrough", "\tSKPNZ\n", {To30(kTen + "SKPNZ  ")}},
    // Numbers after a keyword.
    {"Binary", "\tMOVLW B'00001111'\n", {To30(kTen + "MOVLW %00001111 ")}},
    {"ShortBinary", "\tMOVLW B'101'\n", {To30(kTen + "MOVLW %101 ")}},
    {"Decimal", "\tMOVLW D'10'\n", {To30(kTen + "MOVLW 10 ")}},
    {"DecimalDot", "\tMOVLW .20\n", {To30(kTen + "MOVLW 20 ")}},
    {"QuotedHexadecimal", "\tMOVLW H'FF'\n", {To30(kTen + "MOVLW $FF ")}},
    {"CStyleHexadecimal", "\tRETLW 0x1f\n", {To30(kTen + "RETLW $1F ")}},
    {"LeadingZeroHexadecimal", "\tANDLW 0FF\n", {To30(kTen + "ANDLW $FF ")}},
    {"CharacterUpperCase", "\tMOVLW 'A'\n", {To30(kTen + "MOVLW 'A' ")}},
    {"CharacterKeepsItsCase", "\tMOVLW 'a'\n", {To30(kTen + "MOVLW 'a' ")}},
    {"WideHexadecimalKeepsEveryDigit", "\tMOVLW 0x100\n", {To30(kTen + "MOVLW $100 ")}},
    {"WideEquate", "COUNT EQU 0x1FF\n", {To30("COUNT:    .EQU $1FF ")}},
    {"WideNumberInHexRadix", "\tMOVLW 100\n", {To30(kTen + "MOVLW $100 ")}},
    {"ZeroAndNames",
     "\tMOVLW 0\n\tMOVLW LIMIT\n",
     {To30(kTen + "MOVLW 0 "), To30(kTen + "MOVLW LIMIT ")}},
    // The special instructions.
    {"MoveFileToW", "\tMOVFW\tCOUNT\n", {kTen + "MOVF COUNT,W          ; ###\tMOVFW\tCOUNT  "}},
    {"TestFile", "\tTSTF COUNT\n", {kTen + "MOVF COUNT,F  ; ###\tTSTF COUNT  "}},
    {"ClearCarry", "\tCLRC\n", {kTen + "BCF STATUS,C  ; ###\tCLRC  "}},
    {"SkipOnZero", "\tSKPZ\n", {kTen + "BTFSS STATUS,Z  ; ###\tSKPZ  "}},
    {"Branch", "\tB LOOP\n", {kTen + "GOTO LOOP          ; ###\tB LOOP   "}},
    {"BranchOnZero",
     "\tBZ\tLOOP\n",
     {kTen + "BTFSC STATUS,Z   ; ###\tBZ\tLOOP ", "        GOTO LOOP  ; ###", ""}},
    {"SubtractCarry",
     "\tSUBCF COUNT, W\n",
     {kTen + "BTFSC STATUS,C   ; ###\tSUBCF COUNT, W ", "        DECF COUNT,W  ; ###", ""}},
    {"Negate",
     "\tNEGF REG,W\n",
     {kTen + "COMF REG,F   ; ###\tNEGF REG,W ", "        INCF REG,W  ; ###", ""}},
    {"ExpansionKeepsComment",
     "L1 SETC ; carry\n",
     {"L1:       BSF STATUS,C  ; ###L1 SETC   ; carry"}},
};

class MpasmLine : public testing::TestWithParam<LineCase> {};

TEST_P(MpasmLine, ConvertsAsTheRulesSay) {
  const LineCase& c = GetParam();
  EXPECT_EQ(Converted(c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, MpasmLine, testing::ValuesIn(kLineCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(MpasmBlock, OneEquatePerNameAndNothingElse) {
  const qdmain::MpasmToTasm conversion = qdmain::ConvertMpasmText(
      "\tCBLOCK 0x20 ; variables\n\tCOUNT1 ; first\n\tCOUNT2,COUNT3\n\tENDC\n"
      "\tcblock H'0E'\n\tA,,B,\n\tIGNORED TOO\n\n\tendc\n\tNOP\n");
  EXPECT_EQ(conversion.Lines,
            (Lines{"COUNT1:    .EQU $20", "COUNT2:    .EQU $21", "COUNT3:    .EQU $22",
                   "A:         .EQU $0E", "B:         .EQU $0F", "IGNORED:   .EQU $10", "",
                   To30(kTen + "NOP  "), "        .END"}));
  ASSERT_EQ(conversion.Blocks.size(), 2U);
  EXPECT_EQ(conversion.Blocks[0].Field, "CBLOCK");
  EXPECT_EQ(conversion.Blocks[0].StartValue, 32);
  EXPECT_EQ(conversion.Blocks[1].StartValue, 14);
}

TEST(MpasmBlock, NamesLongerThanTheColumnAreWrittenWhole) {
  // Only the whole keyword ends the block, so a name may begin with ENDC.
  EXPECT_EQ(Converted("\tCBLOCK 0x0C\n\tVueltasHorario\n\tENDCOUNT,NINECHARS,TENCHARSXX\n"
                      "\tENDC\n"),
            (Lines{"VUELTASHORARIO: .EQU $0C", "ENDCOUNT:  .EQU $0D", "NINECHARS: .EQU $0E",
                   "TENCHARSXX: .EQU $0F"}));
}

// Our assembler reads equates and defines only before its first ".ORG": those
// after it are written before that line, in their order.
TEST(MpasmText, EquatesAfterTheFirstOrgGoBeforeIt) {
  EXPECT_EQ(Converted("A EQU 1\n\tORG 4\n\tNOP\nBB EQU 2\n\tCBLOCK 0x20\n\tC\n\tENDC\n"
                      "#define D STATUS,0\n\tORG 8\nE SET 3\n\tNOP\n"),
            (Lines{To30("A:        .EQU $01 "), To30("BB:       .EQU $02 "),
                   "C:         .EQU $20", To30("#DEFINE   D STATUS,0  "),
                   To30("E:        .EQU $03 "), kTen + ".ORG $04 ; CHECK ORG! ",
                   To30(kTen + "NOP  "), kTen + ".ORG $08 ; CHECK ORG! ", To30(kTen + "NOP  ")}));
}

TEST(MpasmBlock, NamesStandInTheKeywordsField) {
  // The block's names are read from the field its keyword stood in.
  EXPECT_EQ(Converted("VARS CBLOCK 0x0C\nX Y\nENDC\n"), (Lines{"Y:         .EQU $0C"}));
}

TEST(MpasmText, LineEndsAndALastLineWithoutOne) {
  EXPECT_EQ(Converted("\tNOP\r\n\tNOP\n\tNOP"), Lines(3, To30(kTen + "NOP  ")));
}

TEST(MpasmText, EveryConversionStartsAfresh) {
  // A file that ends inside a block and in the decimal radix leaves nothing behind.
  qdmain::ConvertMpasmText("\tLIST R=DEC\n\tCBLOCK 0x20\n\tA\n");
  EXPECT_EQ(Converted("\tMOVLW 10\n"), (Lines{To30(kTen + "MOVLW $10 ")}));
}

TEST(MpasmText, HeaderNamesFilesAndTime) {
  EXPECT_EQ(
      qdmain::TasmHeaderLines("C:\\ASMCNV\\X.ASM", "C:\\PIC\\X.ASM", "12-23-2026", "10:11:12"),
      (Lines{";CONVERTED MPASM FILE C:\\ASMCNV\\X.ASM",
             ";       TO TASM  FILE C:\\PIC\\X.ASM 12-23-2026 10:11:12", ""}));
}

TEST(MpasmNumber, RadixDecidesPlainNumbersOnly) {
  struct Case {
    const char* number;
    const char* hex_radix;
    const char* decimal_radix;
  };
  const Case cases[] = {
      {"5", "$05", "5"},           {"20", "$20", "20"},           {"0", "0", "0"},
      {"0X5", "$05", "$05"},       {"00", "$00", "$00"},          {".5", "5", "5"},
      {"%0101", "%0101", "%0101"}, {"H'7F'+1", "$7F+1", "$7F+1"}, {"-1", "-1", "-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qdmain::ConvertMpasmNumber(c.number, "HEX"), c.hex_radix) << c.number;
    EXPECT_EQ(qdmain::ConvertMpasmNumber(c.number, "R=DEC"), c.decimal_radix) << c.number;
  }
}

}  // namespace
