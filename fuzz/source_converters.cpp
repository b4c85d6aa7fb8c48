// Both source converters over any text as the source file: bit 0 of the first
// byte picks TASM to MPASM (0) or MPASM to TASM (1), the rest is the file. A
// conversion must end, and what it writes must be lines with no line feed
// inside them (a carriage return inside an MPASM line stays as it was).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "main/convert/convert.h"

namespace {

void CheckLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find('\n') != std::string::npos) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view source(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    CheckLines(qdmain::ConvertTasmText(source).Lines);
  } else {
    const qdmain::MpasmToTasm conversion = qdmain::ConvertMpasmText(source);
    CheckLines(conversion.Lines);
    if (conversion.Lines.empty() || conversion.Lines.back() != "        .END") std::abort();
  }
  return 0;
}
