#include "main/config/config.h"

namespace qdmain {

namespace {

constexpr int kWatchdogBit = 1 << 2;
constexpr int kPowerUpTimerOffBit = 1 << 3;  // set when power-on reset is answered "N"
constexpr int kAlwaysSet = 1 << 4;
// A 16x84 word sets all of bits 5..13 so that no protection bit stays on.
constexpr int kFull16x84Bits = 0x3FE0;
// The 16F87x's fixed bits: 5, 8, 10, 12 and 13.
constexpr int kFixed87xBits = (1 << 5) | (1 << 8) | (1 << 10) | (1 << 12) | (1 << 13);
constexpr int kBrownOutBit = 1 << 6;
constexpr int kLowVoltageBit = 1 << 7;
constexpr int kFlashWriteOffBit = 1 << 9;  // set unless flash self-write is answered "Y"
constexpr int kDebugOffBit = 1 << 11;      // set unless the debug option is answered "Y"
constexpr int kConfigBits = 14;

}  // namespace

int ConfigValue(const ConfigAnswers& answers) {
  int value = answers.oscillator - 1;
  if (answers.watchdog) value |= kWatchdogBit;
  if (!answers.power_on_reset) value |= kPowerUpTimerOffBit;
  value |= kAlwaysSet;
  if (!answers.f87x) return value | kFull16x84Bits;
  value |= kFixed87xBits;
  if (answers.brown_out) value |= kBrownOutBit;
  if (answers.low_voltage_programming) value |= kLowVoltageBit;
  if (!answers.flash_write) value |= kFlashWriteOffBit;
  if (!answers.debug) value |= kDebugOffBit;
  return value;
}

std::string BitString(int value) {
  // Taken by subtraction, as the digits were always taken: a value above 14
  // bits shows as ones rather than losing its high part.
  std::string text;
  long remaining = value;
  for (int bit = kConfigBits - 1; bit >= 0; --bit) {
    const long weight = 1L << bit;
    const bool one = remaining >= weight;
    if (one) remaining -= weight;
    text += one ? " 1  " : " 0  ";
  }
  return text.substr(1);
}

int ImplementedConfigBits(bool f87x, int device_type) {
  if (f87x) return 0x3FFF & ~(1 << 10);
  return device_type == 1 ? 0x001F : 0x3FFF;
}

}  // namespace qdmain
