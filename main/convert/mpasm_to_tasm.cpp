// MPASM source to TASM source, line by line: comment split, the code part
// upper-cased and cut into fields, CBLOCK blocks turned into equates, one
// keyword rule per line, then the fields written out in fixed columns.

#include <cctype>

#include "common/dos/numbers.h"
#include "common/text/text.h"
#include "main/convert/convert.h"

namespace qdmain {

namespace {

constexpr char kLineFeed = '\n';
// What marks an expanded special instruction; the source statement follows it.
constexpr char kExpansionMarker[] = "  ; ###";
constexpr char kEightBlanks[] = "        ";
constexpr std::size_t kCommentColumn = 30;
constexpr char kDecimalRadix[] = "R=DEC";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLetterOrDigit(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

using qd::HexDigit;

// Leading hexadecimal digits as a value; none read as 0. The value stops
// growing at seven digits, so that no text can overflow it.
int HexValue(std::string_view text) {
  int value = 0;
  for (const char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) break;
    if (value < 0x1000000) value = value * 16 + digit;
  }
  return value;
}

// The text of a quoted number (B'..', D'..', H'..') without its prefix and
// closing apostrophe, with whatever followed the apostrophe kept.
std::string QuotedDigits(const std::string& number) {
  const std::size_t close = number.find('\'', 2);
  if (close == std::string::npos) return number.substr(2);
  return number.substr(2, close - 2) + number.substr(close + 1);
}

// Hexadecimal digits keep their number; one digit gets a "0" in front.
std::string TasmHex(std::string digits) {
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return std::string(1, '$').append(digits);
}

struct Expansion {
  std::string_view keyword;
  std::string_view mnemonic;  // what the keyword's field becomes
  std::string_view flag;      // the STATUS bit operand, or empty
  std::string_view second;    // the extra line's instruction, or empty
};

// The special instructions: the one-line ones name their STATUS bit, the
// two-line ones a skip on a STATUS bit and the instruction that follows it.
constexpr Expansion kExpansions[] = {
    {"CLRC", "BCF", "STATUS,C", ""},           {"CLRDC", "BCF", "STATUS,DC", ""},
    {"CLRZ", "BCF", "STATUS,Z", ""},           {"SETC", "BSF", "STATUS,C", ""},
    {"SETDC", "BSF", "STATUS,DC", ""},         {"SETZ", "BSF", "STATUS,Z", ""},
    {"SKPC", "BTFSS", "STATUS,C", ""},         {"SKPDC", "BTFSS", "STATUS,DC", ""},
    {"SKPZ", "BTFSS", "STATUS,Z", ""},         {"SUBCF", "BTFSC", "STATUS,C", "DECF "},
    {"SUBDCF", "BTFSC", "STATUS,DC", "DECF "}, {"ADDCF", "BTFSC", "STATUS,C", "INCF "},
    {"ADDDCF", "BTFSC", "STATUS,DC", "INCF "}, {"BC", "BTFSC", "STATUS,C", "GOTO "},
    {"BDC", "BTFSC", "STATUS,DC", "GOTO "},    {"BNC", "BTFSS", "STATUS,C", "GOTO "},
    {"BNDC", "BTFSS", "STATUS,DC", "GOTO "},   {"BZ", "BTFSC", "STATUS,Z", "GOTO "},
};

// Rewrites field k when it names a special instruction; false when it names none.
bool ExpandSpecial(MpasmFields& fields, std::size_t k, const std::string& code_part,
                   std::string& extra_line) {
  const std::string marker = kExpansionMarker + code_part;
  std::string& keyword = fields[k];
  std::string& target = fields[k + 1];
  std::string& after = fields[k + 2];
  if (keyword == "MOVFW") {
    keyword = "MOVF";
    target += ",W" + std::string(kEightBlanks) + marker;
    return true;
  }
  if (keyword == "TSTF") {
    keyword = "MOVF";
    target += ",F" + marker;
    return true;
  }
  if (keyword == "B") {
    keyword = "GOTO " + target + kEightBlanks + marker;
    target.clear();
    return true;
  }
  if (keyword == "NEGF") {
    extra_line = "INCF " + target + after + kExpansionMarker;
    keyword = "COMF";
    if (!target.empty()) target.back() = 'F';
    after = marker;
    return true;
  }
  for (const Expansion& expansion : kExpansions) {
    if (keyword != expansion.keyword) continue;
    keyword = std::string(expansion.mnemonic);
    if (expansion.second.empty()) {
      target = std::string(expansion.flag) + marker;
    } else {
      extra_line = std::string(expansion.second) + target + after + kExpansionMarker;
      target = std::string(expansion.flag);
      after = marker;
    }
    return true;
  }
  return false;
}

// "#DEFINE": the first H'..' field from k on becomes its value in decimal.
void ConvertDefineValue(MpasmFields& fields, std::size_t k, std::size_t last) {
  for (std::size_t j = k; j <= last; ++j) {
    std::string& field = fields[j];
    if (!StartsWith(field, "H'")) continue;
    const std::size_t close = field.find('\'', 2);
    const std::string rest = close == std::string::npos ? std::string() : field.substr(close + 1);
    field = qd::NumText(HexValue(std::string_view(field).substr(2))) + rest;
    return;
  }
}

// The radix a LIST line sets: the text from "R=" up to the blank, tab or
// comma that ends that option.
std::string ListRadix(const std::string& code_part, std::size_t at) {
  std::size_t end = at;
  while (end < code_part.size() && !IsBlank(code_part[end]) && code_part[end] != ',') ++end;
  return code_part.substr(at, end - at);
}

// What a line became, for the place it is written in.
enum class LineKind { kOther, kEquate, kOrigin };

// The literal instructions, whose operand is a number to convert.
bool IsLiteralInstruction(std::string_view field) {
  constexpr std::string_view kLiterals[] = {"MOVLW", "RETLW", "ADDLW", "SUBLW",
                                            "ANDLW", "IORLW", "XORLW"};
  for (const std::string_view mnemonic : kLiterals) {
    if (field == mnemonic) return true;
  }
  return false;
}

// Runs the first keyword rule that matches a field, from field 1 on. A rule
// matches a whole field, so that a label or an operand that only begins or
// ends like a keyword (SETLW, LISTOUT) is not taken for it.
LineKind ApplyKeywordRules(MpasmToTasm& conversion, MpasmFields& fields, int last,
                           const std::string& code_part, std::string& extra_line) {
  const auto last_field = static_cast<std::size_t>(last);
  for (std::size_t k = 1; k <= last_field; ++k) {
    std::string& field = fields[k];
    if (field == "#DEFINE") {
      ConvertDefineValue(fields, k, last_field);
      return LineKind::kEquate;
    }
    if (field == "TITLE") {
      field = "; TITLE";
      return LineKind::kOther;
    }
    if (ExpandSpecial(fields, k, code_part, extra_line)) return LineKind::kOther;
    if (field == "EQU") {
      PlaceDirective(fields, static_cast<int>(k), conversion.Radix);
      return LineKind::kEquate;
    }
    if (field == "ORG") {
      PlaceDirective(fields, static_cast<int>(k), conversion.Radix);
      fields[4] += "; CHECK ORG!";
      return LineKind::kOrigin;
    }
    if (field == "END") {
      field.clear();  // the end line is written once, at the end of the file
      return LineKind::kOther;
    }
    if (field == "SET") {
      field = "EQU";
      PlaceDirective(fields, static_cast<int>(k), conversion.Radix);
      return LineKind::kEquate;
    }
    if (IsLiteralInstruction(field)) {
      fields[k + 1] = ConvertMpasmNumber(fields[k + 1], conversion.Radix);
      return LineKind::kOther;
    }
    if (field == "LIST") {
      fields[1].clear();
      fields[2].assign(1, ';');
      fields[3].clear();
      fields[4] = code_part;
      if (const std::size_t at = code_part.find("R="); at != std::string::npos) {
        conversion.Radix = ListRadix(code_part, at);
      }
      return LineKind::kOther;
    }
  }
  return LineKind::kOther;
}

// Our assembler takes equates and defines only before its first ".ORG": one
// that comes later goes in before that line, after the equates already there.
void WriteLine(MpasmToTasm& conversion, std::string line, LineKind kind) {
  if (kind == LineKind::kEquate && conversion.OriginLine >= 0) {
    const auto at = conversion.Lines.begin() + static_cast<std::ptrdiff_t>(conversion.OriginLine);
    conversion.Lines.insert(at, std::move(line));
    ++conversion.OriginLine;
    return;
  }
  if (kind == LineKind::kOrigin && conversion.OriginLine < 0) {
    conversion.OriginLine = static_cast<std::ptrdiff_t>(conversion.Lines.size());
  }
  conversion.Lines.push_back(std::move(line));
}

// A label or an equate name in the label column, padded or cut to the
// column's width: a name whose colon just fills it loses the blank after it
// (ABCDEFGHI:NOP), which the assembler reads. Two kinds keep a blank after
// the name: one before a directive (NAME:.EQU would be read as one word),
// and one too long for its colon to fit, written whole with colon and blank.
std::string LabelColumn(std::string label, bool before_directive) {
  if (!label.empty() && label.front() != '#' && label.back() != ':') label += ": ";
  const std::size_t width = label.size() > 12 ? 16 : 10;
  std::string name = label;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty() && (name.size() > width || (before_directive && name.size() == width))) return name + " ";
  label.resize(width, ' ');
  return label;
}

// Where a line's comment begins: at the first ";" that is not the constant ';'.
std::size_t CommentStart(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'' && (i == 0 || !IsLetterOrDigit(text[i - 1])) &&
        text.compare(i, 3, "';'") == 0) {
      i += 2;
      continue;
    }
    if (text[i] == ';') return i;
  }
  return std::string_view::npos;
}

