// The wire's times read back from a timed port trace (QD_PORT_TRACE_TIMES=1):
// the chip's serial protocol decoded from the writes, and the shortest of
// each interval it has a minimum for.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qdtest {

inline constexpr std::int64_t kNoInterval = std::numeric_limits<std::int64_t>::max();

struct WireTimes {
  // The shortest of each, in nanoseconds (kNoInterval: none seen).
  std::int64_t thld0 = kNoInterval;             // programming voltage to the first clock
  std::int64_t set_up = kNoInterval;            // the data's last change to a falling edge
  std::int64_t hold = kNoInterval;              // a falling edge to the next change of data or clock
  std::int64_t command_to_data = kNoInterval;   // a command's last fall to its frame's first rise
  std::int64_t before_command = kNoInterval;    // a frame or command's last fall to the next command
  std::int64_t after_programming = kNoInterval; // Begin Programming's last fall to the next clock or the voltage off
  std::int64_t sample = kNoInterval;            // a rising edge to the read of the data line in a read frame
  int entries = 0;      // into programming mode
  int clocks = 0;       // falling edges in programming mode
  int commands = 0;
  int programmings = 0; // Begin Programming (8) and Begin Programming Only (24)
  // Lines that are no timed port access (a violation the simulated chip wrote).
  std::vector<std::string> other_lines;
};

WireTimes MeasureWireTimes(const std::string& trace);

}  // namespace qdtest
