// The instruction table as the assembler searches it, and the encoding of one
// program line.
#include "assembler/assembler.h"
#include "assembler/texts.h"
#include "common/dos/errors.h"
#include "common/dos/numbers.h"
#include "common/pic/instructions.h"
#include "common/text/text.h"

namespace qdprog {

namespace {

int16_t Combine(int16_t word, int value) {
  return static_cast<int16_t>(static_cast<uint16_t>(word) | static_cast<uint16_t>(value));
}

// The bits an operand may fill: a register, a CALL or GOTO address, a bit
// number or a destination takes only its field, so that it never changes the
// opcode. Literals and the operands of instructions without such a field are
// combined whole.
uint16_t FieldMask(const qd::pic::Instruction* instruction, int operand) {
  if (instruction == nullptr) return 0xFFFF;
  const qd::pic::Operands form = instruction->Form;
  if (operand == 1) {
    if (form == qd::pic::Operands::kLiteral || form == qd::pic::Operands::kNone) return 0xFFFF;
    return qd::pic::FirstOperandMask(form);
  }
  return qd::pic::TakesSecondOperand(form) ? qd::pic::SecondOperandMask(form) : 0xFFFF;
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

// The mnemonics padded to the 9 columns of the table's first field, so that a
// search key ("INCF ") finds its own entry and never a longer one (INCFSZ).
constexpr std::size_t kMnemonicColumns = 9;

// The binary search over the table needs it in order.
constexpr bool InAlphabeticalOrder() {
  for (std::size_t i = 1; i < qd::pic::kInstructions.size(); ++i) {
    if (!(qd::pic::kInstructions[i - 1].Mnemonic < qd::pic::kInstructions[i].Mnemonic)) return false;
  }
  return true;
}
static_assert(InAlphabeticalOrder());

void LoadInstructionTable(AssemblerState& state) {
  state.InstructionTable.assign(1, "");
  state.BaseWords.assign(1, 0);
  state.Instructions.assign(1, nullptr);
  for (const qd::pic::Instruction& instruction : qd::pic::kInstructions) {
    std::string entry(instruction.Mnemonic);
    entry.resize(kMnemonicColumns, ' ');
    state.InstructionTable.push_back(entry);
    state.BaseWords.push_back(static_cast<int16_t>(instruction.Opcode));
    state.Instructions.push_back(&instruction);
  }
  state.InstructionCount = static_cast<int>(qd::pic::kInstructions.size());
}

int FindInstruction(const AssemblerState& state, const std::string& key) {
  return FindSorted(state.InstructionTable, state.InstructionCount, key);
}

int16_t EncodeInstruction(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors) {
  auto& fields = state.Fields;
  int substitutions = 0;
  while (true) {
    state.SearchKey = qd::Upper(fields[2]) + " ";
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
    // The define's own words become the fields; the operands on the line are
    // dropped. A comment kept in the define (from its " ;") is no operand.
    const std::string& text = state.DefineTable[define];
    SplitProgramFields(state, text.substr(0, text.find(" ;")));
  }

  // An unfound command has no base word; its operands are still combined.
  int16_t word = state.FoundIndex != 0 ? state.BaseWords[state.FoundIndex] : 0;
  const qd::pic::Instruction* instruction =
      state.FoundIndex != 0 ? state.Instructions[state.FoundIndex] : nullptr;
  const uint16_t mask1 = FieldMask(instruction, 1);
  const uint16_t mask2 = FieldMask(instruction, 2);

  const std::string& operand1 = fields[3];
  int16_t value = 0;
  // A number is read as far as its notation goes; what is left over (an
  // expression, a suffix) makes the operand an error, whose word is kept.
  const auto number = [&](const std::string& text, Notation notation) {
    CheckOperand(state, files, text, notation);
    return ReadNumber(text, notation, errors);
  };
  if (!operand1.empty() && operand1[0] == '$') {
    value = number(operand1, Notation::kHex);
  } else if (!operand1.empty() && operand1[0] == '%') {
    value = number(operand1, Notation::kBinary);
  } else if (!operand1.empty() && operand1[0] == '\'') {
    value = number(operand1, Notation::kCharacter);
  } else if (operand1 >= "A") {
    state.SearchKey = operand1 + " ";
    const int found = FindEquate(state, state.SearchKey);
    if (found != 0) {
      value = state.EquateTable[found].value;
      state.EquateTable[found].name += "*";
    } else {
      // Taken for a label; stage 4 puts its value in.
      state.LabelRef = state.SearchKey;
      state.LabelMask = mask1;
    }
  } else if (!operand1.empty()) {
    value = number(operand1, Notation::kDecimal);
  }
  word = Combine(word, static_cast<uint16_t>(value) & mask1);

  const std::string& operand2 = fields[4];
  if (!operand2.empty()) {
    state.SearchKey = operand2 + " ";
    int16_t value2 = 0;
    if (operand2[0] == '$') {
      value2 = number(operand2, Notation::kHex);
    } else if (qd::ParseNumber(operand2) > 0 || state.SearchKey == "0 ") {
      value2 = number(operand2, Notation::kDecimal);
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
    const auto field = static_cast<uint16_t>(value2) & mask2;
    return Combine(word, static_cast<uint16_t>(field << qd::pic::kSecondOperandShift));
  }

  if (state.FoundIndex != 0 && qd::pic::TakesSecondOperand(state.Instructions[state.FoundIndex]->Form)) {
    ReportError(state, files,
                ErrorLine(state.SearchKey, text::kDestinationMissing, state.LineCount), false);
  }
  return word;
}

}  // namespace qdprog