// Inside a CBLOCK block: one equate per name in the keyword's field.
void WriteBlockEquates(MpasmToTasm& conversion, const std::string& names) {
  std::size_t start = 0;
  const std::string listed = names + ",";
  for (std::size_t comma = listed.find(','); comma != std::string::npos;
       comma = listed.find(',', start)) {
    const std::string name = listed.substr(start, comma - start);
    start = comma + 1;
    // "A,,B" or a trailing comma names nothing there: no value is used up.
    if (name.empty()) continue;
    // A name too long for the 10 columns is written whole, with its colon.
    const std::string label =
        name.size() < 10 ? (name + ":" + std::string(10, ' ')).substr(0, 10) : name + ":";
    const int value = conversion.BlockValue++;
    WriteLine(conversion, label + " .EQU $" + (value < 16 ? "0" : "") + qd::HexText(value),
              LineKind::kEquate);
  }
}

}  // namespace

std::vector<std::string> TasmHeaderLines(std::string_view chosen_path, std::string_view output_path,
                                         std::string_view date, std::string_view time) {
  std::string first = ";CONVERTED MPASM FILE ";
  first.append(chosen_path);
  std::string second = ";       TO TASM  FILE ";
  second.append(output_path).append(" ").append(date).append(" ").append(time);
  return {first, second, ""};
}

