// The two source line readers (header section and program section), the field
// splitters and include files.
#include <string_view>

#include "assembler/assembler.h"
#include "assembler/texts.h"
#include "common/dos/errors.h"
#include "common/dos/numbers.h"
#include "common/text/text.h"

namespace qdprog {

namespace {

constexpr char kPlaceholderLabel[] = ".       ";

void TrimRight(std::string& text) {
  const auto last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
}

// Whether the line's first characters, upper-cased, are the head.
bool BeginsWithUpper(const std::string& line, std::string_view head) {
  return qd::EqualIgnoringCase(std::string_view(line).substr(0, head.size()), head);
}

// The line as QDTEMP.REF and the include test see it: a placeholder label in
// front of an indented line, ".INCLUDE" in column 1 spelled "$INCLUDE".
std::string MarkLine(const std::string& text) {
  std::string line;
  if (!text.empty() && text[0] == ' ') {
    line.reserve(sizeof kPlaceholderLabel + text.size());
    line.append(kPlaceholderLabel).append(text);
  } else {
    line = text;
  }
  if (BeginsWithUpper(line, ".INCLUDE")) line.replace(0, 8, "$INCLUDE");
  return line;
}

bool IsInclude(const std::string& line) { return BeginsWithUpper(line, "$INCLUDE"); }

// Closes a finished include file; reading goes back to the main file. A last
// line without a line end is not taken, as in the main file.
void EndInclude(AssemblerState& state, AssemblyFiles& files) {
  files.close_include();
  state.ReadingInclude = false;
  files.write_ref(text::kEndInclude + state.IncludeName);
  state.LineCount += 1;
  state.LineBuffer.clear();
  state.CodePart.clear();
  state.CommentPart.clear();
  state.PreviousChar.clear();
  state.InComment = false;
}

}  // namespace

void OpenIncludeFile(AssemblerState& state, AssemblyFiles& files, const std::string& line,
                     qd::RuntimeErrors& errors) {
  if (state.ReadingInclude) {
    // An include inside an include file: its file number is still in use.
    errors.Raise(qd::kFileAlreadyOpen);
    return;
  }
  std::string name = line.size() > 8 ? line.substr(8) : "";
  // A comment on the directive line is not part of the name.
  const auto comment = name.find(';');
  if (comment != std::string::npos) name.erase(comment);
  const auto first = name.find_first_not_of(' ');
  name.erase(0, first == std::string::npos ? name.size() : first);
  TrimRight(name);
  state.IncludeName = name;
  state.LineBuffer.clear();
  state.CodePart.clear();
  state.CommentPart.clear();
  if (!name.empty() && files.open_include(text::kSourceDir + name)) {
    state.ReadingInclude = true;
    state.IncludeAfterCr = false;
    return;
  }
  // A missing include file is an error of the source, reported like the others;
  // the listing shows it as an include without lines.
  ReportError(state, files, ErrorLine(name, text::kIncludeNotFound, state.LineCount), true);
  files.write_ref(text::kEndInclude + name);
  state.LineCount += 1;
}

void SplitHeaderFields(AssemblerState& state) {
  const std::string line = state.LineBuffer + " ";
  for (int f = 1; f <= 5; ++f) state.Fields[f].clear();
  std::size_t start = 0;
  int field = 1;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != ' ' || (i + 1 < line.size() && line[i + 1] == ' ')) continue;
    std::string text = line.substr(start, i - start);
    TrimRight(text);
    state.Fields[field] = text;
    start = i + 1;
    if (++field == 6) break;
  }
}

void SplitProgramFields(AssemblerState& state, const std::string& code) {
  std::string line = code + " ";
  for (int f = 1; f <= 5; ++f) state.Fields[f].clear();
  std::size_t start = 0;
  int field = 1;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '\'') {
      if (line.compare(i, 3, "' '") == 0) {  // a quoted blank separates nothing
        i += 3;
        continue;
      }
      if (i + 3 < line.size() && line.compare(i + 2, 2, " '") == 0) {
        // "':'" got a blank after its colon when the line was read: take it out.
        line.erase(i + 2, 1);
        line += " ";
      }
      ++i;
      continue;
    }
    const bool ends = c == '\\' || (c == ' ' && !(i + 1 < line.size() && line[i + 1] == ' '));
    if (ends) {
      state.Fields[field] = line.substr(start, i - start);
      start = i + 1;
      if (++field == 6) break;
    }
    ++i;
  }
}

namespace {

// The next source character. A CR ends a line and the LF after it is passed
// over; a line feed alone ends a line as a CR does, so sources with Linux line
// ends read line for line as DOS ones do.
char NextSourceChar(AssemblerState& state, AssemblyFiles& files) {
  bool& after_cr = state.ReadingInclude ? state.IncludeAfterCr : state.MainAfterCr;
  const char raw = state.ReadingInclude ? files.read_include() : files.read_main();
  const char c = raw == '\n' && !after_cr ? '\r' : raw;
  after_cr = raw == '\r';
  return c;
}

}  // namespace

