// gpasm (from gputils) as an independent assembler for MPASM-dialect sources,
// and the program words of the Intel HEX files it and the simulated chip write.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qdtest {

inline constexpr std::uint16_t kErasedWord = 0x3FFF;

// Program words 0 to size - 1 of an Intel HEX file (word n at byte address
// 2n, low byte first); a location the file leaves out reads as erased.
std::vector<std::uint16_t> HexProgramWords(const std::filesystem::path& hex, int size);

struct GpasmResult {
  bool ok = false;     // gpasm ran and reported no error
  std::string output;  // its messages
  std::vector<std::uint16_t> words;
};
// Assembles the source with gpasm beside it and reads the words it made; a
// processor ("16f84") is given to gpasm as its -p, else the source names it.
GpasmResult RunGpasm(const std::filesystem::path& source, int size,
                     const std::string& processor = "");

}  // namespace qdtest
