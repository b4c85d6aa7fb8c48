// Numbers as text with the classic BASIC rules, used wherever numbers meet text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qd {

class RuntimeErrors;

// STR$ of a single-precision value: a leading blank (or "-"), at most 7
// significant digits, no zero before the point (" .5", "-.25"), exponent form
// when the value needs it (" 1E+07").
std::string NumText(double value);

// A number as PRINT writes it to the screen or a file: NumText plus one blank.
std::string PrintNumber(double value);

// HEX$: upper-case hexadecimal without leading zeros; negative 16-bit values as
// their two's complement ("FFFF").
std::string HexText(long value);

// VAL: leading blanks (and tabs) skipped, optional sign, digits and a point,
// optional exponent, "&H" hexadecimal (a 16-bit value, so "&HFFFF" is -1);
// stops at the first character that cannot belong; nothing gives 0.
double ParseNumber(std::string_view text);

// Rounds to the nearest integer, halves to even (CINT / conversion to integer).
double RoundHalfEven(double value);

// CINT: RoundHalfEven, then error 6 (overflow) outside -32768..32767. When the
// handler resumes, the result is 0.
int16_t ToInteger(double value, RuntimeErrors& errors);

// A value rounded to single precision, as a single-precision variable holds it.
inline double Single(double value) { return static_cast<double>(static_cast<float>(value)); }

}  // namespace qd
