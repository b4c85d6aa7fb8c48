// Line input over any keys: the first two bytes place the cursor (row 1 to
// 43, column 1 to 80) on a 43-row screen, the rest are the keys in the
// headless notation ({BS}, {LEFT} ...), with Enter appended. The line that
// comes back holds printable characters only, at most 255 of them, and the
// screen's cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/console/console.h"
#include "common/screen/screen.h"

namespace {

struct KeysRanOut {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  qd::Screen screen(43);
  screen.Locate(1 + data[0] % 43, 1 + data[1] % 80);
  std::string keys(reinterpret_cast<const char*>(data) + 2, size - 2);
  keys += "{ENTER}";
  qd::ConsoleOptions options;
  options.on_keys_ran_out = [] { throw KeysRanOut{}; };
  std::unique_ptr<qd::Console> console;
  try {
    console = qd::MakeHeadlessConsole(screen, options, keys, false);
  } catch (const std::invalid_argument&) {
    return 0;  // not in the notation
  }
  try {
    const std::string line = console->ReadLine(screen);
    if (line.size() > 255) std::abort();
    for (const char c : line) {
      if (static_cast<unsigned char>(c) < 32) std::abort();
    }
  } catch (const KeysRanOut&) {
    // The notation's keys ended before an Enter reached the line.
  }
  if (screen.CursorRow() < 1 || screen.CursorRow() > screen.Rows() || screen.CursorColumn() < 1 ||
      screen.CursorColumn() > qd::Screen::kColumns) {
    std::abort();
  }
  return 0;
}
