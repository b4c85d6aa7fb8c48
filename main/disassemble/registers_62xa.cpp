/*
 * Fills a table whose index is the register address, taking the fixed special name where there is
 * one and generating the rest.
 */
#include "main/disassemble/registers_62xa.h"

#include "common/text/text.h"

namespace qdmain {

std::array<std::string, kRegisterCount62xa> RegisterNames62xa() {
  std::array<std::string, kRegisterCount62xa> names;
  for (std::size_t f = 0; f < names.size(); ++f) {
    // The size check stops f from 32 up reading past the special names; a gap below that, such as
    // 7, also becomes REG07.
    const std::string_view special = f < kSpecialRegisters62xa.size() ? kSpecialRegisters62xa[f] : "";
    names[f] = special.empty() ? "REG" + qd::HexDigits(static_cast<unsigned>(f), 2) : std::string(special);
  }
  return names;
}

}  // namespace qdmain
