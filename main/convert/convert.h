// The two source converters between the assembler dialects, on text alone:
// TASM source (our assembler's dialect) to MPASM source (option 8) and back
// (option 9). Both are field rewriters, not assemblers: they cut each line into
// fields, apply a fixed set of rules and write the fields out again. The
// screens that run them are in main/convert/screen.h.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qdmain {

// Upper-cases the text except the character of a character constant: an
// apostrophe that does not follow a letter or digit, one character, an
// apostrophe ('a' stays 'a'; H'ff' is a number and becomes H'FF').
std::string UpperCaseOutsideCharacters(std::string_view text);

// ---- TASM to MPASM ---------------------------------------------------------

// One line's fields while its characters are read, and the tokenizer state.
// Field 0 the label, 1 the mnemonic or directive, 2 the first operand, 3 a
// second operand (beginning with its comma), 4 the comment.
struct TasmToMpasm {
  std::array<std::string, 11> SourceFields;
  int Field = 0;
  bool InComment = false;
  char Previous = 0;  // 0 when empty
  bool AfterCarriageReturn = false;

  std::vector<std::string> Lines;  // the output so far
  bool LowLocationsAdded = false;  // GOTO 5, NOP, NOP, NOP written for ".ORG 4"
  bool OriginSeen = false;         // a ".ORG" line has been written
  // The first ".ORG" was ".ORG 4": the next line gives location 4 its word.
  bool LocationFourPending = false;
};

// The three lines every converted MPASM file begins with.
std::vector<std::string> MpasmHeaderLines(std::string_view device, std::string_view chosen_path,
                                          std::string_view output_path, std::string_view date,
                                          std::string_view time);

// Takes one source character.
void FeedTasmCharacter(TasmToMpasm& conversion, char character);
// Applies the rewriting rules to the fields, writes the line (tab-separated)
// and starts the next line.
void EmitMpasmLine(TasmToMpasm& conversion);
// A whole source: every character, then the last line (so a source that ends
// with its line end gives one empty line at the end). Header not included.
// The character constants ';' and ',' are taken whole here.
TasmToMpasm ConvertTasmText(std::string_view source);

// ---- MPASM to TASM ---------------------------------------------------------

inline constexpr int kMpasmFieldCount = 10;
// Fields 1 to 10 of the code part, with room beyond for the rules that write
// the one or two fields after a keyword in field 9 or 10.
using MpasmFields = std::array<std::string, kMpasmFieldCount + 3>;

// A CBLOCK keyword as the screen reports it: the keyword's field and the
// block's start value.
struct CblockReport {
  std::string Field;
  int StartValue = 0;
};

struct MpasmToTasm {
  std::string Radix = "HEX";  // "R=DEC" after a LIST line that sets the decimal radix
  bool InBlock = false;
  int BlockField = 0;   // the field the CBLOCK keyword stood in
  int BlockValue = 0;   // the next value to give
  std::string Pending;  // the characters of the line being read
  // The output line of the first ".ORG", before which later equates go; -1
  // until there is one.
  std::ptrdiff_t OriginLine = -1;

  std::vector<std::string> Lines;  // the output so far
  std::vector<CblockReport> Blocks;
};

// The three lines every converted TASM file begins with.
std::vector<std::string> TasmHeaderLines(std::string_view chosen_path, std::string_view output_path,
                                         std::string_view date, std::string_view time);

// The code part cut at blanks and tabs into fields 1 to 10 (field 1 the label
// column, empty when the code part begins with a blank); returns the number of
// the last field.
int CutMpasmFields(std::string_view code_part, MpasmFields& fields);

// A number after a keyword, from MPASM to TASM notation, in the radix given.
std::string ConvertMpasmNumber(const std::string& number, std::string_view radix);

// EQU, SET (already renamed EQU) or ORG in field `k`: the dot in front, the
// directive moved to field 2, and the number after it converted.
void PlaceDirective(MpasmFields& fields, int k, std::string_view radix);

// One line, without its line feed: converts it and appends what it becomes.
void ProcessMpasmLine(MpasmToTasm& conversion, std::string_view line_text);
// Takes one source character; a line feed ends the line.
void FeedMpasmCharacter(MpasmToTasm& conversion, char character);
// The end of the source: a last line without a line feed, then the end line.
void FinishMpasmText(MpasmToTasm& conversion);
// A whole source, the end line included; header not included.
MpasmToTasm ConvertMpasmText(std::string_view source);

}  // namespace qdmain