bool ReadHeaderSection(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  while (true) {
    if (state.ReadingInclude && files.include_at_end()) {
      EndInclude(state, files);
      continue;
    }
    if (!state.ReadingInclude && files.main_at_end()) {
      ReportError(state, files, text::kNoOrigin, false);
      return false;
    }
    const char c = NextSourceChar(state, files);
    switch (c) {
      case '\n':
        continue;
      case '\t':
        state.LineBuffer += ' ';
        continue;
      case ',':
        state.LineBuffer += '\\';
        continue;
      case ';':
        state.LineBuffer += " ;";
        continue;
      case '\r':
        break;
      default:
        state.LineBuffer += c;
        continue;
    }

    // The end of a header line.
    state.LineCount += 1;
    TrimRight(state.LineBuffer);
    state.LineBuffer = MarkLine(state.LineBuffer);
    files.write_ref(state.LineBuffer);
    if (!state.LineBuffer.empty()) {
      if (IsInclude(state.LineBuffer)) {
        OpenIncludeFile(state, files, state.LineBuffer, errors);
      } else if (BeginsWithUpper(state.LineBuffer, "#DEFINE")) {
        AddDefine(state, files);
      } else {
        SplitHeaderFields(state);
        const std::string& directive = state.Fields[2];
        if (qd::EqualIgnoringCase(directive, ".EQU")) {
          DefineEquate(state, files, errors);
        } else if (qd::EqualIgnoringCase(directive, ".ORG")) {
          state.LineBuffer.clear();
          return true;
        }
      }
    }
    state.LineBuffer.clear();
  }
}

ProgramEnd ReadProgramSection(AssemblerState& state, AssemblyFiles& files,
                              qd::RuntimeErrors& errors) {
  state.PreviousChar.clear();
  state.InComment = false;
  while (true) {
    if (state.ReadingInclude && files.include_at_end()) {
      EndInclude(state, files);
      continue;
    }
    if (!state.ReadingInclude && files.main_at_end()) return ProgramEnd::kEndOfSource;
    const char c = NextSourceChar(state, files);
    if (c == '\n') continue;
    if (c != '\r') {
      // The character as it is kept: ";" as " ;", a tab as a blank, ":" as ": ",
      // "," as "\"; runs of blanks (and blanks after an operand comma) dropped.
      const std::string& previous = state.PreviousChar;
      const bool after_single = previous.size() == 1;
      if (c == ';') {
        state.InComment = true;
        state.CommentPart.append(" ;");
        state.PreviousChar.assign(" ;");
        continue;
      }
      const char kept = c == '\t' ? ' ' : c;
      if (kept == ' ' && after_single &&
          (previous[0] == ' ' || (!state.InComment && previous[0] == '\\'))) {
        continue;
      }
      std::string& part = state.InComment ? state.CommentPart : state.CodePart;
      char piece = kept;
      if (kept == ':') {  // LOOP:MOVLW becomes LOOP: MOVLW
        part.push_back(':');
        piece = ' ';
      } else if (kept == ',') {
        piece = '\\';
      }
      part.push_back(piece);
      state.PreviousChar.assign(1, piece);
      continue;
    }

    // The end of a program line.
    state.LineCount += 1;
    if (state.LineCount > kMaxLines) return ProgramEnd::kTooLong;
    const std::string copy = MarkLine(state.CodePart);
    std::string ref;
    ref.reserve(28 + state.CommentPart.size());
    ref.append(copy, 0, 28).resize(28, ' ');
    files.write_ref(ref.append(state.CommentPart));
    if (IsInclude(copy)) {
      OpenIncludeFile(state, files, copy, errors);
      state.PreviousChar.clear();
      // A comment on the directive line must not swallow the next line read.
      state.InComment = false;
      continue;
    }
    TrimRight(state.CodePart);
    state.PreviousChar.clear();
    state.InComment = false;
    state.LabelRef.clear();
    const auto line_done = [&state] {
      state.InComment = false;
      state.CodePart.clear();
      state.CommentPart.clear();
    };
    if (state.CodePart.empty()) {
      line_done();
      continue;
    }
    SplitProgramFields(state, state.CodePart);
    const std::string& directive = state.Fields[2];
    if (qd::EqualIgnoringCase(directive, ".ORG")) {
      SetOrigin(state, errors);
      line_done();
      continue;
    }
    if (qd::EqualIgnoringCase(directive, ".END")) {
      line_done();
      return ProgramEnd::kEndDirective;
    }
    if (!state.Fields[1].empty()) DefineLabel(state, files);
    if (state.Fields[2].empty()) {
      line_done();
      continue;
    }
    // A 16-bit counter: one past 7FFFh is an overflow, not a wrap to a negative address.
    state.CurrentAddress = qd::ToInteger(state.CurrentAddress + 1.0, errors);
    if (state.OrgPending > 0) {
      state.CurrentAddress = state.OrgValue;
      state.OrgPending = 0;
    }
    if (state.PendingLabels > 0) AssignPendingLabels(state);
    PlaceWord(state, files);
    const int16_t word = EncodeInstruction(state, files, errors);
    if (!state.LabelRef.empty()) {
      if (state.JumpCount >= kMaxJumps) {
        ReportError(state, files, ErrorLine(state.LabelRef, text::kJumpTableFull, state.LineCount),
                    true);
      } else {
        state.JumpCount += 1;
        state.JumpList.push_back({state.LineCount, state.LabelRef, state.LabelMask});
      }
    }
    state.LineTable[state.LineCount] = {state.CurrentAddress, word};
    line_done();
  }
}

}  // namespace qdprog
