#include "common/platform/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

namespace qd {
namespace {

TEST(VirtualClock, EveryTimerReadAdvancesOneMicrosecond) {
  auto clock = MakeVirtualClock();
  EXPECT_EQ(clock->Date(), "01-01-2000");
  EXPECT_EQ(clock->Time(), "12:00:00");
  EXPECT_DOUBLE_EQ(clock->Timer(), 43200.0);
  EXPECT_DOUBLE_EQ(clock->Timer(), 43200.000001);
  for (int i = 0; i < 999998; ++i) clock->Timer();
  EXPECT_EQ(clock->Time(), "12:00:01");  // a million reads make a second
  EXPECT_DOUBLE_EQ(clock->Timer(), 43201.0);
  EXPECT_EQ(clock->Date(), "01-01-2000");  // date and time reads do not move it
  EXPECT_DOUBLE_EQ(clock->Timer(), 43201.000001);
}

TEST(VirtualClock, CrossesMidnightIntoTheNextDay) {
  auto clock = MakeVirtualClock("1999-12-31T23:59:59", 250000);
  EXPECT_EQ(clock->Date(), "12-31-1999");
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(clock->Timer(), 86399.0 + 0.25 * i);
  EXPECT_EQ(clock->Time(), "00:00:00");
  EXPECT_EQ(clock->Date(), "01-01-2000");
  EXPECT_DOUBLE_EQ(clock->Timer(), 0.0);
  EXPECT_DOUBLE_EQ(clock->Timer(), 0.25);

  auto leap = MakeVirtualClock("2024-02-28T23:59:59", 1000000);
  leap->Timer();
  EXPECT_EQ(leap->Date(), "02-29-2024");
}

TEST(MakeClock, ReadsTheSetting) {
  auto clock = MakeClock("virtual:2026-12-22T10:51:39");
  EXPECT_EQ(clock->Date(), "12-22-2026");
  EXPECT_EQ(clock->Time(), "10:51:39");
  EXPECT_DOUBLE_EQ(clock->Timer(), 10 * 3600 + 51 * 60 + 39);
  EXPECT_EQ(MakeClock("virtual")->Time(), "12:00:00");
  EXPECT_NE(MakeClock("real"), nullptr);
  EXPECT_NE(MakeClock(""), nullptr);
}

TEST(MakeClock, BadSettingsAreErrors) {
  for (const std::string setting :
       {"fast", "virtual:", "virtual:2000-01-01", "virtual:2000-13-01T00:00:00",
        "virtual:2001-02-29T00:00:00", "virtual:2000-01-01T24:00:00", "virtual:2000-01-01 12:00:00",
        "virtual:2000-01-01T12:00:0x", "virtual:+000-01-01T12:00:00"}) {
    EXPECT_THROW(MakeClock(setting), std::invalid_argument) << setting;
  }
  EXPECT_THROW(MakeVirtualClock("", 0), std::invalid_argument);
}

TEST(RealClock, TimerMovesInTicksOfThePcTimer) {
  auto clock = MakeRealClock();
  const double timer = clock->Timer();
  EXPECT_GE(timer, 0.0);
  EXPECT_LT(timer, 86400.0);
  const double ticks = timer * (1193180.0 / 65536.0);
  EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
  const std::string date = clock->Date(), time = clock->Time();
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[5], '-');
  EXPECT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
}

// The timer keeps its value between the PC's ticks and works it out again
// only at them: over a wait it must still step on with the monotonic clock,
// tick by tick, never back, and never more than the host's coarse step behind.
TEST(RealClock, TimerStepsOnWithTheMonotonicClock) {
  constexpr double kTick = 65536.0 / 1193180.0;
  constexpr std::int64_t kWaitNs = 300'000'000;
  constexpr double kMostBehind = 0.010;  // the coarsest step the timer reads
  auto clock = MakeRealClock();
  const std::int64_t start_ns = clock->MonotonicNs();
  const double first = clock->Timer();
  double last = first, stepped = 0;
  while (clock->MonotonicNs() - start_ns < kWaitNs) {
    const double now = clock->Timer();
    double step = now - last;
    if (step < -43200) step += 86400;  // over midnight
    ASSERT_GE(step, 0.0) << last << " then " << now;
    stepped += step;
    last = now;
  }
  const double waited = static_cast<double>(clock->MonotonicNs() - start_ns) / 1e9;
  EXPECT_GE(stepped, std::floor((waited - kMostBehind) / kTick - 1) * kTick);
  EXPECT_LE(stepped, std::ceil((waited + kMostBehind) / kTick + 1) * kTick);
}

// The margin a wait spins before its deadline follows how late this host's
// sleeps woke: the default until a few are known, then the second latest of
// the last ones and a little more, bounded, so one stray wake-up is passed over.
TEST(WakeMargin, FollowsTheLatenessOfTheLastSleeps) {
  WakeMargin margin;
  for (std::size_t i = 1; i < WakeMargin::kFirstSleeps; ++i) margin.Learn(150'000);
  EXPECT_EQ(margin.Ns(), kSpinMarginNs);  // not yet learnt
  margin.Learn(150'000);
  EXPECT_EQ(margin.Ns(), 150'000 + WakeMargin::kGuardNs);
  margin.Learn(5'000'000);  // one stray wake-up
  EXPECT_EQ(margin.Ns(), 150'000 + WakeMargin::kGuardNs);
  margin.Learn(300'000);
  EXPECT_EQ(margin.Ns(), 300'000 + WakeMargin::kGuardNs);
  margin.Learn(4'000'000);  // two: the margin goes as far as it may
  EXPECT_EQ(margin.Ns(), WakeMargin::kMostNs);
  for (std::size_t i = 0; i < WakeMargin::kLearntSleeps; ++i) margin.Learn(i % 2 == 0 ? 100'000 : -5);
  EXPECT_EQ(margin.Ns(), 100'000 + WakeMargin::kGuardNs);  // the late ones have passed
  for (std::size_t i = 0; i < WakeMargin::kLearntSleeps; ++i) margin.Learn(0);
  EXPECT_EQ(margin.Ns(), WakeMargin::kGuardNs);
}

// Timer() runs on the monotonic clock from where local midnight fell on it:
// it must still say the local time of day that the wall clock says, in a
// zone far from UTC too.
TEST(RealClock, TimerIsTheLocalTimeOfDay) {
  const char* old_zone = std::getenv("TZ");
  const std::string saved = old_zone != nullptr ? old_zone : "";
  ::setenv("TZ", "UTC-5", 1);  // five hours east of UTC, no summer time
  ::tzset();
  auto clock = MakeRealClock();
  const double timer = clock->Timer();
  const double expected = std::fmod(static_cast<double>(std::time(nullptr) % 86400) + 5 * 3600.0, 86400.0);
  double apart = std::fabs(timer - expected);
  apart = std::min(apart, 86400.0 - apart);  // across midnight
  EXPECT_LT(apart, 1.5) << timer << " against " << expected;
  const std::string time = clock->Time();
  const double shown = std::stoi(time.substr(0, 2)) * 3600.0 + std::stoi(time.substr(3, 2)) * 60.0 +
                       std::stoi(time.substr(6, 2));
  apart = std::fabs(timer - shown);
  EXPECT_LT(std::min(apart, 86400.0 - apart), 1.5) << timer << " against " << time;
  if (old_zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
}  // namespace qd
