/*
 * Turns the simulated chip's state and timing into what a page can show. For a pin, LookOf
 * combines the chip's registers with the levels applied from outside into one PinLook, which
 * PinText and PinColour then turn into words and a colour. For time, CyclesIn converts real time
 * into instruction cycles and SimulatedSeconds converts cycles back into chip time, which
 * SpeedText can set against the real time. These helpers keep no state between calls; RecordSent
 * stands apart, as it records a sent file under the settings' root.
 */
#include "main/run/run_page.h"

#include <algorithm>
#include <cstdio>

#include "common/platform/services.h"
#include "common/run/listing.h"
#include "common/screen/page.h"

namespace qdmain {

namespace {

// The packages by the data sheets, pin 1 first.
constexpr std::string_view kPins18[] = {"RA2", "RA3", "RA4",  "MCLR", "VSS", "RB0",
                                        "RB1", "RB2", "RB3",  "RB4",  "RB5", "RB6",
                                        "RB7", "VDD", "OSC2", "OSC1", "RA0", "RA1"};
constexpr std::string_view kPins28[] = {"MCLR", "RA0",  "RA1",  "RA2", "RA3", "RA4", "RA5",
                                        "VSS",  "OSC1", "OSC2", "RC0", "RC1", "RC2", "RC3",
                                        "RC4",  "RC5",  "RC6",  "RC7", "VSS", "VDD", "RB0",
                                        "RB1",  "RB2",  "RB3",  "RB4", "RB5", "RB6", "RB7"};
// Entry i is pin i + 1, so the order carries the meaning. Supply names repeat (VDD is pins 11 and
// 32 here), so a name alone does not give a position.
constexpr std::string_view kPins40[] = {"MCLR", "RA0", "RA1", "RA2", "RA3",  "RA4",  "RA5", "RE0",
                                        "RE1",  "RE2", "VDD", "VSS", "OSC1", "OSC2", "RC0", "RC1",
                                        "RC2",  "RC3", "RD0", "RD1", "RD2",  "RD3",  "RC4", "RC5",
                                        "RC6",  "RC7", "RD4", "RD5", "RD6",  "RD7",  "VSS", "VDD",
                                        "RB0",  "RB1", "RB2", "RB3", "RB4",  "RB5",  "RB6", "RB7"};

// Lit, dark and listening: a pin driven high, driven low, and an input.
constexpr int kHighColour = qd::kLightRed;
constexpr int kLowColour = qd::kLightGreen;
constexpr int kInputColour = 13;  // light magenta

}  // namespace

// Takes a DOS path and records the host path it resolves to. A path that does not resolve is
// passed over without an error, and nothing is recorded.
void RecordSent(qd::Services& services, const std::string& dos_path) {
  if (const auto host = services.drive.TryResolve(dos_path))
    qd::run::RecordSentFile(services.settings.root, host->string());
}

std::vector<std::string_view> PackagePins(const qd::pic::Device& device) {
  switch (device.Pins) {
    case 18:
      return {std::begin(kPins18), std::end(kPins18)};
    case 28:
      return {std::begin(kPins28), std::end(kPins28)};
    // Every pin count other than 18 and 28 gets the 40-pin layout, so a device in another package
    // needs a case of its own.
    default:
      return {std::begin(kPins40), std::end(kPins40)};
  }
}

PinLook LookOf(const qd::pic::Device& device, std::string_view pin,
               const qd::run::ChipState& state, const PinInputs& inputs) {
  const auto io = qd::run::ParsePin(device, pin);
  // A name that is no port pin of this device has no look; it ends up with an empty text and the
  // plain white colour.
  if (!io) return PinLook::kNone;
  const auto port = static_cast<std::size_t>(io->Port);
  // A TRIS bit of 1 makes the pin an input. It is tested first because an input shows the level
  // applied from outside, and the port bit counts only for an output.
  if ((state.Tris[port] >> io->Bit & 1) != 0) {
    // The inputs lie in one flat array, eight to a port: port index 1, bit 3 is entry 11.
    switch (inputs[port * 8 + static_cast<std::size_t>(io->Bit)]) {
      case qd::run::Level::kHigh:
        return PinLook::kInputHigh;
      case qd::run::Level::kLow:
        return PinLook::kInputLow;
      case qd::run::Level::kOpen:
        break;
    }
    return PinLook::kInputOpen;
  }
  return (state.Port[port] >> io->Bit & 1) != 0 ? PinLook::kOutputHigh : PinLook::kOutputLow;
}

// Steps through open, low, high and back to open, so three steps return to the start.
qd::run::Level NextLevel(qd::run::Level level) {
  switch (level) {
    case qd::run::Level::kOpen:
      return qd::run::Level::kLow;
    case qd::run::Level::kLow:
      return qd::run::Level::kHigh;
    case qd::run::Level::kHigh:
      break;
  }
  return qd::run::Level::kOpen;
}

std::string_view PinText(PinLook look) {
  // There is no default case, which lets a compiler warn when a new look is added without a text.
  switch (look) {
    case PinLook::kOutputHigh:
      return "OUT 1";
    case PinLook::kOutputLow:
      return "OUT 0";
    case PinLook::kInputHigh:
      return "IN 1";
    case PinLook::kInputLow:
      return "IN 0";
    case PinLook::kInputOpen:
      return "IN -";
    case PinLook::kNone:
      break;
  }
  return "";
}

int PinColour(PinLook look) {
  switch (look) {
    case PinLook::kOutputHigh:
      return kHighColour;
    case PinLook::kOutputLow:
      return kLowColour;
    // The three input looks share one colour; only PinText tells their levels apart.
    case PinLook::kInputHigh:
    case PinLook::kInputLow:
    case PinLook::kInputOpen:
      return kInputColour;
    case PinLook::kNone:
      break;
  }
  return qd::kWhite;
}

// A cycle is four oscillator periods: 1,000,000 ns at 4 MHz and a scale of 1/1 gives 1000 cycles.
// The fraction is dropped, so 1999 ns there gives 1 cycle, and many short spans can add up to less
// than one long one. A zero denominator yields no cycles instead of a division by zero.
std::uint64_t CyclesIn(std::int64_t elapsed_ns, long osc_hz, const TimeScale& scale) {
  if (elapsed_ns <= 0 || scale.Denominator == 0) return 0;
  // In whole numbers: cycles = elapsed * (osc / 4) * numerator / denominator / 1e9,
  // with at most 10 s at a time so that the product keeps within 64 bits.
  constexpr std::int64_t kLongestNs = 10'000'000'000;
  // At the 10 s limit and 20 MHz the product is 2e17 times the numerator, so numerators up to 92
  // fit in 64 bits. Time beyond the limit is not counted.
  const std::uint64_t product = static_cast<std::uint64_t>(std::min(elapsed_ns, kLongestNs)) *
                                static_cast<std::uint64_t>(osc_hz) *
                                static_cast<std::uint64_t>(scale.Numerator);
  return product / (4ULL * 1'000'000'000ULL * static_cast<std::uint64_t>(scale.Denominator));
}

double SimulatedSeconds(std::uint64_t cycles, long osc_hz) {
  // Goes to double before multiplying, so a large cycle count cannot overflow. At 4 MHz, 1,000,000
  // cycles are 1 second. The frequency must not be zero.
  return static_cast<double>(cycles) * 4.0 / static_cast<double>(osc_hz);
}

std::string Binary(std::uint8_t value) {
  std::string bits;
  // Highest bit first and always eight digits, so 5 reads 00000101.
  for (int bit = 7; bit >= 0; --bit) bits += (value >> bit & 1) != 0 ? '1' : '0';
  return bits;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f S", seconds);
  return text;
}

std::string SpeedText(double simulated_seconds, double real_seconds) {
  // With no real time passed there is no ratio to show, and the division is avoided.
  if (real_seconds <= 0) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%.2f X REAL TIME", simulated_seconds / real_seconds);
  return text;
}

std::string FrequencyText(long hz) {
  char text[32];
  // Only whole kilohertz are shown in MHz: 3,580,000 gives "3.58 MHZ", but 1,000,500 gives "1000.5
  // KHZ". The %g format drops trailing zeros and keeps six significant digits, so 12,345,678 is
  // rounded to "12345.7 KHZ".
  if (hz >= 1'000'000 && hz % 1000 == 0) {
    std::snprintf(text, sizeof text, "%g MHZ", static_cast<double>(hz) / 1e6);
  } else if (hz >= 1000) {
    std::snprintf(text, sizeof text, "%g KHZ", static_cast<double>(hz) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%ld HZ", hz);
  }
  return text;
}

}  // namespace qdmain
