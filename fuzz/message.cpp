// The EEPROM message compiler over any text as the message file: it must end
// with a byte list no longer than the table, or an overflow line inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/eeprom/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const qdmain::CompiledMessage message = qdmain::CompileMessage(text);
  if (message.Bytes.size() > qdmain::kMessageTableSize) std::abort();
  if (message.OverflowLine < 0 ||
      static_cast<std::size_t>(message.OverflowLine) > qdmain::MessageLines(text).size()) {
    std::abort();
  }
  for (int value : message.Bytes) {
    if (value < -32768 || value > 32767) std::abort();
  }
  return 0;
}
