/*
 * Turns message text into a list of values, and formats bytes as lines of a read-back listing.
 * CompileMessage walks the lines from MessageLines, picks a form for each from its first character
 * or numeric value, and stores the results in order. Values keep their 16-bit range here, so the
 * caller checks OverflowLine first and then cuts them to 8 bits. Nothing is kept between calls.
 */
#include "main/eeprom/message.h"

#include <cstdint>

#include "common/dos/numbers.h"

namespace qdmain {

namespace {

constexpr double kIntegerMin = -32768;
constexpr double kIntegerMax = 32767;
// Above this byte the read-back line shows the character too.
constexpr int kLastControlShownBare = 13;

bool FitsInteger(double value) { return value >= kIntegerMin && value <= kIntegerMax; }

std::string_view DropTrailingBlanks(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Binary digits from the right, each counting by its numeric value.
double BinaryValue(std::string_view line) {
  // Needs a non-empty line; CompileMessage calls this only after seeing "%" in front.
  line.remove_prefix(1);
  if (!line.empty() && line.back() == '%') line.remove_suffix(1);
  const std::size_t semicolon = line.rfind(';');
  if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
  line = DropTrailingBlanks(line);
  double value = 0;
  double weight = 1;
  for (std::size_t i = line.size(); i-- > 0;) {
    value += weight * qd::ParseNumber(line.substr(i, 1));
    weight *= 2;
    // Fifteen ones give 32767 and pass; a sixteenth makes 65535. The partial sum returned is
    // already out of range, so CompileMessage still reports the overflow.
    if (!FitsInteger(value)) break;  // it can only grow
  }
  return value;
}

// A text line's characters: a leading quote dropped, then cut at the last
// quote, or at a semicolon met first from the end (with the blanks before it).
std::string_view TextOf(std::string_view line) {
  if (!line.empty() && line.front() == '\'') line.remove_prefix(1);
  // Going backwards lets a closing quote protect a semicolon: 'A;B' gives A;B, while AB ; note
  // gives AB.
  for (std::size_t i = line.size(); i-- > 0;) {
    if (line[i] == '\'') return line.substr(0, i);
    if (line[i] == ';') return DropTrailingBlanks(line.substr(0, i));
  }
  return line;
}

}  // namespace

std::vector<std::string_view> MessageLines(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

CompiledMessage CompileMessage(std::string_view text) {
  CompiledMessage message;
  int line_number = 0;
  auto put = [&](int value) {
    // A full table does not end the compiling, so an overflow on a later line is still reported.
    if (message.Bytes.size() < kMessageTableSize) message.Bytes.push_back(value);
  };
  for (std::string_view line : MessageLines(text)) {
    // Counted before the skip, so blank and comment lines count in OverflowLine.
    ++line_number;
    if (line.empty() || line.front() == ';') continue;
    double value = 0;
    if (line.front() == '$') {
      value = qd::ParseNumber("&H" + std::string(line.substr(1)));
    } else if (line.front() == '%') {
      value = BinaryValue(line);
    } else if (const double number = qd::ParseNumber(line); number > 0 || line.front() == '0') {
      value = number;
    } else {
      // A line such as -5 lands here too and is stored as its characters, 45 and 53.
      const std::string_view characters = TextOf(line);
      // A lone quote leaves no characters and stores a single 0.
      if (characters.empty()) put(0);
      for (char c : characters) put(static_cast<unsigned char>(c));
      continue;
    }
    // Rounding comes before the range test, so 32767.4 becomes 32767 and fits.
    value = qd::RoundHalfEven(value);
    if (!FitsInteger(value)) {
      message.OverflowLine = line_number;
      return message;
    }
    put(static_cast<int>(value));
  }
  return message;
}

std::string ReadBackHeader(std::string_view short_name, std::string_view date,
                           std::string_view time) {
  return ";PIC" + std::string(short_name) + " DECODED EEPROM MESSAGE " + std::string(date) + " " +
         std::string(time);
}

std::string ReadBackLine(int byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string line = "$";
  line += kDigits[(byte >> 4) & 15];
  line += kDigits[byte & 15];
  line += " %";
  for (int bit = 7; bit >= 0; --bit) line += ((byte >> bit) & 1) != 0 ? '1' : '0';
  const std::string decimal = std::to_string(byte);
  // Pads to four columns; the size test keeps the unsigned subtraction from wrapping.
  line += std::string(decimal.size() < 4 ? 4 - decimal.size() : 0, ' ') + decimal + " ";
  if (byte > kLastControlShownBare) {
    line += " \"";
    line += static_cast<char>(byte);
    line += '"';
  }
  return line;
}

}  // namespace qdmain
