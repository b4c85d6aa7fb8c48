/*
 * Checks how numbers become text, how text becomes numbers, how values are rounded to 16-bit
 * integers, and how runtime errors are delivered. The conversions are tested with tables of inputs
 * and expected results. The last two tests share the error object's contract: the number is
 * recorded first, then a handler either lets the caller resume or the error is thrown.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/dos/errors.h"
#include "common/dos/numbers.h"

namespace {

struct TextCase {
  double value;
  const char* text;
};

// The first position belongs to the sign, a blank when the value is not negative. Seven
// significant digits are kept, and a fraction stays in plain form only while it needs no more than
// seven places: 1/30 would need .03333334, which is eight, so it gets an exponent.
TEST(NumText, ClassicSinglePrecisionLayout) {
  const TextCase cases[] = {
      {0, " 0"},
      {5, " 5"},
      {-1, "-1"},
      {0.5, " .5"},
      {-0.25, "-.25"},
      {1.0 / 3, " .3333333"},
      {2.0 / 3, " .6666667"},
      {123.456, " 123.456"},
      {32767, " 32767"},
      {1234567.8, " 1234568"},        // seven digits, rounded
      {1234567.5, " 1234568"},        // an exact half goes to the even digit
      {1234568.5, " 1234568"},
      {9999999, " 9999999"},
      {9999999.6, " 1E+07"},          // rounds up past seven digits
      {1e7, " 1E+07"},
      {12345678, " 1.234568E+07"},
      {-2.5e12, "-2.5E+12"},
      {1e38, " 1E+38"},
      {0.01, " .01"},
      {0.05, " .05"},
      {0.0123456, " .0123456"},       // leading zero and six digits fit
      {1.0 / 30, " 3.333334E-02"},    // a leading zero and seven digits do not
      {0.001, " 1E-03"},
      {1.5e-5, " 1.5E-05"},
      {-1.5e-5, "-1.5E-05"},
      {0.1, " .1"},                   // the single's binary error does not show
      {1.1, " 1.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(qd::NumText(c.value), c.text) << c.value;
}

TEST(NumText, PrintAddsOneTrailingBlank) {
  EXPECT_EQ(qd::PrintNumber(27), " 27 ");
  EXPECT_EQ(qd::PrintNumber(-0.5), "-.5 ");
}

// Negative values down to -32768 print as 16-bit two's complement, so -1 gives FFFF. Below that
// the width becomes 32 bits, and -32769 gives FFFF7FFF.
TEST(HexText, UpperCaseWithoutLeadingZeros) {
  const std::pair<long, const char*> cases[] = {
      {0, "0"}, {10, "A"}, {255, "FF"}, {0x3FFF, "3FFF"}, {65535, "FFFF"},
      {-1, "FFFF"}, {-32768, "8000"}, {70000, "11170"}, {-32769, "FFFF7FFF"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(qd::HexText(value), text) << value;
}

// Text with no usable number gives 0 rather than an error. Hex values that fit in 16 bits are read
// as signed, so &HFFFF is -1, while &H10000 is past that range and stays 65536.
TEST(ParseNumber, ReadsWhatCanBelongAndStops) {
  const std::pair<const char*, double> cases[] = {
      {"", 0},        {"A", 0},         {"-", 0},        {".", 0},
      {"12", 12},     {" 12abc", 12},   {"\t 7", 7},     {"-3.5", -3.5},
      {"+4", 4},      {".5", 0.5},      {"1E3", 1000},   {"1e-2", 0.01},
      {"2D2", 200},   {"1E", 1},        {"3.5.6", 3.5},  {"12 34", 12},
      {"&H1F", 31},   {"&h1f", 31},     {"&HFFFF", -1},  {"&H8000", -32768},
      {"&H10000", 65536}, {"&HG", 0},   {"&H2805x", 0x2805}, {"&O17", 15},
      {"0013", 13},   {"-0", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(qd::ParseNumber(text), value) << '"' << text << '"';
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {
      {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
      {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {7, 7},
  };
  for (const auto& [value, rounded] : cases) EXPECT_EQ(qd::RoundHalfEven(value), rounded) << value;
}

// Rounding comes before the range check: 32767.4 becomes 32767 and fits, but 32767.5 goes to the
// even 32768 and overflows.
TEST(ToInteger, SixteenBitRangeAndOverflow) {
  qd::RuntimeErrors errors;
  EXPECT_EQ(qd::ToInteger(32767.4, errors), 32767);
  EXPECT_EQ(qd::ToInteger(-32768.5, errors), -32768);  // the half goes to the even -32768
  EXPECT_EQ(qd::ToInteger(-2.5, errors), -2);
  EXPECT_EQ(errors.Last(), 0);

  for (double value : {32768.0, 32767.5, -32769.0, 1e9}) {
    try {
      qd::ToInteger(value, errors);
      ADD_FAILURE() << value << " did not overflow";
    } catch (const qd::RuntimeError& error) {
      EXPECT_EQ(error.number, qd::kOverflow);
    }
  }

  // With a handler that resumes, the overflowing call returns 0, and the error number is still
  // left in Last.
  errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
  EXPECT_EQ(qd::ToInteger(40000, errors), 0);
  EXPECT_EQ(errors.Last(), qd::kOverflow);
}

TEST(RuntimeErrors, HandlerDecidesBetweenResumeAndUnwind) {
  qd::RuntimeErrors errors;
  EXPECT_EQ(errors.Last(), 0);
  EXPECT_THROW(errors.Raise(qd::kFileNotFound), qd::RuntimeError);  // no handler: unwinds
  EXPECT_EQ(errors.Last(), qd::kFileNotFound);

  int seen = 0;
  // The handler resumes for one number only, so the same object shows both outcomes: the first
  // raise returns, the second throws after the handler has seen it.
  errors.SetHandler([&seen](int number) {
    seen = number;
    return number == qd::kInputPastEnd ? qd::ErrorAction::kResume : qd::ErrorAction::kUnwind;
  });
  errors.Raise(qd::kInputPastEnd);
  EXPECT_EQ(seen, qd::kInputPastEnd);
  EXPECT_EQ(errors.Last(), qd::kInputPastEnd);
  try {
    errors.Raise(qd::kDeviceFault);
    ADD_FAILURE() << "25 resumed";
  } catch (const qd::RuntimeError& error) {
    EXPECT_EQ(error.number, qd::kDeviceFault);
  }
  EXPECT_EQ(seen, qd::kDeviceFault);
}

}  // namespace
