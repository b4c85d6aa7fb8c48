// Timer, date and time: the real clock, and a virtual one for tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qd {

class Clock {
 public:
  virtual ~Clock() = default;
  // TIMER: seconds since midnight, single precision.
  virtual double Timer() = 0;
  // DATE$: "mm-dd-yyyy".  TIME$: "hh:mm:ss".
  virtual std::string Date() = 0;
  virtual std::string Time() = 0;

  // The monotonic clock that waits are deadlines on, in nanoseconds from an
  // arbitrary start. Reading it is not a timer read: the virtual clock does
  // not move for it.
  virtual std::int64_t MonotonicNs() = 0;
  // Sleeps until MonotonicNs() has reached deadline_ns; returns at once when
  // it has already. The real clock sleeps on the host's monotonic clock and
  // may wake late, never early; the virtual clock moves to the deadline.
  virtual void SleepUntilNs(std::int64_t deadline_ns) = 0;
  // How long before a deadline WaitUntil stops sleeping and spins: at least
  // as long as this clock's sleeps oversleep.
  virtual std::int64_t SpinMarginNs();
};

// How WaitUntil divides a wait: one with more than kSleepThresholdNs to go
// (and more than the spin margin) sleeps to the clock's spin margin before its
// deadline and spins only the rest, so that a late wake-up costs nothing and
// the processor idles. kSpinMarginNs is the margin of a clock that has learnt
// none of its own; the real clock learns its host's from its first sleeps.
inline constexpr std::int64_t kSleepThresholdNs = 200'000;
inline constexpr std::int64_t kSpinMarginNs = 300'000;

// The real clock's spin margin, learnt from how late its sleeps woke: the
// second latest of the last kLearntSleeps (one stray wake-up does not hold it
// high) and kGuardNs more, within kGuardNs and kMostNs; kSpinMarginNs until
// kFirstSleeps have been seen. A wake-up later than the margin only makes a
// wait end late, never early.
class WakeMargin {
 public:
  static constexpr std::size_t kFirstSleeps = 8;
  static constexpr std::size_t kLearntSleeps = 64;
  static constexpr std::int64_t kGuardNs = 20'000;
  static constexpr std::int64_t kMostNs = 1'000'000;

  void Learn(std::int64_t late_ns);
  std::int64_t Ns() const { return margin_ns_; }

 private:
  std::array<std::int64_t, kLearntSleeps> late_ns_{};
  std::size_t sleeps_ = 0;
  std::int64_t margin_ns_ = kSpinMarginNs;
};

// Waits until the monotonic clock has reached deadline_ns, never less: sleeps
// as above, then reads the timer until the deadline has passed (at least once).
void WaitUntil(Clock& clock, std::int64_t deadline_ns);

// The host's local time; Timer in the PC's steps of about 0.055 s.
std::unique_ptr<Clock> MakeRealClock();
// Starts at start ("YYYY-MM-DDTHH:MM:SS", default 2000-01-01T12:00:00); every
// Timer read advances it by step_us microseconds.
std::unique_ptr<Clock> MakeVirtualClock(const std::string& start = "", long step_us = 1);
// From the QD_CLOCK setting ("real", "virtual", "virtual:START").
std::unique_ptr<Clock> MakeClock(const std::string& setting);

}  // namespace qd
