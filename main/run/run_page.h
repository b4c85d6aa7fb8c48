// The run page (menu key G, `qd run`): the chip drawn as its package with
// every pin's state, the ports and registers, and the time as it runs in
// gpsim. This is the page's core: its tables, texts and arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/pic/devices.h"
#include "common/run/run.h"

namespace qd {
struct Services;
}

namespace qdmain {

struct MainState;

// The page; Esc or Q on it comes back here. The menu's key G starts it
// through the menu's gate: on a board that is not the simulated one, only
// while the port reads back.
void RunChipPage(MainState& state, qd::Services& services);
// What G shows instead when that gate is shut.
void RunPageWithoutReadback(MainState& state, qd::Services& services);

// A programming job (options 2 and 3, the whole HEX) sent this file to the
// chip: the run page finds its listing by it.
void RecordSent(qd::Services& services, const std::string& dos_path);

// The pins of a package, by pin number from 1: "RA2", "MCLR", "VSS", ...
std::vector<std::string_view> PackagePins(const qd::pic::Device& device);

// What the outside world does to each I/O pin, by port * 8 + bit.
using PinInputs = std::array<qd::run::Level, qd::run::kMaxPorts * 8>;

// An I/O pin as the page shows it: an output by the chip's drive, an input
// by what the outside world does to it.
enum class PinLook { kNone, kOutputHigh, kOutputLow, kInputHigh, kInputLow, kInputOpen };
PinLook LookOf(const qd::pic::Device& device, std::string_view pin,
               const qd::run::ChipState& state, const PinInputs& inputs);
std::string_view PinText(PinLook look);  // "OUT 1", "OUT 0", "IN 1", "IN 0", "IN -", ""
// The next of open, low and high, as keys 0 to 7 move an RB pin.
qd::run::Level NextLevel(qd::run::Level level);
int PinColour(PinLook look);

// The time scales + and - step through, slowest first; the last runs the chip
// as fast as gpsim goes.
struct TimeScale {
  std::string_view Text;  // "1/10 X", ...
  int Numerator;
  int Denominator;  // 0: as fast as it goes
};
inline constexpr TimeScale kTimeScales[] = {
    {"1/10 X", 1, 10}, {"1/5 X", 1, 5}, {"1/2 X", 1, 2}, {"1 X", 1, 1},
    {"2 X", 2, 1},     {"5 X", 5, 1},   {"10 X", 10, 1}, {"AS FAST AS IT GOES", 0, 0},
};
inline constexpr int kRealTimeScale = 3;  // "1 X"
inline constexpr int kTimeScaleCount = static_cast<int>(std::size(kTimeScales));

// The page redraws about this often while the chip runs.
inline constexpr int kRedrawsPerSecond = 20;
inline constexpr std::int64_t kRedrawNs = 1'000'000'000 / kRedrawsPerSecond;

// Instruction cycles (Fosc/4) in `elapsed_ns` of real time at a scale.
std::uint64_t CyclesIn(std::int64_t elapsed_ns, long osc_hz, const TimeScale& scale);
// The simulated time of a cycle count, in seconds.
double SimulatedSeconds(std::uint64_t cycles, long osc_hz);

// "00011111"
std::string Binary(std::uint8_t value);
// "0.050000 S"
std::string SecondsText(double seconds);
// The speed against real time, "1.00 X REAL TIME"; "" before it is known.
std::string SpeedText(double simulated_seconds, double real_seconds);
// "4 MHZ", "32.768 KHZ", "1 HZ"
std::string FrequencyText(long hz);

}  // namespace qdmain
