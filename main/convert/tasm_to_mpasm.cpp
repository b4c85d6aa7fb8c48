// TASM source to MPASM source: a character tokenizer fills the field table,
// and each line's fields are rewritten and written out separated by tabs.
#include "common/dos/numbers.h"
#include "common/text/text.h"
#include "main/convert/convert.h"

namespace qdmain {

namespace {

constexpr char kTab = '\t';
constexpr char kLineFeed = '\n';
constexpr char kCarriageReturn = '\r';
// Passed over like the line feed.
constexpr char kIgnoredCharacter = 20;
constexpr int kCommentField = 4;
// The last field a further blank or comma outside a comment moves on to: the
// fields after it would not reach the output.
constexpr int kLastOperandField = 4;

bool IsAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || qd::UpperChar(c) != qd::LowerChar(c);
}

bool StartsWith(std::string_view text, char c) {
  return !text.empty() && text.front() == c;
}

// The ORG operand as TASM reads it: "$" hexadecimal, otherwise decimal.
double OriginValue(const std::string& operand) {
  if (StartsWith(operand, '$')) return qd::ParseNumber("&H" + operand.substr(1));
  return qd::ParseNumber(operand);
}

}  // namespace

std::string UpperCaseOutsideCharacters(std::string_view text) {
  std::string result(text);
  for (std::size_t i = 0; i < result.size(); ++i) {
    const bool constant = result[i] == '\'' && (i == 0 || !IsAlphanumeric(text[i - 1])) &&
                          i + 2 < result.size() && text[i + 2] == '\'';
    if (constant) {
      i += 2;  // the character and its closing apostrophe stay as written
      continue;
    }
    result[i] = qd::UpperChar(result[i]);
  }
  return result;
}

std::vector<std::string> MpasmHeaderLines(std::string_view device, std::string_view chosen_path,
                                          std::string_view output_path, std::string_view date,
                                          std::string_view time) {
  std::string first = "; CONVERTED TASM PIC";
  first.append(device).append(" ").append(chosen_path).append(" TO MPASM ").append(output_path);
  first.append(" ").append(date).append(" ").append(time);
  std::string list = "        list p=";
  list.append(device).append(",r=dec");
  return {first, "", list};
}

void FeedTasmCharacter(TasmToMpasm& conversion, char character) {
  TasmToMpasm& c = conversion;
  const bool after_carriage_return = c.AfterCarriageReturn;
  c.AfterCarriageReturn = character == kCarriageReturn;
  if (character == kLineFeed || character == kIgnoredCharacter) {
    // A line feed alone ends a line too, as Linux editors save them; after a
    // carriage return it only completes the DOS line end.
    if (character == kLineFeed && !after_carriage_return) {
      EmitMpasmLine(c);
      return;
    }
    c.Previous = character;
    return;
  }
  if (character == kCarriageReturn) {
    EmitMpasmLine(c);
    return;
  }
  if (character == kTab) character = ' ';
  const char previous = c.Previous;
  c.Previous = character;
  if (character == ' ' && previous == ' ') return;
  if (character == ';') {
    c.InComment = true;
    c.Field = kCommentField;
    c.SourceFields[kCommentField] += " ;";
    return;
  }
  auto& field = c.SourceFields[static_cast<std::size_t>(c.Field)];
  if (!c.InComment) {
    // A blank after an apostrophe belongs to a character constant (' ').
    if (character == ' ' && previous != '\'') {
      if (c.Field < kLastOperandField) {
        ++c.Field;
      } else {
        field += ' ';
      }
      return;
    }
    if (character == ',') {
      if (c.Field < kLastOperandField) ++c.Field;
      c.SourceFields[static_cast<std::size_t>(c.Field)] += ',';
      return;
    }
  }
  field += character;
}

void EmitMpasmLine(TasmToMpasm& conversion) {
  auto& f = conversion.SourceFields;
  // OPTION names an instruction in MPASM: a TASM symbol of that name is renamed.
  if (f[0] == "OPTION:") f[0] = "OPSHUN:";
  if (f[2] == "OPTION") f[2] = "OPSHUN";
  if (!f[0].empty() && f[0].back() == ':') f[0].pop_back();
  f[0] = qd::Upper(f[0]);
  if (StartsWith(f[1], '.')) f[1].erase(0, 1);
  const std::string directive = qd::Upper(f[1]);

  // Our assembler gives the line after its first ".ORG" the word GOTO 5 at
  // location 4 unless that line holds an instruction of its own (an empty
  // line, a comment, a label alone, another ".ORG" or ".END" do not).
  if (conversion.LocationFourPending) {
    conversion.LocationFourPending = false;
    if (directive.empty() || directive == "ORG" || directive == "END") {
      conversion.Lines.push_back(std::string(1, kTab) + "GOTO 5");
    }
  }
  // Our assembler's programs start at 4 and leave locations 0-3 to the
  // programmer; an MPASM file must say what goes there.
  if (directive == "ORG" && OriginValue(f[2]) == 4) {
    for (const char* line : {"ORG 0", "GOTO 5", "NOP", "NOP", "NOP"}) {
      conversion.Lines.push_back(std::string(1, kTab) + line);
    }
    conversion.LowLocationsAdded = true;
    conversion.LocationFourPending = !conversion.OriginSeen;
  }
  if (directive == "ORG") conversion.OriginSeen = true;
  if (StartsWith(f[2], '%')) {
    f[2] = "B'" + f[2].substr(1) + "'";
  } else if (StartsWith(f[2], '$')) {
    f[2] = "H'" + f[2].substr(1) + "'";
  }
  if (f[1] == "AVSYM") f[1] = ";" + f[1];
  f[1] = UpperCaseOutsideCharacters(f[1] + " " + f[2]);
  if (StartsWith(f[0], '#')) {
    f[1] += ' ';
    if (StartsWith(f[3], '$')) {
      f[3] = "H'" + f[3].substr(1, 2) + "'" + (f[3].size() > 3 ? f[3].substr(3) : std::string());
    }
    if (StartsWith(f[4], ',')) {
      f[3] += f[4];
      f[4].clear();
    }
  }
  if (StartsWith(f[3], ',')) {
    f[1] += f[3];
    f[3].clear();
  }
  conversion.Lines.push_back(f[0] + kTab + f[1] + kTab + f[3] + kTab + f[4]);

  for (std::string& field : f) field.clear();
  conversion.Field = 0;
  conversion.InComment = false;
  conversion.Previous = 0;
}

TasmToMpasm ConvertTasmText(std::string_view source) {
  TasmToMpasm conversion;
  for (std::size_t i = 0; i < source.size(); ++i) {
    // The constants ';' and ',' are characters: neither begins the comment
    // nor moves to the next field.
    const bool quoted = !conversion.InComment && source[i] == '\'' &&
                        !IsAlphanumeric(conversion.Previous) &&
                        (source.compare(i, 3, "';'") == 0 || source.compare(i, 3, "','") == 0);
    if (quoted) {
      auto& field = conversion.SourceFields[static_cast<std::size_t>(conversion.Field)];
      field.append(source.substr(i, 3));
      conversion.Previous = '\'';
      conversion.AfterCarriageReturn = false;
      i += 2;
      continue;
    }
    FeedTasmCharacter(conversion, source[i]);
  }
  EmitMpasmLine(conversion);
  return conversion;
}

}  // namespace qdmain
