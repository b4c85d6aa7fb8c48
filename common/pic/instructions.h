// The 35 instructions of the 14-bit PIC core, each once: the word the
// assembler writes for it before its operands go in, which bits name it when
// a word is read back, and the operands it takes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qd::pic {

enum class Operands {
  kNone,
  kFile,             // f: register 0..127 in bits 6..0
  kFileDestination,  // f, d: d (0 = W, 1 = f) in bit 7
  kFileBit,          // f, b: bit number 0..7 in bits 9..7
  kLiteral,          // k: 8 bits in bits 7..0
  kAddress,          // k: 11 bits in bits 10..0
};

struct Instruction {
  std::string_view Mnemonic;
  std::uint16_t Opcode;  // the word with every operand 0 and every ignored bit 0
  std::uint16_t Mask;    // the bits that tell this instruction from the others
  Operands Form;
};

// Where each form's operands lie: the first operand's bits, and the shift of
// the second (a second operand is multiplied into place by the assembler).
constexpr std::uint16_t FirstOperandMask(Operands form) {
  switch (form) {
    case Operands::kFile:
    case Operands::kFileDestination:
    case Operands::kFileBit:
      return 0x007F;
    case Operands::kLiteral:
      return 0x00FF;
    case Operands::kAddress:
      return 0x07FF;
    case Operands::kNone:
      break;
  }
  return 0;
}
inline constexpr int kSecondOperandShift = 7;
constexpr std::uint16_t SecondOperandMask(Operands form) {
  return form == Operands::kFileDestination ? 0x0001 : form == Operands::kFileBit ? 0x0007 : 0;
}
constexpr bool TakesSecondOperand(Operands form) { return SecondOperandMask(form) != 0; }

// In alphabetical order, as the assembler's binary search needs them.
inline constexpr std::array<Instruction, 35> kInstructions = {{
    {"ADDLW", 0x3E00, 0x3E00, Operands::kLiteral},
    {"ADDWF", 0x0700, 0x3F00, Operands::kFileDestination},
    {"ANDLW", 0x3900, 0x3F00, Operands::kLiteral},
    {"ANDWF", 0x0500, 0x3F00, Operands::kFileDestination},
    {"BCF", 0x1000, 0x3C00, Operands::kFileBit},
    {"BSF", 0x1400, 0x3C00, Operands::kFileBit},
    {"BTFSC", 0x1800, 0x3C00, Operands::kFileBit},
    {"BTFSS", 0x1C00, 0x3C00, Operands::kFileBit},
    {"CALL", 0x2000, 0x3800, Operands::kAddress},
    {"CLRF", 0x0180, 0x3F80, Operands::kFile},
    {"CLRW", 0x0103, 0x3F80, Operands::kNone},
    {"CLRWDT", 0x0064, 0x3FFF, Operands::kNone},
    {"COMF", 0x0900, 0x3F00, Operands::kFileDestination},
    {"DECF", 0x0300, 0x3F00, Operands::kFileDestination},
    {"DECFSZ", 0x0B00, 0x3F00, Operands::kFileDestination},
    {"GOTO", 0x2800, 0x3800, Operands::kAddress},
    {"INCF", 0x0A00, 0x3F00, Operands::kFileDestination},
    {"INCFSZ", 0x0F00, 0x3F00, Operands::kFileDestination},
    {"IORLW", 0x3800, 0x3F00, Operands::kLiteral},
    {"IORWF", 0x0400, 0x3F00, Operands::kFileDestination},
    {"MOVF", 0x0800, 0x3F00, Operands::kFileDestination},
    {"MOVLW", 0x3000, 0x3C00, Operands::kLiteral},
    {"MOVWF", 0x0080, 0x3F80, Operands::kFile},
    {"NOP", 0x0000, 0x3F9F, Operands::kNone},
    {"RETFIE", 0x0009, 0x3FFF, Operands::kNone},
    {"RETLW", 0x3400, 0x3C00, Operands::kLiteral},
    {"RETURN", 0x0008, 0x3FFF, Operands::kNone},
    {"RLF", 0x0D00, 0x3F00, Operands::kFileDestination},
    {"RRF", 0x0C00, 0x3F00, Operands::kFileDestination},
    {"SLEEP", 0x0063, 0x3FFF, Operands::kNone},
    {"SUBLW", 0x3C00, 0x3E00, Operands::kLiteral},
    {"SUBWF", 0x0200, 0x3F00, Operands::kFileDestination},
    {"SWAPF", 0x0E00, 0x3F00, Operands::kFileDestination},
    {"XORLW", 0x3A00, 0x3F00, Operands::kLiteral},
    {"XORWF", 0x0600, 0x3F00, Operands::kFileDestination},
}};

// The instruction a 14-bit word is, or null for a word no instruction has.
constexpr const Instruction* DecodeInstruction(std::uint16_t word) {
  for (const Instruction& instruction : kInstructions) {
    if ((word & instruction.Mask) == (instruction.Opcode & instruction.Mask)) return &instruction;
  }
  return nullptr;
}

// The instruction of that mnemonic (upper case), or null.
constexpr const Instruction* FindInstruction(std::string_view mnemonic) {
  for (const Instruction& instruction : kInstructions) {
    if (instruction.Mnemonic == mnemonic) return &instruction;
  }
  return nullptr;
}

}  // namespace qd::pic
