// The PIC 14-bit instruction table and the encoding of one program line.
#include <algorithm>
#include <cctype>

#include "assembler/assembler.h"
#include "assembler/texts.h"
#include "common/dos/errors.h"
#include "common/dos/numbers.h"

namespace qdprog {

namespace {

// Mnemonic in 9 columns, the pattern from bit 13 down to bit 0 (k literal or
// address, f register, x ignored), and " *" where a second operand is needed.
constexpr const char* kInstructionList[] = {
    "ADDLW    111110kkkkkkkk",    "ADDWF    0001110fffffff *", "ANDLW    111001kkkkkkkk",
    "ANDWF    0001010fffffff *", "BCF      0100000fffffff *", "BSF      0101000fffffff *",
    "BTFSC    0110000fffffff *", "BTFSS    0111000fffffff *", "CALL     100kkkkkkkkkkk",
    "CLRF     0000011fffffff",    "CLRW     00000100000011",    "CLRWDT   00000001100100",
    "COMF     0010010fffffff *", "DECF     0000110fffffff *", "DECFSZ   0010110fffffff *",
    "GOTO     101kkkkkkkkkkk",    "INCF     0010100fffffff *", "INCFSZ   0011110fffffff *",
    "IORLW    111000kkkkkkkk",    "IORWF    0001000fffffff *", "MOVF     0010000fffffff *",
    "MOVLW    1100xxkkkkkkkk",    "MOVWF    0000001fffffff",    "NOP      0000000xx00000",
    "RETFIE   00000000001001",    "RETLW    1101xxkkkkkkkk",    "RETURN   00000000001000",
    "RLF      0011010fffffff *", "RRF      0011000fffffff *", "SLEEP    00000001100011",
    "SUBLW    11110xkkkkkkkk",    "SUBWF    0000100fffffff *", "SWAPF    0011100fffffff *",
    "XORLW    111010kkkkkkkk",    "XORWF    0001100fffffff *", "#",
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

int16_t Combine(int16_t word, int value) {
  return static_cast<int16_t>(static_cast<uint16_t>(word) | static_cast<uint16_t>(value));
}

// The first define whose text begins with the command as written, or 0.
int FindDefine(const AssemblerState& state, const std::string& command) {
  if (command.empty()) return 0;
  for (int d = 1; d <= state.DefineCount; ++d) {
    if (state.DefineTable[d].compare(0, command.size(), command) == 0 &&
        state.DefineTable[d].size() >= command.size()) {
      return d;
    }
  }
  return 0;
}

}  // namespace

void LoadInstructionTable(AssemblerState& state, qd::RuntimeErrors& errors) {
  state.InstructionTable.assign(1, "");
  for (const char* entry : kInstructionList) {
    if (std::string(entry) == "#") break;
    state.InstructionTable.push_back(entry);
  }
  state.InstructionCount = static_cast<int>(state.InstructionTable.size()) - 1;
  ShellSort(state.InstructionTable, state.InstructionCount);
  state.BaseWords.assign(state.InstructionTable.size(), 0);
  for (int i = 1; i <= state.InstructionCount; ++i) {
    std::string pattern = state.InstructionTable[i];
    if (pattern.back() == '*') pattern.resize(pattern.size() - 2);
    state.BaseWords[i] = PatternValue(pattern, errors);
  }
}

int FindInstruction(const AssemblerState& state, const std::string& key) {
  return FindSorted(state.InstructionTable, state.InstructionCount, key);
}

int16_t EncodeInstruction(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  auto& fields = state.Fields;
  int substitutions = 0;
  while (true) {
    state.SearchKey = Upper(fields[2]) + " ";
    state.FoundIndex = FindInstruction(state, state.SearchKey);
    if (state.FoundIndex != 0) break;
    const int define = FindDefine(state, fields[2]);
    if (define == 0) {
      ReportError(state, files, ErrorLine(fields[2], text::kCommandUnfound, state.LineCount), true);
      break;
    }
    if (++substitutions > kMaxSubstitutions) {
      ReportError(state, files, ErrorLine(fields[2], text::kDefineLoop, state.LineCount), true);
      break;
    }
    // The define's own words become the fields; the operands on the line are dropped.
    SplitProgramFields(state, state.DefineTable[define]);
  }

  // An unfound command has no base word; its operands are still combined.
  int16_t word = state.FoundIndex != 0 ? state.BaseWords[state.FoundIndex] : 0;

  const std::string& operand1 = fields[3];
  int16_t value = 0;
  if (!operand1.empty() && operand1[0] == '$') {
    value = ReadNumber(operand1, Notation::kHex, errors);
  } else if (!operand1.empty() && operand1[0] == '%') {
    value = ReadNumber(operand1, Notation::kBinary, errors);
  } else if (!operand1.empty() && operand1[0] == '\'') {
    value = ReadNumber(operand1, Notation::kCharacter, errors);
  } else if (operand1 >= "A") {
    state.SearchKey = operand1 + " ";
    const int found = FindEquate(state, state.SearchKey);
    if (found != 0) {
      value = state.EquateTable[found].value;
      state.EquateTable[found].name += "*";
    } else {
      // Taken for a label; stage 4 puts its value in.
      state.LabelRef = state.SearchKey;
    }
  } else {
    value = ReadNumber(operand1, Notation::kDecimal, errors);
  }
  word = Combine(word, value);

  const std::string& operand2 = fields[4];
  if (!operand2.empty()) {
    state.SearchKey = operand2 + " ";
    int16_t value2 = 0;
    if (operand2[0] == '$') {
      value2 = ReadNumber(operand2, Notation::kHex, errors);
    } else if (qd::ParseNumber(operand2) > 0 || state.SearchKey == "0 ") {
      value2 = ReadNumber(operand2, Notation::kDecimal, errors);
    } else {
      const int found = FindEquate(state, state.SearchKey);
      if (found != 0) {
        value2 = state.EquateTable[found].value;
        state.EquateTable[found].name += "*";
      } else {
        ReportError(state, files, ErrorLine(state.SearchKey, text::kEquateUnknown, state.LineCount),
                    true);
      }
    }
    return Combine(word, static_cast<uint16_t>(value2 * 128));
  }

  if (state.FoundIndex != 0 && state.InstructionTable[state.FoundIndex].back() == '*') {
    ReportError(state, files,
                ErrorLine(state.SearchKey, text::kDestinationMissing, state.LineCount), false);
  }
  return word;
}

}  // namespace qdprog
