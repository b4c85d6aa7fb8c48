// Keys: the upper-cased key read, line input, and the headless key notation.
#include <stdexcept>
#include <string_view>

#include "common/console/console.h"
#include "common/screen/screen.h"

namespace qd {

namespace {

// The longest line that line input takes, as the classic runtime did.
constexpr std::size_t kMaxLineLength = 255;

struct NamedKey {
  std::string_view name;
  std::string_view key;
};

constexpr NamedKey kNamedKeys[] = {
    {"ENTER", "\r"},
    {"UP", std::string_view("\0H", 2)},
    {"DOWN", std::string_view("\0P", 2)},
    {"LEFT", std::string_view("\0K", 2)},
    {"RIGHT", std::string_view("\0M", 2)},
    {"HOME", std::string_view("\0G", 2)},
    {"END", std::string_view("\0O", 2)},
    {"PGUP", std::string_view("\0I", 2)},
    {"PGDN", std::string_view("\0Q", 2)},
    {"ESC", "\x1b"},
    {"TAB", "\t"},
    {"BS", "\b"},
};

}  // namespace

std::string ExtendedKey(char scan) {
  return std::string{'\0', scan};
}

std::string Console::ReadKey() {
  std::string key = WaitForKey();
  if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
    key[0] = static_cast<char>(key[0] - 'a' + 'A');
  return key;
}

std::string Console::ReadLine(Screen& screen) {
  struct CursorShown {
    Console& console;
    explicit CursorShown(Console& c) : console(c) { console.ShowCursor(true); }
    ~CursorShown() { console.ShowCursor(false); }
    CursorShown(const CursorShown&) = delete;
    CursorShown& operator=(const CursorShown&) = delete;
  } cursor_shown(*this);
  std::string line;
  for (;;) {
    const std::string key = WaitForKey();
    if (key.size() != 1) continue;  // extended keys do not edit the line
    const auto code = static_cast<unsigned char>(key[0]);
    if (code == static_cast<unsigned char>(kEnter)) return line;
    if (code == '\b') {
      if (line.empty()) continue;
      line.pop_back();
      // The previous character sits one cell back, on the row above when the
      // echo wrapped (or scrolled) to a new row.
      int row = screen.CursorRow();
      int column = screen.CursorColumn() - 1;
      if (column < 1) {
        column = Screen::kColumns;
        row = row > 1 ? row - 1 : 1;
      }
      screen.Locate(row, column);
      screen.Print(" ", false);
      screen.Locate(row, column);
      continue;
    }
    if (code < 32) continue;
    if (line.size() >= kMaxLineLength) {
      Beep();
      continue;
    }
    line.push_back(key[0]);
    screen.Print(key, false);
  }
}

std::vector<std::string> DecodeKeys(const std::string& script) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\r' && i + 1 < script.size() && script[i + 1] == '\n') continue;  // CR LF: one Enter
    if (c == '\n') {
      keys.emplace_back(1, kEnter);
      continue;
    }
    if (c != '{') {
      keys.emplace_back(1, c);
      continue;
    }
    if (i + 1 < script.size() && script[i + 1] == '{') {
      keys.emplace_back("{");
      ++i;
      continue;
    }
    const std::size_t close = script.find('}', i + 1);
    if (close == std::string::npos) {
      throw std::invalid_argument("key notation: \"{\" without its \"}\" at position " +
                                  std::to_string(i + 1) + " (write {{ for a brace)");
    }
    const std::string name = script.substr(i + 1, close - i - 1);
    if (const std::string piece = script.substr(i, close - i + 1); WaitOfKey(piece) >= 0) {
      keys.push_back(piece);
      i = close;
      continue;
    }
    bool found = false;
    for (const NamedKey& named : kNamedKeys) {
      if (named.name == name) {
        keys.emplace_back(named.key);
        found = true;
        break;
      }
    }
    if (!found) {
      throw std::invalid_argument("key notation: unknown key {" + name + "} at position " +
                                  std::to_string(i + 1) +
                                  " (known: ENTER UP DOWN LEFT RIGHT HOME END PGUP PGDN ESC TAB "
                                  "BS, WAIT:ms, and {{ for a brace)");
    }
    i = close;
  }
  return keys;
}

long WaitOfKey(const std::string& key) {
  constexpr std::string_view kOpen = "{WAIT:";
  if (key.size() < kOpen.size() + 2 || key.compare(0, kOpen.size(), kOpen) != 0 || key.back() != '}') {
    return -1;
  }
  const std::string digits = key.substr(kOpen.size(), key.size() - kOpen.size() - 1);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stol(digits);
}

std::string DecodeKeyNotation(const std::string& script) {
  std::string joined;
  for (const std::string& key : DecodeKeys(script)) {
    if (WaitOfKey(key) < 0) joined += key;
  }
  return joined;
}

std::vector<std::string> SplitKeyNotation(const std::string& text) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t length = 1;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      length = 2;
    } else if (text[i] == '{' && i + 1 < text.size() && text[i + 1] != '{') {
      std::size_t close = text.find('}', i + 1);
      length = close == std::string::npos ? text.size() - i : close - i + 1;
    } else if (text[i] == '{') {
      length = 2;
    }
    keys.push_back(text.substr(i, length));
    i += length - 1;
  }
  return keys;
}

}  // namespace qd
