/*
 * Converts numbers to text, text to numbers, and values to 16-bit integers. Output is narrowed to
 * single precision first, then laid out in fixed or exponent form from its rounded digits and
 * exponent; the printing form only adds a blank. Parsing scans from the left and gives strtod just
 * the part already checked. Integer conversion rounds before it tests the range.
 */
#include "common/dos/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/dos/errors.h"
#include "common/text/text.h"

namespace qd {

namespace {

constexpr int kSingleDigits = 7;

// Digits as the classic runtime lays them out: without trailing zeros.
std::string TrimZeros(std::string digits) {
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

}  // namespace

std::string NumText(double value) {
  const float single = static_cast<float>(value);
  if (std::isnan(single)) return " NaN";
  // Negative zero gets the blank, so it prints like plain zero.
  const std::string sign = std::signbit(single) && single != 0 ? "-" : " ";
  if (std::isinf(single)) return sign + "INF";
  if (single == 0) return " 0";

  // Seven significant digits of the single value, and its decimal exponent:
  // the value is d.dddddd times ten to the exponent.
  char buffer[32];
  // The rounding to seven digits happens here, and a carry moves the exponent with it, so the
  // layout below rests on the rounded value: 12.5 gives 1.250000e+01.
  std::snprintf(buffer, sizeof buffer, "%.*e", kSingleDigits - 1,
                std::fabs(static_cast<double>(single)));
  std::string mantissa;
  const char* p = buffer;
  for (; *p != 'e'; ++p)
    if (*p != '.') mantissa += *p;
  // p stands on the 'e', which is there because NaN and infinity have already returned.
  const int exponent = std::atoi(p + 1);
  const std::string digits = TrimZeros(mantissa);
  const int count = static_cast<int>(digits.size());

  // Fixed notation while the value fits in seven digits: below ten million,
  // and from .01 up as long as the leading zeros and the digits fit.
  const bool fixed =
      exponent < kSingleDigits && exponent >= -2 && (exponent >= 0 || -exponent - 1 + count <= kSingleDigits);
  std::string text;
  if (fixed) {
    if (exponent >= 0) {
      const int whole = exponent + 1;
      if (count <= whole) {
        // 1500 has the digits 15 and exponent 3: four whole places, so two zeros are put back.
        text = digits + std::string(static_cast<std::size_t>(whole - count), '0');
      } else {
        text = digits;
        text.insert(static_cast<std::size_t>(whole), 1, '.');
      }
    } else {
      text.assign(1, '.');
      // For .05 the exponent is -2, so one zero goes after the point. .01234567 would need eight
      // places and takes the exponent form instead.
      text.append(static_cast<std::size_t>(-exponent - 1), '0');
      text.append(digits);
    }
  } else {
    text = digits;
    if (count > 1) text.insert(1, 1, '.');
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    text += tail;
  }
  return sign + text;
}

std::string PrintNumber(double value) { return NumText(value) + " "; }

std::string HexText(long value) {
  unsigned long bits;
  if (value >= 0) {
    bits = static_cast<unsigned long>(value);
  } else if (value >= -32768) {
    bits = static_cast<unsigned long>(value) & 0xFFFFul;  // a 16-bit integer
  } else {
    // The mask drops the sign bits of a wider long: -32769 gives FFFF7FFF.
    bits = static_cast<unsigned long>(value) & 0xFFFFFFFFul;  // a long integer
  }
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lX", bits);
  return buffer;
}

double ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;

  // &H hexadecimal and &O octal: 16-bit values up to FFFF, 32-bit beyond.
  if (i < text.size() && text[i] == '&') {
    ++i;
    int base = 8;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
      base = 16;
      ++i;
    } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
      ++i;
    }
    unsigned long long bits = 0;
    for (; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      int digit;
      if (std::isdigit(c)) {
        digit = c - '0';
      } else if (base == 16 && HexDigit(static_cast<char>(c)) >= 0) {
        digit = HexDigit(static_cast<char>(c));
      } else {
        break;
      }
      if (digit >= base) break;
      bits = bits * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      // Leaving at the first digit that passes 32 bits also keeps bits from overflowing on a long
      // run of digits.
      if (bits > 0xFFFFFFFFull) return static_cast<double>(bits);  // past a long: as it stands
    }
    // The value decides the width, not the number of digits typed: &H0000FFFF is -1 like &HFFFF,
    // while &H10000 is 65536.
    if (bits <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(bits));
    return static_cast<double>(static_cast<int32_t>(bits));
  }

  // Sign, digits with one point, then an optional exponent (E or D).
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool any_digit = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, any_digit = true;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, any_digit = true;
  }
  if (!any_digit) return 0;
  std::string number(text.substr(start, i - start));
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    const std::size_t digits_from = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // An exponent counts only when it has a digit, so 5E+ stays 5. D becomes e because strtod does
    // not know it: 1D3 gives 1000.
    if (j > digits_from) {
      number += 'e';
      number.append(text.substr(i + 1, j - i - 1));
    }
  }
  return std::strtod(number.c_str(), nullptr);
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double lower = std::floor(value);
  const double fraction = value - lower;
  if (fraction < 0.5) return lower;
  if (fraction > 0.5) return lower + 1;
  // Exactly half: the even neighbour wins. 2.5 has lower 2 and gives 2; -2.5 has lower -3, which
  // is odd, and gives -2.
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

int16_t ToInteger(double value, RuntimeErrors& errors) {
  const double rounded = RoundHalfEven(value);
  // The negated test also catches NaN, which fails both comparisons. The limits apply after
  // rounding: 32767.5 becomes 32768 and overflows, -32768.5 becomes -32768 and passes.
  if (!(rounded >= -32768 && rounded <= 32767)) {
    errors.Raise(kOverflow);
    return 0;
  }
  return static_cast<int16_t>(rounded);
}

}  // namespace qd
