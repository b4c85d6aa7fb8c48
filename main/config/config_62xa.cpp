#include "main/config/config_62xa.h"

#include "common/pic/config_62xa.h"

namespace qdmain {

namespace {

namespace pic = qd::pic;

// Bits 12..9: not in the chip, 1 as an erased word holds them.
constexpr int kAbsentBits = pic::kConfig62xaUnimplemented;

}  // namespace

int ConfigValue62xa(const ConfigAnswers62xa& answers) {
  int value = kAbsentBits | pic::OscillatorBits62xa(answers.oscillator - 1);
  if (answers.mclr) value |= pic::kConfig62xaMclr;
  if (answers.brown_out) value |= pic::kConfig62xaBrownOut;
  if (answers.low_voltage_programming) value |= pic::kConfig62xaLowVoltage;
  // The protection bits are on at 0, and PWRTE too.
  if (!answers.data_protection) value |= pic::kConfig62xaDataProtect;
  if (!answers.code_protection) value |= pic::kConfig62xaProtect;
  if (!answers.power_on_reset) value |= pic::kConfig62xaPowerUpTimer;
  if (answers.watchdog) value |= pic::kConfig62xaWatchdog;
  return value;
}

ConfigCheck CheckConfig62xa(int sent, int read) {
  constexpr int kHeld = pic::kConfig62xaImplemented;
  return (sent & kHeld) == (read & kHeld) ? ConfigCheck::kVerified : ConfigCheck::kNotVerified;
}

}  // namespace qdmain
