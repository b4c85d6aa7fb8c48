// Timer, date and time: the host's local time, or a virtual clock that moves
// only when the timer is read, so that tests are exact and quick.
#include "common/platform/clock.h"

#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace qd {

namespace {

using Micros = std::chrono::microseconds;

// The PC's timer ticks 1193180 / 65536 times a second.
constexpr double kTicksPerSecond = 1193180.0 / 65536.0;
constexpr long long kMicrosPerDay = 86400LL * 1000000;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::string DateText(int month, int day, int year) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", month, day, year);
  return text;
}

std::string TimeText(int hour, int minute, int second) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

// Timer() is read thousands of times a second by the link and the
// disassembler: it is the monotonic clock plus where local midnight fell on
// it, which is worked out again from the wall clock once a second and at
// midnight, so a change of the wall clock or of summer time shows within a
// second. Dates and times shown or written come from the wall clock itself.
//
// The timer reads the host's coarse clocks where their steps are no longer
// than kCoarseStepNs: the host moves them at each of its own ticks, as the PC's
// tick interrupt moved the count its timer was read from, so a read costs a
// few nanoseconds and lags by less than a host tick, far inside the PC's tick
// of 55 ms. Its value only changes at a PC tick, so it is worked out only
// there. Waits and the link's short delays keep to MonotonicNs, the fine clock.
class RealClock final : public Clock {
 public:
  RealClock() {
    timespec step{};
    if (::clock_getres(CLOCK_MONOTONIC_COARSE, &step) == 0 && step.tv_sec == 0 &&
        step.tv_nsec <= kCoarseStepNs &&
        ::clock_getres(CLOCK_REALTIME_COARSE, &step) == 0 && step.tv_sec == 0 &&
        step.tv_nsec <= kCoarseStepNs) {
      timer_clock_ = CLOCK_MONOTONIC_COARSE;
      wall_clock_ = CLOCK_REALTIME_COARSE;
    }
  }

  double Timer() override {
    const std::int64_t now = TimerNs();
    if (now >= next_change_ns_) Recount(now);
    return timer_;
  }

  std::string Date() override {
    const std::tm local = Now();
    return DateText(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  }

  std::string Time() override {
    const std::tm local = Now();
    return TimeText(local.tm_hour, local.tm_min, local.tm_sec);
  }

  std::int64_t MonotonicNs() override { return Read(CLOCK_MONOTONIC); }

  void SleepUntilNs(std::int64_t deadline_ns) override {
    // The host lets a sleeper oversleep by its timer slack, 50 us unless asked
    // otherwise; the programs are single threads, and a wait that ends late
    // only costs time, but there is no reason to lose it.
    if (!slack_set_) {
      ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      slack_set_ = true;
    }
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadline_ns / kNanosPerSecond);
    deadline.tv_nsec = static_cast<long>(deadline_ns % kNanosPerSecond);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
    margin_.Learn(MonotonicNs() - deadline_ns);
  }

  std::int64_t SpinMarginNs() override { return margin_.Ns(); }

 private:
  static std::tm Now() {
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
  }

  static std::int64_t Read(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
  }
  std::int64_t TimerNs() const { return Read(timer_clock_); }

  // The PC ticks since midnight at `now`, and the next moment they may change
  // (a little before the next tick, never after it or the next resync).
  void Recount(std::int64_t now) {
    if (now >= resync_at_ns_) now = Resync();
    const std::int64_t of_day_ns = since_midnight_ns_ + (now - synced_at_ns_);
    const double since_midnight = static_cast<double>(of_day_ns) / kNanosPerSecond;
    const double ticks = std::floor(since_midnight * kTicksPerSecond);
    timer_ = ticks / kTicksPerSecond;
    const double to_next_tick_ns =
        (ticks + 1) / kTicksPerSecond * kNanosPerSecond - static_cast<double>(of_day_ns);
    const std::int64_t ahead_ns =
        std::max<std::int64_t>(static_cast<std::int64_t>(to_next_tick_ns) - kRecountEarlyNs, 0);
    next_change_ns_ = std::min(now + ahead_ns, resync_at_ns_);
  }

  // Where local midnight falls on the timer's clock; returns the timer's
  // reading it was taken at. The coarse clocks are read within one host tick
  // of each other, so that the two agree.
  std::int64_t Resync() {
    std::int64_t before = 0;
    timespec wall{};
    for (;;) {
      before = TimerNs();
      ::clock_gettime(wall_clock_, &wall);
      if (timer_clock_ == CLOCK_MONOTONIC || TimerNs() == before) break;
    }
    std::tm local{};
    localtime_r(&wall.tv_sec, &local);
    const std::int64_t of_day = (local.tm_hour * 3600LL + local.tm_min * 60 + local.tm_sec);
    since_midnight_ns_ = of_day * kNanosPerSecond + wall.tv_nsec;
    synced_at_ns_ = before;
    resync_at_ns_ = before + std::min(kNanosPerSecond, kNanosPerDay - since_midnight_ns_);
    return before;
  }

  static constexpr std::int64_t kNanosPerDay = 86400 * kNanosPerSecond;
  static constexpr long kCoarseStepNs = 10'000'000;
  // Rounding in working out the next tick is far below this.
  static constexpr std::int64_t kRecountEarlyNs = 1'000;

  clockid_t timer_clock_ = CLOCK_MONOTONIC;
  clockid_t wall_clock_ = CLOCK_REALTIME;
  double timer_ = 0;
  std::int64_t next_change_ns_ = std::numeric_limits<std::int64_t>::min();
  bool slack_set_ = false;
  std::int64_t since_midnight_ns_ = 0;  // the wall clock's time of day at synced_at_ns_
  std::int64_t synced_at_ns_ = 0;
  std::int64_t resync_at_ns_ = std::numeric_limits<std::int64_t>::min();
  WakeMargin margin_;
};

