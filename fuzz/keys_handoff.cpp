// The hand-off of scripted keys from program to program over any text in the
// key notation: a program that has taken k keys writes back the rest of the
// script's pieces, and the next program must decode from them exactly the keys
// that were not taken, for every k.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;  // every cut is decoded again: keep a run short
  const std::string script(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> keys;
  try {
    keys = qd::DecodeKeys(script);
  } catch (const std::invalid_argument&) {
    return 0;  // not in the notation: the program refuses it before any key
  }
  const std::vector<std::string> pieces = qd::SplitKeyNotation(script);
  if (pieces.size() != keys.size()) std::abort();
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  if (joined != script) std::abort();
  for (std::size_t taken = 0; taken <= pieces.size(); ++taken) {
    std::string rest;
    for (std::size_t i = taken; i < pieces.size(); ++i) rest += pieces[i];
    const std::vector<std::string> left = qd::DecodeKeys(rest);
    if (left != std::vector<std::string>(keys.begin() + static_cast<std::ptrdiff_t>(taken), keys.end())) {
      std::abort();
    }
  }
  return 0;
}
