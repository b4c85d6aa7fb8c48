// The two source line readers (header section and program section), the field
// splitters and include files.
#include <cctype>
#include <optional>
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

// Closes a finished include file (its last line has been taken); reading goes
// back to the main file.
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
    state.IncludeText = SourceCursor{};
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

// Makes sure that `count` characters stand unread in the cursor's block,
// taking the file's next blocks as needed; false when the file ends first.
bool Refill(SourceCursor& text, const std::function<std::string()>& fetch, std::size_t count) {
  while (text.block.size() - text.next < count) {
    if (text.ended) return false;
    std::string more = fetch();
    if (more.empty()) {
      text.ended = true;
      return false;
    }
    if (text.next >= text.block.size()) {
      text.block = std::move(more);
    } else {
      text.block.erase(0, text.next).append(more);
    }
    text.next = 0;
  }
  return true;
}

SourceCursor& Cursor(AssemblerState& state) {
  return state.ReadingInclude ? state.IncludeText : state.MainText;
}

const std::function<std::string()>& Fetch(const AssemblerState& state, AssemblyFiles& files) {
  return state.ReadingInclude ? files.read_include : files.read_main;
}

// The next character of the file being read; false at its end. A CR ends a
// line and the LF after it is passed over; a line feed alone ends a line as a
// CR does, so sources with Linux line ends read line for line as DOS ones do.
bool NextSourceChar(AssemblerState& state, AssemblyFiles& files, char& c) {
  SourceCursor& text = Cursor(state);
  if (text.next >= text.block.size() && !Refill(text, Fetch(state, files), 1)) return false;
  const char raw = text.block[text.next++];
  c = raw == '\n' && !text.after_cr ? '\r' : raw;
  text.after_cr = raw == '\r';
  return true;
}

// An apostrophe that does not follow a letter or a digit may open a character
// constant.
bool OpensConstant(char previous) {
  return std::isalnum(static_cast<unsigned char>(previous)) == 0;
}

// After an opening apostrophe: when the next two characters are ";'" or ",'"
// (the constants ';' and ','), takes them and gives the quoted character, so
// that it neither begins a comment nor becomes an operand comma.
bool TakeQuotedSeparator(AssemblerState& state, AssemblyFiles& files, char& quoted) {
  SourceCursor& text = Cursor(state);
  if (!Refill(text, Fetch(state, files), 2)) return false;
  const char c = text.block[text.next];
  if ((c != ';' && c != ',') || text.block[text.next + 1] != '\'') return false;
  quoted = c;
  text.next += 2;
  text.after_cr = false;
  return true;
}

// The end of a header line; true when it is the first ".ORG" line.
bool EndHeaderLine(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  state.InComment = false;
  state.LineCount += 1;
  TrimRight(state.LineBuffer);
  state.LineBuffer = MarkLine(state.LineBuffer);
  files.write_ref(state.LineBuffer);
  bool origin = false;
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
        origin = true;
      }
    }
  }
  state.LineBuffer.clear();
  return origin;
}

void ProgramLineDone(AssemblerState& state) {
  state.InComment = false;
  state.CodePart.clear();
  state.CommentPart.clear();
}

// The end of a program line: a value when it ends stage 3.
std::optional<ProgramEnd> EndProgramLine(AssemblerState& state, AssemblyFiles& files,
                                         qd::RuntimeErrors& errors) {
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
    return std::nullopt;
  }
  TrimRight(state.CodePart);
  state.PreviousChar.clear();
  state.InComment = false;
  state.LabelRef.clear();
  if (state.CodePart.empty()) {
    ProgramLineDone(state);
    return std::nullopt;
  }
  SplitProgramFields(state, state.CodePart);
  const std::string& directive = state.Fields[2];
  if (qd::EqualIgnoringCase(directive, ".ORG")) {
    SetOrigin(state, files, errors);
    ProgramLineDone(state);
    return std::nullopt;
  }
  if (qd::EqualIgnoringCase(directive, ".END")) {
    ProgramLineDone(state);
    return ProgramEnd::kEndDirective;
  }
  if (!state.Fields[1].empty()) DefineLabel(state, files);
  if (state.Fields[2].empty()) {
    ProgramLineDone(state);
    return std::nullopt;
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
  ProgramLineDone(state);
  return std::nullopt;
}

}  // namespace

bool ReadHeaderSection(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  state.InComment = false;
  while (true) {
    char c = 0;
    if (!NextSourceChar(state, files, c)) {
      // A last line without its line end is a line as the others are.
      if (!state.LineBuffer.empty()) {
        if (EndHeaderLine(state, files, errors)) return true;
        continue;
      }
      if (state.ReadingInclude) {
        EndInclude(state, files);
        continue;
      }
      ReportError(state, files, text::kNoOrigin, false);
      return false;
    }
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
        state.InComment = true;
        state.LineBuffer += " ;";
        continue;
      case '\'': {
        const bool opens = state.LineBuffer.empty() || OpensConstant(state.LineBuffer.back());
        state.LineBuffer += '\'';
        char quoted = 0;
        if (!state.InComment && opens && TakeQuotedSeparator(state, files, quoted)) {
          state.LineBuffer.push_back(quoted);
          state.LineBuffer.push_back('\'');
        }
        continue;
      }
      case '\r':
        if (EndHeaderLine(state, files, errors)) return true;
        continue;
      default:
        state.LineBuffer += c;
        continue;
    }
  }
}

ProgramEnd ReadProgramSection(AssemblerState& state, AssemblyFiles& files,
                              qd::RuntimeErrors& errors) {
  state.PreviousChar.clear();
  state.InComment = false;
  while (true) {
    char c = 0;
    if (!NextSourceChar(state, files, c)) {
      // A last line without its line end is a line as the others are.
      if (!state.CodePart.empty() || !state.CommentPart.empty()) {
        if (const auto end = EndProgramLine(state, files, errors)) return *end;
        continue;
      }
      if (state.ReadingInclude) {
        EndInclude(state, files);
        continue;
      }
      return ProgramEnd::kEndOfSource;
    }
    if (c == '\n') continue;
    if (c == '\r') {
      if (const auto end = EndProgramLine(state, files, errors)) return *end;
      continue;
    }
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
    if (kept == '\'' && !state.InComment) {
      const bool opens = !after_single || OpensConstant(previous[0]);
      part.push_back('\'');
      state.PreviousChar.assign(1, '\'');
      char quoted = 0;
      if (opens && TakeQuotedSeparator(state, files, quoted)) {
        part.push_back(quoted);
        part.push_back('\'');
      }
      continue;
    }
    char piece = kept;
    if (kept == ':') {  // LOOP:MOVLW becomes LOOP: MOVLW
      part.push_back(':');
      piece = ' ';
    } else if (kept == ',') {
      piece = '\\';
    }
    part.push_back(piece);
    state.PreviousChar.assign(1, piece);
  }
}

}  // namespace qdprog
