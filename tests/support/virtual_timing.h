// The speed factor of the virtual clock.
#pragma once

namespace qdtest {

// The TimingCount setup measures on the virtual clock: a timer read a
// microsecond, a million reads a second, divided by 100. With it a programming
// wait lasts 10.001 ms, as the chips need; tests that program the simulated
// chip use it, since a TimingCount of 0 makes every wait a single read.
inline constexpr double kVirtualTimingCount = 10000;

}  // namespace qdtest
