// Stage 5: the listing QDTEMP.LST and the .OBJ image, and the run of stages 1 to 5.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "assembler/assembler.h"
#include "assembler/texts.h"
#include "common/dos/errors.h"
#include "common/dos/numbers.h"
#include "common/text/text.h"

namespace qdprog {

namespace {

// The .OBJ image begins at program location 4; 0 to 3 come from the programmer.
constexpr int kImageStart = 4;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Appends the value's low 16 bits as four upper-case hexadecimal digits.
void AppendHex4(std::string& text, unsigned value) {
  for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kHexDigits[(value >> shift) & 15]);
}

std::string Hex4(int value) {
  std::string text;
  AppendHex4(text, static_cast<unsigned>(value));
  return text;
}

bool BeginsWith(const std::string& line, std::string_view head) {
  return qd::EqualIgnoringCase(std::string_view(line).substr(0, head.size()), head);
}

}  // namespace

std::string ListingLine(int line, const std::string& mark, int address, bool has_word,
                        int16_t word, const std::string& ref_line) {
  std::string text;
  text.reserve(21 + ref_line.size());
  const int number = line % 10000;
  for (int unit = 1000; unit >= 1; unit /= 10) text.push_back(static_cast<char>('0' + number / unit % 10));
  text.append(mark);
  AppendHex4(text, static_cast<unsigned>(address));
  text.push_back(' ');
  if (has_word) {
    const unsigned value = static_cast<uint16_t>(word);
    text.push_back(kHexDigits[(value >> 12) & 15]);
    text.push_back(kHexDigits[(value >> 8) & 15]);
    text.push_back(' ');
    text.push_back(kHexDigits[(value >> 4) & 15]);
    text.push_back(kHexDigits[value & 15]);
    text.push_back(' ');
  } else {
    text.append(6, ' ');
  }
  text.append(4, ' ');
  const std::size_t source = text.size();
  text.append(ref_line);
  // The placeholder label gives the indentation back; the operand comma returns.
  if (!ref_line.empty() && ref_line[0] == '.') text[source] = ' ';
  const auto backslash = text.find('\\', source);
  if (backslash != std::string::npos) text[backslash] = ',';
  return text;
}

void WriteOutputs(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  // The run-time errors of the loop below, in its order, are raised before the
  // outputs are opened, so that no cut-short .OBJ replaces the last good one for
  // the programmer to send: the next address past 7FFFh (overflow) and a word
  // with bit 15 set (a negative operand), which has no two-byte form.
  for (int n = 1; n <= std::min(state.LineCount, kMaxLines); ++n) {
    const LineEntry& entry = state.LineTable[n];
    if (entry.address <= 0) continue;
    state.StopLine = n;
    qd::ToInteger(entry.address + 1.0, errors);
    if (entry.word < 0) {
      errors.Raise(qd::kIllegalFunctionCall);
      break;
    }
  }
  state.StopLine = 0;
  files.open_outputs();
  files.write_lst(state.SourcePath + text::kListFile + files.date() + " " + files.time());
  files.write_lst("");
  state.IncludeMark = "  ";
  state.WordCount = 0;
  state.NextAddress = 0;
  std::string image;  // the .OBJ's words, high byte first
  for (int n = 1; n <= state.LineCount; ++n) {
    const LineEntry entry = n <= kMaxLines ? state.LineTable[n] : LineEntry{};
    const bool has_word = entry.address > 0;
    const int shown = has_word ? entry.address : state.NextAddress;
    if (has_word) state.NextAddress = qd::ToInteger(entry.address + 1.0, errors);
    const std::string ref = files.ref_at_end() ? "" : files.read_ref();
    if (BeginsWith(ref, "$INCLUDE")) state.IncludeMark = "+ ";
    if (BeginsWith(ref, text::kEndInclude)) state.IncludeMark = "  ";
    files.write_lst(ListingLine(n, state.IncludeMark, shown, has_word, entry.word, ref));
    if (!has_word || entry.address < kImageStart) continue;
    if (entry.word < 0) {
      // Bit 15 set (a negative operand): the word has no two-byte form.
      errors.Raise(qd::kIllegalFunctionCall);
      continue;
    }
    const std::size_t at = 2 * static_cast<std::size_t>(entry.address - kImageStart);
    if (image.size() < at + 2) image.resize(at + 2, '\0');
    image[at] = static_cast<char>(entry.word / 256);
    image[at + 1] = static_cast<char>(entry.word % 256);
  }
  // Each word at its address from location 4; a gap left by a ".ORG" holds zero words.
  state.WordCount = static_cast<int>(image.size() / 2);
  files.write_lst("");
  files.write_lst("");

  files.write_lst(text::kEquatesTotal + qd::NumText(state.EquateCount));
  files.write_lst(text::kUsageNote);
  for (int i = 1; i <= state.EquateCount; ++i) {
    const SymbolEntry& equate = state.EquateTable[i];
    std::string digits = qd::HexText(static_cast<uint16_t>(equate.value));
    digits = digits.size() >= 2 ? digits.substr(digits.size() - 2) : "0" + digits;
    files.write_lst("$" + digits + " " + equate.name.substr(0, 71));
  }
  files.write_lst("");
  files.write_lst(text::kLabelsTotal + qd::NumText(state.LabelCount));
  for (int i = 1; i <= state.LabelCount; ++i) {
    const SymbolEntry& label = state.LabelTable[i];
    files.write_lst("$" + Hex4(label.value) + " " + label.name);
  }
  state.ListingMade = true;
  CheckLastOrigin(state, files);
  // An assembly with errors leaves no .OBJ that could be taken for its program.
  if (state.ErrorCount == 0) {
    files.write_obj(image + "\r\n");
    state.ObjMade = true;
    files.write_err(text::kNoErrors);
  }
}

AssemblyEnd AssembleSource(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors,
                           const std::function<void(int stage)>& on_stage) {
  if (!ReadHeaderSection(state, files, errors)) return AssemblyEnd::kNoOrigin;
  StartOrigin(state, files, errors);
  on_stage(2);
  SortEquates(state, files);
  on_stage(3);
  // Lines past the limit that no program line counted (a long header, the end
  // line of an include file) make the source too long as well.
  if (ReadProgramSection(state, files, errors) == ProgramEnd::kTooLong ||
      state.LineCount > kMaxLines) {
    return AssemblyEnd::kTooLong;
  }
  files.end_reading();
  SortLabels(state, files);
  on_stage(4);
  AllocateJumps(state, files);
  on_stage(5);
  WriteOutputs(state, files, errors);
  return AssemblyEnd::kAssembled;
}

}  // namespace qdprog