// Virtual time is a count of microseconds on a calendar without time zones.
class VirtualClock final : public Clock {
 public:
  VirtualClock(long long start_us, long step_us)
      : start_us_(start_us), now_us_(start_us), step_us_(step_us) {}

  double Timer() override {
    const long long of_day = ((now_us_ % kMicrosPerDay) + kMicrosPerDay) % kMicrosPerDay;
    now_us_ += step_us_;
    return static_cast<double>(of_day) / 1e6;
  }

  std::string Date() override {
    const std::chrono::year_month_day date{Day()};
    return DateText(static_cast<int>(static_cast<unsigned>(date.month())),
                    static_cast<int>(static_cast<unsigned>(date.day())),
                    static_cast<int>(date.year()));
  }

  std::string Time() override {
    const long long seconds = (now_us_ - DayStartUs()) / 1000000;
    return TimeText(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60));
  }

  // From the start, so that no calendar year overflows it.
  std::int64_t MonotonicNs() override { return (now_us_ - start_us_) * 1000; }

  // Sleeping is time passing without timer reads: the clock moves to the
  // first microsecond at or after the deadline.
  void SleepUntilNs(std::int64_t deadline_ns) override {
    const long long deadline_us = deadline_ns / 1000 + (deadline_ns % 1000 > 0 ? 1 : 0);
    if (start_us_ + deadline_us > now_us_) now_us_ = start_us_ + deadline_us;
  }

 private:
  std::chrono::sys_days Day() const {
    return std::chrono::floor<std::chrono::days>(std::chrono::sys_time<Micros>(Micros(now_us_)));
  }
  long long DayStartUs() const {
    return std::chrono::duration_cast<Micros>(Day().time_since_epoch()).count();
  }

  long long start_us_;
  long long now_us_;
  long step_us_;
};

// "YYYY-MM-DDTHH:MM:SS" as microseconds since 1970-01-01T00:00:00.
long long ParseStart(const std::string& start) {
  const std::string expected = "YYYY-MM-DDTHH:MM:SS";
  auto bad = [&start, &expected](const std::string& why) {
    return std::invalid_argument("virtual clock start \"" + start + "\": " + why + " (expected " +
                                 expected + ", e.g. 2000-01-01T12:00:00)");
  };
  if (start.size() != expected.size()) throw bad("wrong length");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const bool digit = start[i] >= '0' && start[i] <= '9';
    const bool want_digit = expected[i] >= 'A' && expected[i] <= 'Z' && expected[i] != 'T';
    if (want_digit ? !digit : start[i] != expected[i]) throw bad("not in the form");
  }
  auto number = [&start](std::size_t at, std::size_t length) {
    return std::stoi(start.substr(at, length));
  };
  const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                         std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                         std::chrono::day(static_cast<unsigned>(number(8, 2)))};
  if (!date.ok()) throw bad("no such date");
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  if (hour > 23 || minute > 59 || second > 59) throw bad("no such time of day");
  const auto day_us =
      std::chrono::duration_cast<Micros>(std::chrono::sys_days(date).time_since_epoch()).count();
  return day_us + ((hour * 60LL + minute) * 60 + second) * 1000000;
}

}  // namespace

std::int64_t Clock::SpinMarginNs() { return kSpinMarginNs; }

void WakeMargin::Learn(std::int64_t late_ns) {
  late_ns_[sleeps_ % kLearntSleeps] = std::max<std::int64_t>(late_ns, 0);
  ++sleeps_;
  if (sleeps_ < kFirstSleeps) return;
  const std::size_t known = std::min(sleeps_, kLearntSleeps);
  std::array<std::int64_t, kLearntSleeps> sorted{};
  std::copy(late_ns_.begin(), late_ns_.begin() + static_cast<std::ptrdiff_t>(known), sorted.begin());
  const auto second_latest = sorted.begin() + static_cast<std::ptrdiff_t>(known - 2);
  std::nth_element(sorted.begin(), second_latest, sorted.begin() + static_cast<std::ptrdiff_t>(known));
  margin_ns_ = std::clamp(*second_latest + kGuardNs, kGuardNs, kMostNs);
}

void WaitUntil(Clock& clock, std::int64_t deadline_ns) {
  const std::int64_t margin_ns = clock.SpinMarginNs();
  const std::int64_t left_ns = deadline_ns - clock.MonotonicNs();
  if (left_ns > kSleepThresholdNs && left_ns > margin_ns) {
    clock.SleepUntilNs(deadline_ns - margin_ns);
  }
  do {
    clock.Timer();
  } while (clock.MonotonicNs() < deadline_ns);
}

std::unique_ptr<Clock> MakeRealClock() {
  return std::make_unique<RealClock>();
}

std::unique_ptr<Clock> MakeVirtualClock(const std::string& start, long step_us) {
  if (step_us < 1) {
    throw std::invalid_argument("virtual clock step of " + std::to_string(step_us) +
                                " microseconds: it must be at least 1");
  }
  return std::make_unique<VirtualClock>(ParseStart(start.empty() ? "2000-01-01T12:00:00" : start),
                                        step_us);
}

std::unique_ptr<Clock> MakeClock(const std::string& setting) {
  if (setting.empty() || setting == "real") return MakeRealClock();
  if (setting == "virtual") return MakeVirtualClock();
  const std::string prefix = "virtual:";
  if (setting.rfind(prefix, 0) == 0 && setting.size() > prefix.size()) {
    return MakeVirtualClock(setting.substr(prefix.size()));
  }
  throw std::invalid_argument("QD_CLOCK=\"" + setting +
                              "\": expected real, virtual or virtual:YYYY-MM-DDTHH:MM:SS");
}

}  // namespace qd
