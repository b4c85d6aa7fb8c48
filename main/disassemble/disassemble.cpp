/*
 * Turns program word frames into the lines of a TASM or MPASM source listing, entirely in memory.
 * Two passes are needed because a jump may point back to a line already decoded. DecodeWord first
 * turns the frames into text and marks the locations that calls and gotos name; after that
 * ListingHead and AppendCodeLines read the marks to add equates and labels. The same mark vector
 * must therefore go through all three. Most differences between the dialects sit in two settings
 * tables, the rest in a few tests on the dialect.
 */
#include "main/disassemble/disassemble.h"

#include <algorithm>

#include "common/text/text.h"

namespace qdmain {

namespace {

// FirstLocation has to agree with the address in StartOfCode: it is the index of the first word
// written under that ORG.
constexpr DialectSettings kTasm{
    .Option = 6,
    .Text = " TASM ",
    .HexPrefix = "$",
    .HexSuffix = "",
    .DirectivePrefix = ".",
    .StartOfCode = "          .ORG 4",
    .FirstLocation = 4,
    .Note = "As usual, TASM disassembly has automatically excluded data for locations 0-3",
    .NoteColumn = 3,
    .LastLine = "          .END",
};
constexpr DialectSettings kMpasm{
    .Option = 7,
    .Text = " MPASM ",
    .HexPrefix = "H'",
    .HexSuffix = "'",
    .DirectivePrefix = "",
    .StartOfCode = "          ORG 0",
    .FirstLocation = 0,
    .Note = "MPASM disassembly now includes data for PIC locations 0-3",
    .NoteColumn = 10,
    .LastLine = "          END",
};

constexpr char kTasmHeading[] = "          .AVSYM";
constexpr char kTasmSecondOrigin[] = "          .ORG 5";
constexpr char kCodeIndent[] = "          ";  // ten blanks: code starts in column 11
// Equal to the ten blanks of kCodeIndent, so EQU lines and code start in the same column.
constexpr std::size_t kNameWidth = 10;        // a name and its colon, blank-filled
constexpr std::size_t kCommentColumn = 18;    // literal comments start after 18 characters

// Template index ranges (the word's bits 13-7, or 128 + bits 3-0 when those are 0).
constexpr int kClrw = 2;
constexpr int kLastFileIndex = 63;
// From here to kAddlw a constant is the lowest index of its group, which runs up to the next
// constant. That is why DecodeWord can sort an index with ascending comparisons.
constexpr int kCall = 64;
constexpr int kGoto = 80;
constexpr int kMovlw = 96;
constexpr int kRetlw = 104;
constexpr int kIorlw = 112;
constexpr int kAndlw = 114;
constexpr int kXorlw = 116;
constexpr int kSublw = 120;
constexpr int kAddlw = 124;
constexpr int kNoOperand = 128;
constexpr int kClrwUsualRegister = 3;  // CLRW is 0103 as assemblers write it

// Fifteen bits: a 14-bit word above one start bit. Half of it is 16383, whose index is 127, so a
// capped frame cannot run into the indexes from 128 up.
constexpr std::uint32_t kLargestFrame = 32767;

std::string TwoHex(int value) {
  return qd::HexDigits(static_cast<unsigned>(value), 2);
}

// A template as loaded is 9 characters; one that is not is blank-filled.
std::string Template(const DecodeTables& tables, int index) {
  // The index can reach 143 (128 + 15), so the table needs entries up to there. The fixed length
  // of 9 matters to DecodeWord, whose substr at 7 would throw on a text shorter than that.
  std::string text = (*tables.DecodeTable)[static_cast<std::size_t>(index)];
  text.resize(9, ' ');
  return text;
}

// Looks f up in the list that belongs to the device. A register beyond the end of that list is
// written as its decimal number.
std::string RegisterName(const DecodeTables& tables, Dialect dialect, const ListingDevice& device,
                         int f) {
  const auto index = static_cast<std::size_t>(f);
  switch (device.Registers) {
    case qd::pic::RegisterList::k16x84:
      if (index < tables.RegisterNames84->size()) {
        return ListingRegisterName(dialect, (*tables.RegisterNames84)[index]);
      }
      break;
    case qd::pic::RegisterList::k16F87x:
      if (index < tables.RegisterNames87->size()) {
        return ListingRegisterName(dialect, (*tables.RegisterNames87)[index]);
      }
      break;
    case qd::pic::RegisterList::kBuiltIn:
      if (index < device.BuiltInRegisters.size()) {
        return ListingRegisterName(dialect, std::string(device.BuiltInRegisters[index]));
      }
      break;
  }
  return std::to_string(f);
}

// Must pick the same list as RegisterName: the equates then run over exactly the registers that
// have names. A new kind of list has to be added to both.
int RegisterCount(const DecodeTables& tables, const ListingDevice& device) {
  switch (device.Registers) {
    case qd::pic::RegisterList::k16x84:
      return static_cast<int>(tables.RegisterNames84->size());
    case qd::pic::RegisterList::k16F87x:
      return static_cast<int>(tables.RegisterNames87->size());
    case qd::pic::RegisterList::kBuiltIn:
      break;
  }
  return static_cast<int>(device.BuiltInRegisters.size());
}

std::string NamePadded(std::string name) {
  // resize cuts as well as fills, so a name may have at most 9 characters, or its colon is lost.
  name += ':';
  name.resize(kNameWidth, ' ');
  return name;
}

std::string Label(int location) {
  // Zeros go in front and the last four digits are kept: 5 becomes 0005 and JMP0005, and 2047 goes
  // through 0002047 to JMP2047.
  std::string digits = "000" + std::to_string(location);
  return "JMP" + digits.substr(digits.size() - 4);
}

// The literal spelt out: binary, hexadecimal and, when printable, the character.
std::string LiteralComment(int literal) {
  // The literal 65 gives ; %01000001 $41 "A".
  std::string comment = "; %";
  for (int bit = 7; bit >= 0; --bit) comment += ((literal >> bit) & 1) != 0 ? '1' : '0';
  comment += " $" + TwoHex(literal);
  // Codes up to 31 are control characters, a line feed among them, and would upset the line.
  if (literal > 31) {
    comment += " \"";
    comment += static_cast<char>(literal);
    comment += '"';
  }
  return comment;
}

}  // namespace

ListingDevice ListingDeviceOf(const qd::pic::Device& device) {
  return {std::string(device.Name), device.ProgramWords, device.Registers, device.BuiltInRegisters,
          device.AddressMask};
}

const DialectSettings& SettingsOf(Dialect dialect) {
  return dialect == Dialect::kTasm ? kTasm : kMpasm;
}

DecodeTables TablesOf(const MainState& state) {
  // These are pointers into the state, which must outlive the result.
  return {&state.DecodeTable, &state.RegisterNames84, &state.RegisterNames87};
}

JumpTargetMarks EmptyMarks(const ListingDevice& device) {
  // One mark for each program word and one more; max keeps a negative count from becoming a huge
  // size. ListingHead reads marks 0 to 3 for TASM without a bounds test, so a device needs at
  // least 3 program words.
  return JumpTargetMarks(static_cast<std::size_t>(std::max(device.ProgramWords, 0) + 1), 0);
}

std::string ListingRegisterName(Dialect dialect, const std::string& name) {
  // The TASM to MPASM conversion makes the same change, as OPTION is an instruction there. Equates
  // and operands both get their names through here, so they agree.
  if (dialect == Dialect::kMpasm && name == "OPTION") return "OPSHUN";
  return name;
}

std::string DecodeWord(const DecodeTables& tables, Dialect dialect, const ListingDevice& device,
                       std::uint32_t frame, JumpTargetMarks& marks) {
  const int w = static_cast<int>(std::min(frame, kLargestFrame) / 2);  // the start bit dropped
  int index = w / 128;
  // Words below 0080 hex are told apart by their low four bits: 0063 hex has index 0 and low bits
  // 3, so it uses template 131.
  if (index == 0) index = kNoOperand + (w & 15);

  std::string operand;
  int f = 0;
  if (index <= kLastFileIndex) {
    f = w & 127;
    operand = RegisterName(tables, dialect, device, f) + Template(tables, index).substr(7, 2);
  } else if (index < kMovlw) {
    // The low bits of the index belong to the address, so the whole group shares one template.
    // Word 2805 hex is 10245: index 80, a GOTO, with 5 left as the address.
    index = index < kGoto ? kCall : kGoto;
    f = w & device.AddressMask;
    operand = std::to_string(f);
  } else {
    // The literal instructions have bits the chip ignores, so several indexes mean the same one;
    // the chain brings them back to the first of their group. Word 3041 hex is 12353: index 96,
    // MOVLW, with the literal 65.
    if (index < kRetlw) {
      index = kMovlw;
    } else if (index < kIorlw) {
      index = kRetlw;
    } else if (index < kAndlw) {
      index = kIorlw;
    } else if (index < kXorlw) {
      index = kAndlw;
    } else if (index < kSublw) {
      index = kXorlw;  // 118 and 119 have no instruction of their own
    } else if (index < kAddlw) {
      index = kSublw;
    } else if (index < kNoOperand) {
      index = kAddlw;
    }
    // An index of 128 or more matches none of the branches above and keeps its own template; the
    // operand built for it here is cleared further down.
    f = w & 255;
    operand = std::to_string(f) + Template(tables, index).substr(7, 2);
  }
  // For an operand without a non-blank character the search gives npos, and min turns that into
  // erasing the whole text.
  operand.erase(0, std::min(operand.find_first_not_of(' '), operand.size()));

  if (index == kCall || index == kGoto) {
    operand = Label(f);
    // The address mask may reach past the device's program words, hence the bounds test.
    if (static_cast<std::size_t>(f) < marks.size()) marks[static_cast<std::size_t>(f)] = 1;
  }
  if (index >= kNoOperand) operand.clear();
  // Index 2 covers words 0100 to 017F hex. The usual 0103 loses its operand; the others keep
  // theirs, so the listing still shows the difference.
  if (index == kClrw && f == kClrwUsualRegister) operand.clear();

  std::string text = Template(tables, index).substr(0, 7) + operand;
  if (index >= kMovlw && index <= kAddlw) {
    // Seven characters, up to three digits and a two-character ending make at most 12 so far, so
    // this adds blanks and cuts nothing.
    text.resize(kCommentColumn, ' ');
    text += LiteralComment(f);
  }
  return text;
}

// Needs the finished marks: a jump anywhere in the program can call for one of the low location
// equates.
std::vector<std::string> ListingHead(const DecodeTables& tables, Dialect dialect,
                                     const ListingDevice& device, const JumpTargetMarks& marks,
                                     std::string_view date, std::string_view time) {
  const DialectSettings& settings = SettingsOf(dialect);
  std::vector<std::string> lines;
  lines.push_back("; DISASSEMBLY FROM PIC" + device.Name + " TO" + std::string(settings.Text) +
                  "ON " + std::string(date) + " AT " + std::string(time));
  lines.emplace_back();
  if (dialect == Dialect::kTasm) {
    lines.emplace_back(kTasmHeading);
  } else {
    lines.push_back("       LIST P=" + device.Name + ",R=DEC");
    lines.emplace_back();
  }

  const std::string equ = std::string(settings.DirectivePrefix) + "EQU ";
  // STATUS with the value 3 gives STATUS:   .EQU $03 for TASM and STATUS:   EQU H'03' for MPASM.
  const auto equate = [&](const std::string& name, int value) {
    return NamePadded(name) + equ + std::string(settings.HexPrefix) + TwoHex(value) +
           std::string(settings.HexSuffix);
  };
  for (int f = 0; f < RegisterCount(tables, device); ++f) {
    lines.push_back(equate(RegisterName(tables, dialect, device, f), f));
  }
  // The TASM listing starts at location 4, so a jump to 0-3 would name a
  // label it never defines; an equate of the same value gives the same word.
  for (int location = 0; location < settings.FirstLocation; ++location) {
    // A TASM program with a GOTO 0 gets JMP0000:  .EQU $00. For MPASM the loop does not run, as
    // FirstLocation is 0.
    if (marks[static_cast<std::size_t>(location)] == 1)
      lines.push_back(equate(Label(location), location));
  }
  // W and F are ordinary symbols to the assembler, standing for the destination bit: 0 leaves the
  // result in W, 1 in the register.
  lines.push_back(NamePadded("W") + equ + "0");
  lines.push_back(NamePadded("F") + equ + "1");
  lines.emplace_back();
  lines.emplace_back(settings.StartOfCode);
  return lines;
}

void AppendCodeLines(Dialect dialect, int location, std::string_view store_line,
                     const JumpTargetMarks& marks, std::vector<std::string>& out) {
  std::string text(store_line);
  const std::size_t backslash = text.find('\\');
  // A backslash in the operand stands for a comma. One after the semicolon must stay, because the
  // comment of literal 92 shows that very character. Without a comment, find gives npos, which is
  // above any position.
  if (backslash != std::string::npos && backslash < text.find(';')) text[backslash] = ',';

  const bool marked = static_cast<std::size_t>(location) < marks.size() &&
                      marks[static_cast<std::size_t>(location)] == 1;
  if (marked) {
    // The assembler takes an empty line straight after the first .ORG for a
    // GOTO 5 of its own at location 4, which would push every word after it
    // one place on; location 4's label stands directly under the .ORG.
    if (!(dialect == Dialect::kTasm && location == 4)) out.emplace_back();
    // Seven characters of label, a colon and two blanks make ten, so marked and unmarked code
    // lines up.
    std::string label = Label(location) + ":  ";
    out.push_back(label + text);
  } else {
    out.push_back(kCodeIndent + text);
  }
  // The word at location 4 stands alone under the first .ORG; this second one opens location 5 for
  // the rest of the program.
  if (dialect == Dialect::kTasm && location == 4) out.emplace_back(kTasmSecondOrigin);
}

std::vector<std::string> DisassembleFrames(const DecodeTables& tables, Dialect dialect,
                                           const ListingDevice& device,
                                           const std::vector<std::uint32_t>& frames,
                                           std::string_view date, std::string_view time) {
  JumpTargetMarks marks = EmptyMarks(device);
  std::vector<std::string> store;
  store.reserve(frames.size());
  // Every frame is decoded, those below FirstLocation too: a jump at 0 to 3 is not listed for
  // TASM, but its target still gets a mark.
  for (const std::uint32_t frame : frames)
    store.push_back(DecodeWord(tables, dialect, device, frame, marks));

  std::vector<std::string> lines = ListingHead(tables, dialect, device, marks, date, time);
  const DialectSettings& settings = SettingsOf(dialect);
  // With six frames a TASM listing has code lines for locations 4 and 5; with four or fewer, just
  // the head and the last line remain.
  for (std::size_t location = static_cast<std::size_t>(settings.FirstLocation);
       location < store.size(); ++location) {
    AppendCodeLines(dialect, static_cast<int>(location), store[location], marks, lines);
  }
  lines.emplace_back(settings.LastLine);
  return lines;
}

}  // namespace qdmain
