// Timer, date and time: the real clock, and a virtual one for tests.
#pragma once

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
};

// The host's local time; Timer in the PC's steps of about 0.055 s.
std::unique_ptr<Clock> MakeRealClock();
// Starts at start ("YYYY-MM-DDTHH:MM:SS", default 2000-01-01T12:00:00); every
// Timer read advances it by step_us microseconds.
std::unique_ptr<Clock> MakeVirtualClock(const std::string& start = "", long step_us = 1);
// From the QD_CLOCK setting ("real", "virtual", "virtual:START").
std::unique_ptr<Clock> MakeClock(const std::string& setting);

}  // namespace qd
