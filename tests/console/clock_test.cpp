#include "common/platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace qd