int CutMpasmFields(std::string_view code_part, MpasmFields& fields) {
  int k = 1;
  for (std::size_t i = 0; i < code_part.size(); ++i) {
    const char c = code_part[i];
    if (k < kMpasmFieldCount && IsBlank(c)) {
      // A run of blanks separates once; the last field runs to the end.
      while (i + 1 < code_part.size() && IsBlank(code_part[i + 1])) ++i;
      ++k;
      continue;
    }
    fields[static_cast<std::size_t>(k)] += c;
  }
  return k;
}

std::string ConvertMpasmNumber(const std::string& number, std::string_view radix) {
  if (StartsWith(number, ".")) return number.substr(1);
  if (StartsWith(number, "%")) return number;
  if (qd::ParseNumber(number) > 0) {
    if (radix == kDecimalRadix) return number;
    return TasmHex(number);
  }
  if (number == "0") return number;
  if (StartsWith(number, "0X")) return TasmHex(number.substr(2));
  if (StartsWith(number, "0")) return TasmHex(number.substr(1));
  if (StartsWith(number, "B'")) return std::string(1, '%').append(QuotedDigits(number));
  if (StartsWith(number, "D'")) return QuotedDigits(number);
  if (StartsWith(number, "H'")) return std::string(1, '$').append(QuotedDigits(number));
  return number;
}

