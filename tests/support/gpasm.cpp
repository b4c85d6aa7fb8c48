/*
 * Assembles a source with the external gpasm program and turns the Intel HEX file it writes into
 * an array of program words. Words that the file does not set keep the erased value, so the array
 * can be compared with a whole chip.
 */
#include "tests/support/gpasm.h"

#include <cstdio>
#include <fstream>

namespace qdtest {

std::vector<std::uint16_t> HexProgramWords(const std::filesystem::path& hex, int size) {
  std::vector<std::uint16_t> words(static_cast<std::size_t>(size), kErasedWord);
  std::ifstream in(hex);
  for (std::string line; std::getline(in, line);) {
    // The shortest record has 11 characters: the colon, then two for the count, four for the
    // address, two for the type and two for the checksum.
    if (line.size() < 11 || line[0] != ':') continue;
    const auto byte = [&](std::size_t at) { return std::stoi(line.substr(at, 2), nullptr, 16); };
    const int count = byte(1);
    const int address = byte(3) << 8 | byte(5);
    if (byte(7) != 0) continue;  // only data records hold program words
    for (int i = 0; i < count; ++i) {
      const int at = address + i;
      if (at / 2 >= size) continue;
      auto& word = words[static_cast<std::size_t>(at / 2)];
      const int value = byte(9 + 2 * static_cast<std::size_t>(i));
      // Low byte first: 05h at byte 0 and 28h at byte 1 make word 0 2805h.
      word = static_cast<std::uint16_t>(at % 2 == 0 ? (word & 0xFF00) | value
                                                    : (word & 0x00FF) | value << 8);
    }
  }
  return words;
}

GpasmResult RunGpasm(const std::filesystem::path& source, int size, const std::string& processor) {
  // gpasm gives its output a lower-case extension, whatever it is told.
  const std::filesystem::path hex = source.parent_path() / "gpasm.hex";
  // Otherwise a failed run could return the words of an earlier one.
  std::filesystem::remove(hex);
  const std::string device = processor.empty() ? "" : "-p 'p" + processor + "' ";
  const std::string command =
      "gpasm -q " + device + "-o '" + hex.string() + "' '" + source.string() + "' 2>&1";
  GpasmResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) result.output += buffer;
  result.ok = ::pclose(pipe) == 0;
  if (!result.ok) result.output += "(gpasm failed or is missing: it comes with Debian's gputils)";
  result.words = HexProgramWords(hex, size);
  return result;
}

}  // namespace qdtest
