#include "main/config/config.h"
#include "main/config/config_62xa.h"

#include "common/pic/config_bits.h"
#include "main/program/device.h"

namespace qdmain {

namespace {

namespace pic = qd::pic;

constexpr int kAlwaysSet = 1 << 4;
// A 16x84 word sets all of bits 5..13 so that no protection bit stays on.
constexpr int kFull16x84Bits = 0x3FE0;
// The 16F87x's fixed bits: 5 (CP0), 8 (CPD), 10 (unused), 12 and 13 (CP1:CP0).
constexpr int kFixed87xBits = (1 << 5) | pic::kConfig87xDataProtect | (1 << 10) | pic::kConfig87xProtectHigh;
constexpr int kConfigBits = 14;

}  // namespace

int ConfigValue(const ConfigAnswers& answers) {
  int value = answers.oscillator - 1;
  if (answers.watchdog) value |= pic::kConfigWatchdog;
  // Power-on reset declined sets PWRTE, whatever the chip makes of it.
  if (!answers.power_on_reset) value |= pic::kConfigPowerUpTimer;
  value |= kAlwaysSet;
  if (!answers.f87x) return value | kFull16x84Bits;
  value |= kFixed87xBits;
  if (answers.brown_out) value |= pic::kConfig87xBrownOut;
  if (answers.low_voltage_programming) value |= pic::kConfig87xLowVoltage;
  // The dialog's flash answer sets WRT unless it is "Y", and DEBUG (0 = on) likewise.
  if (!answers.flash_write) value |= pic::kConfig87xWrite;
  if (!answers.debug) value |= pic::kConfig87xDebug;
  return value;
}

std::string_view LegendOf(const pic::Device& device) {
  switch (device.Config) {
    case pic::ConfigLayout::k16C84:
    case pic::ConfigLayout::k16F84:
      break;
    case pic::ConfigLayout::k16F87x:
      return kLegend16F87x;
    case pic::ConfigLayout::k16F87xA:
      return kLegend16F87xA;
    case pic::ConfigLayout::k16F62xA:
      return kLegend62xa;
  }
  return kLegend16x84;
}

int ConfigValue87xA(const ConfigAnswers& answers) {
  int value = answers.oscillator - 1;
  if (answers.watchdog) value |= pic::kConfigWatchdog;
  if (!answers.power_on_reset) value |= pic::kConfigPowerUpTimer;
  // Code protection off, all or nothing; the EEPROM unprotected.
  value |= pic::kConfig87xAProtect | pic::kConfig87xDataProtect | pic::kConfig87xAUnimplemented;
  if (answers.brown_out) value |= pic::kConfig87xBrownOut;
  if (answers.low_voltage_programming) value |= pic::kConfig87xLowVoltage;
  // As on the 16F87x, anything but "Y" sets WRT, here both bits; DEBUG likewise.
  if (!answers.flash_write) value |= pic::kConfig87xAWrite;
  if (!answers.debug) value |= pic::kConfig87xDebug;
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

ConfigCheck CheckConfig(int sent, int read, int device_type) {
  const pic::Device* chosen = pic::FindDeviceOfType(device_type);
  const bool chosen_16c84 = chosen != nullptr && chosen->HasUnimplementedConfigBits();
  switch (pic::MatchConfig(sent, read, chosen_16c84)) {
    case pic::ConfigMatch::kAllBits:
      return ConfigCheck::kVerified;
    case pic::ConfigMatch::kLowBits:
      return ConfigCheck::kVerifiedLowBits;
    case pic::ConfigMatch::kNone:
      break;
  }
  return ConfigCheck::kNotVerified;
}

ConfigCheck CheckConfig87xA(int sent, int read) {
  constexpr int kHeld = 0x3FFF & ~pic::kConfig87xAUnimplemented;
  return (sent & kHeld) == (read & kHeld) ? ConfigCheck::kVerified : ConfigCheck::kNotVerified;
}

}  // namespace qdmain