void PlaceDirective(MpasmFields& fields, int k, std::string_view radix) {
  std::string& directive = fields[static_cast<std::size_t>(k)];
  directive = std::string(1, '.').append(directive);
  if (k == 1) {
    // A directive written from column 1: everything moves one field up, so
    // that it stands where a directive stands, with no label.
    for (std::size_t j = fields.size() - 1; j > 1; --j) fields[j] = std::move(fields[j - 1]);
    fields[1].clear();
    k = 2;
  }
  while (k != 2) {
    for (std::size_t j = 1; j + 1 < fields.size(); ++j) fields[j] = std::move(fields[j + 1]);
    fields.back().clear();
    --k;
  }
  fields[3] = ConvertMpasmNumber(fields[3], radix);
}

void ProcessMpasmLine(MpasmToTasm& conversion, std::string_view line_text) {
  std::string text(line_text);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  if (text.empty()) {
    conversion.Lines.emplace_back();
    return;
  }
  const std::size_t semicolon = CommentStart(text);
  const std::string comment =
      semicolon == std::string::npos ? std::string() : text.substr(semicolon);
  const std::string code_part = UpperCaseOutsideCharacters(text.substr(0, semicolon));
  MpasmFields fields;
  const int last = CutMpasmFields(code_part, fields);

  if (!conversion.InBlock) {
    for (int p = 1; p <= last; ++p) {
      const std::string& field = fields[static_cast<std::size_t>(p)];
      if (field != "CBLOCK") continue;
      const std::string& start = fields[static_cast<std::size_t>(p) + 1];
      conversion.InBlock = true;
      conversion.BlockField = p;
      conversion.BlockValue = start.size() > 2 ? HexValue(std::string_view(start).substr(2)) : 0;
      conversion.Blocks.push_back({field, conversion.BlockValue});
      return;
    }
  } else {
    const std::string& names = fields[static_cast<std::size_t>(conversion.BlockField)];
    if (names == "ENDC") {
      conversion.InBlock = false;
    } else if (!names.empty()) {
      WriteBlockEquates(conversion, names);
    }
    return;
  }

  std::string extra_line;
  const LineKind kind = ApplyKeywordRules(conversion, fields, last, code_part, extra_line);

  std::string line =
      LabelColumn(fields[1], !fields[2].empty() && fields[2].front() == '.') + fields[2] + " " +
      fields[3] + " " + fields[4] + fields[5];
  // Fields after the fifth follow it, each after one blank, so nothing is lost.
  for (std::size_t j = 6; j < fields.size(); ++j) {
    if (!fields[j].empty()) line += " " + fields[j];
  }
  if (line.size() < kCommentColumn) {
    line.resize(kCommentColumn, ' ');
  } else {
    line += ' ';
  }
  WriteLine(conversion, line + comment, kind);
  if (!extra_line.empty()) {
    conversion.Lines.push_back(kEightBlanks + extra_line);
    conversion.Lines.emplace_back();
  }
}

void FeedMpasmCharacter(MpasmToTasm& conversion, char character) {
  if (character != kLineFeed) {
    conversion.Pending += character;
    return;
  }
  ProcessMpasmLine(conversion, conversion.Pending);
  conversion.Pending.clear();
}

void FinishMpasmText(MpasmToTasm& conversion) {
  // A last line without a line feed is a line like the others.
  if (!conversion.Pending.empty()) {
    ProcessMpasmLine(conversion, conversion.Pending);
    conversion.Pending.clear();
  }
  conversion.Lines.push_back(std::string(kEightBlanks) + ".END");
}

MpasmToTasm ConvertMpasmText(std::string_view source) {
  MpasmToTasm conversion;
  for (const char character : source) FeedMpasmCharacter(conversion, character);
  FinishMpasmText(conversion);
  return conversion;
}

}  // namespace qdmain
