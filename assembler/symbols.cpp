// Equates, defines, origins, labels, their sorting and lookups, the number
// notations and the jump allocation of stage 4.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "assembler/assembler.h"
#include "assembler/texts.h"
#include "common/dos/errors.h"
#include "common/dos/numbers.h"
#include "common/text/text.h"

namespace qdprog {

namespace {

std::string WithoutColon(const std::string& name) {
  if (!name.empty() && name.back() == ':') return name.substr(0, name.size() - 1);
  return name;
}

void TrimRight(std::string& text) {
  const auto last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Weighs the characters from the right, each digit by its value times 2 to the
// power of its place; anything but a digit counts 0. The sum is a 16-bit integer
// after every step, as the original's integer variable was.
int16_t BinaryValue(const std::string& body, qd::RuntimeErrors& errors) {
  int16_t sum = 0;
  double weight = 1;
  for (auto it = body.rbegin(); it != body.rend(); ++it) {
    const int digit = (*it >= '0' && *it <= '9') ? *it - '0' : 0;
    if (digit != 0) sum = qd::ToInteger(sum + digit * weight, errors);
    weight *= 2;
  }
  return sum;
}

const std::string& NameOf(const SymbolEntry& entry) { return entry.name; }
const std::string& NameOf(const std::string& entry) { return entry; }

template <typename Entry>
void SortTable(std::vector<Entry>& table, int count) {
  // The gaps are fixed: they decide which of two equal names is reported first.
  int gap = static_cast<int>(qd::RoundHalfEven(count / 2.0));
  while (gap > 0) {
    for (int i = gap; i <= count - 1; ++i) {
      for (int j = i - gap + 1; j >= 1; j -= gap) {
        if (NameOf(table[j + gap]) >= NameOf(table[j])) break;
        std::swap(table[j], table[j + gap]);
      }
    }
    gap = static_cast<int>(qd::RoundHalfEven(gap / 2.0));
  }
}

// The fixed binary search of the sorted tables (entries 1..count): the first
// entry met whose name begins with the key, or 0.
template <typename Entry>
int FindInTable(const std::vector<Entry>& table, int count, const std::string& key) {
  int low = 1, high = count;
  if (count <= 0) return 0;
  while (true) {
    const int middle = (high + low) / 2;
    const std::string& name = NameOf(table[middle]);
    if (name.compare(0, key.size(), key) == 0 && name.size() >= key.size()) return middle;
    if (name > key || name.empty()) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
    if (low > high) return 0;
  }
}

int FindName(const std::vector<SymbolEntry>& table, int count, const std::string& key) {
  return FindInTable(table, count, key);
}

// The name padded or cut to the 10 columns an error line gives it, with room
// for what follows.
std::string NameColumn(const std::string& name) {
  std::string column;
  column.reserve(48);
  column.append(name, 0, 10).resize(10, ' ');
  return column;
}

void ReportDuplicates(AssemblerState& state, AssemblyFiles& files,
                      const std::vector<SymbolEntry>& table, int count, const char* suffix) {
  const auto line_of = [](const SymbolEntry& entry, const char* text) {
    std::string line = NameColumn(entry.name);
    return line.append("$").append(qd::HexText(static_cast<uint16_t>(entry.value))).append(text);
  };
  for (int i = 1; i <= count; ++i) {
    if (i + 1 > count) break;  // entry count + 1 is the empty entry, which no name equals
    if (table[i + 1].name != table[i].name) continue;
    state.ErrorCount += 1;
    files.write_err(line_of(table[i], suffix));
    files.write_err(line_of(table[i + 1], suffix));
    files.show_error_count(state.ErrorCount);
  }
}

}  // namespace

std::string ErrorLine(const std::string& name, const std::string& text, int line) {
  std::string error_line = NameColumn(name);
  return error_line.append(text).append(qd::PrintNumber(line));
}

void ReportError(AssemblerState& state, AssemblyFiles& files, const std::string& line,
                 bool show_count) {
  state.ErrorCount += 1;
  files.write_err(line);
  if (show_count) files.show_error_count(state.ErrorCount);
}

int16_t ReadNumber(const std::string& text, Notation notation, qd::RuntimeErrors& errors) {
  switch (notation) {
    case Notation::kHex:
      return qd::ToInteger(qd::ParseNumber("&H" + text.substr(text.empty() ? 0 : 1)), errors);
    case Notation::kBinary: {
      std::string body = text.substr(text.empty() ? 0 : 1);
      if (!body.empty() && body.back() == '%') body.pop_back();
      return BinaryValue(body, errors);
    }
    case Notation::kCharacter:
      // A lone quote has no character after it: its value is 0.
      return text.size() >= 2 ? static_cast<int16_t>(static_cast<unsigned char>(text[1])) : 0;
    case Notation::kDecimal:
      return qd::ToInteger(qd::ParseNumber(text), errors);
  }
  return 0;
}

namespace {

// "$", "%" or decimal by the first character: a quote or a name in an equate
// or a ".ORG" value reads as decimal.
Notation ValueNotation(const std::string& text) {
  if (!text.empty() && text[0] == '$') return Notation::kHex;
  if (!text.empty() && text[0] == '%') return Notation::kBinary;
  return Notation::kDecimal;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How many characters of the text the decimal reader takes: "&H" and
// hexadecimal digits (or "&" or "&O" and octal ones), or a sign, digits with
// one point and an exponent; 0 when it finds no digit.
std::size_t DecimalLength(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&text, &i](auto is_digit) {
    const std::size_t from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > from;
  };
  if (!text.empty() && text[0] == '&') {
    i = 1;
    bool hex = false;
    if (i < text.size() && qd::UpperChar(text[i]) == 'H') {
      hex = true;
      ++i;
    } else if (i < text.size() && qd::UpperChar(text[i]) == 'O') {
      ++i;
    }
    const bool any = hex ? digits([](char c) { return qd::HexDigit(c) >= 0; })
                         : digits([](char c) { return c >= '0' && c <= '7'; });
    return any ? i : 0;
  }
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any = digits(IsDigit);
  if (i < text.size() && text[i] == '.') {
    ++i;
    any = digits(IsDigit) || any;
  }
  if (!any) return 0;
  if (i < text.size() && (qd::UpperChar(text[i]) == 'E' || qd::UpperChar(text[i]) == 'D')) {
    const std::size_t mark = i;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits(IsDigit)) i = mark;
  }
  return i;
}

}  // namespace

int16_t ReadValue(const std::string& text, qd::RuntimeErrors& errors) {
  return ReadNumber(text, ValueNotation(text), errors);
}

bool ReadsWhole(const std::string& field, Notation notation) {
  std::string_view text(field);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string_view body = text.empty() ? text : text.substr(1);
  switch (notation) {
    case Notation::kHex:
      return !body.empty() &&
             std::all_of(body.begin(), body.end(), [](char c) { return qd::HexDigit(c) >= 0; });
    case Notation::kBinary:
      if (!body.empty() && body.back() == '%') body.remove_suffix(1);
      return !body.empty() && std::all_of(body.begin(), body.end(), IsDigit);
    case Notation::kCharacter:
      return text.size() == 3 && text[0] == '\'' && text[2] == '\'';
    case Notation::kDecimal:
      return !text.empty() && DecimalLength(text) == text.size();
  }
  return false;
}

void CheckOperand(AssemblerState& state, AssemblyFiles& files, const std::string& text,
                  Notation notation) {
  if (ReadsWhole(text, notation)) return;
  // Shown as written: a comma of the line is a backslash here.
  std::string shown = text;
  TrimRight(shown);
  std::replace(shown.begin(), shown.end(), '\\', ',');
  const std::string line =
      text::kOperandNotUnderstood + shown + text::kAtLine + qd::PrintNumber(state.LineCount);
  ReportError(state, files, line, true);
}

namespace {

// An equate's or a ".ORG"'s value; an empty one is left as the 0 it reads as.
void CheckValue(AssemblerState& state, AssemblyFiles& files, const std::string& text) {
  if (!text.empty()) CheckOperand(state, files, text, ValueNotation(text));
}

}  // namespace

void AddDefine(AssemblerState& state, AssemblyFiles& files) {
  const std::string entry = Trimmed(state.LineBuffer.size() > 8 ? state.LineBuffer.substr(8) : "");
  if (state.DefineCount >= kMaxDefines) {
    ReportError(state, files,
                ErrorLine(entry.substr(0, entry.find(' ')), text::kDefineTableFull, state.LineCount),
                true);
    return;
  }
  state.DefineCount += 1;
  state.DefineTable.push_back(entry);
}

void DefineEquate(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  const std::string name = WithoutColon(state.Fields[1]);
  const int16_t value = ReadValue(state.Fields[3], errors);
  CheckValue(state, files, state.Fields[3]);
  if (state.EquateCount >= kMaxEquates) {
    ReportError(state, files, ErrorLine(name, text::kEquateTableFull, state.LineCount), true);
    return;
  }
  state.EquateCount += 1;
  state.EquateTable.push_back({name + " ", value});
}

void StartOrigin(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  state.OrgValue = ReadValue(state.Fields[3], errors);
  CheckValue(state, files, state.Fields[3]);
  state.OrgPending += 1;
  if (state.OrgValue != 4) ReportError(state, files, text::kWrongOrigin, false);
  state.CurrentAddress = 4;
  // Locations 0 to 3 come from the programmer; the line after ".ORG 4" carries
  // GOTO 5 unless it holds an instruction of its own.
  const int next = state.LineCount + 1;
  if (next <= kMaxLines) {
    state.LineTable[next] = {4, 0x2805};
    state.PresetLine = next;
  }
  state.OrgLine = state.LineCount;
  state.OrgOverlapReported = false;
}

void SetOrigin(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  state.OrgValue = ReadValue(state.Fields[3], errors);
  CheckValue(state, files, state.Fields[3]);
  state.OrgPending += 1;
  state.OrgLine = state.LineCount;
  state.OrgOverlapReported = false;
}

void PlaceWord(AssemblerState& state, AssemblyFiles& files) {
  // The GOTO 5 of the line after the first ".ORG" holds location 4 once that
  // line has passed without an instruction of its own.
  if (state.PresetLine != 0) {
    if (state.PresetLine != state.LineCount) state.Placed[4] = true;
    state.PresetLine = 0;
  }
  const int address = state.CurrentAddress;
  if (address <= 0) return;  // not in the .OBJ
  if (state.Placed[address] && !state.OrgOverlapReported) {
    state.OrgOverlapReported = true;
    ReportError(state, files, text::kOriginBack + qd::PrintNumber(state.OrgLine), true);
  }
  state.Placed[address] = true;
}

void DefineLabel(AssemblerState& state, AssemblyFiles& files) {
  const std::string name = WithoutColon(state.Fields[1]);
  if (state.LabelCount >= kMaxLabels) {
    ReportError(state, files, ErrorLine(name, text::kLabelTableFull, state.LineCount), true);
    return;
  }
  state.LabelCount += 1;
  state.PendingLabels += 1;
  state.LabelTable.push_back({name + " ", 0});
}

void AssignPendingLabels(AssemblerState& state) {
  // Every label waiting for this instruction takes its address, however many.
  for (int k = 0; k < state.PendingLabels && state.LabelCount - k >= 1; ++k) {
    state.LabelTable[state.LabelCount - k].value = state.CurrentAddress;
  }
  state.PendingLabels = 0;
}

void ShellSort(std::vector<SymbolEntry>& table, int count) { SortTable(table, count); }
void ShellSort(std::vector<std::string>& table, int count) { SortTable(table, count); }
int FindSorted(const std::vector<std::string>& table, int count, const std::string& key) {
  return FindInTable(table, count, key);
}

void SortEquates(AssemblerState& state, AssemblyFiles& files) {
  ShellSort(state.EquateTable, state.EquateCount);
  ReportDuplicates(state, files, state.EquateTable, state.EquateCount, text::kDuplicateEquates);
}

void SortLabels(AssemblerState& state, AssemblyFiles& files) {
  ShellSort(state.LabelTable, state.LabelCount);
  ReportDuplicates(state, files, state.LabelTable, state.LabelCount, text::kDuplicateLabels);
}

int FindEquate(const AssemblerState& state, const std::string& key) {
  return FindName(state.EquateTable, state.EquateCount, key);
}

int FindLabel(const AssemblerState& state, const std::string& key) {
  return FindName(state.LabelTable, state.LabelCount, key);
}

void AllocateJumps(AssemblerState& state, AssemblyFiles& files) {
  for (int j = 1; j <= state.JumpCount; ++j) {
    const JumpEntry& jump = state.JumpList[j];
    const int found = FindLabel(state, jump.name);
    int16_t value = 0;
    if (found == 0) {
      ReportError(state, files, ErrorLine(jump.name, text::kLabelUnknown, jump.line), true);
    } else {
      value = state.LabelTable[found].value;
    }
    // Only the field's bits: a CALL to a label above 7FFh stays a CALL.
    LineEntry& entry = state.LineTable[jump.line];
    entry.word = static_cast<int16_t>(static_cast<uint16_t>(entry.word) |
                                      (static_cast<uint16_t>(value) & jump.mask));
  }
}

void CheckLastOrigin(AssemblerState& state, AssemblyFiles& files) {
  if (state.OrgValue == 4) ReportError(state, files, text::kInsufficientOrigins, false);
}

}  // namespace qdprog
