/*
 * Replays a port trace line by line, comparing each written byte with the one before it to find
 * clock and data edges. Edges count only from entry into programming mode until the voltage drops
 * or reset returns. In that span falling edges shift bits into 6-bit commands, some followed by a
 * 16-bit frame. Each interval is kept as a running minimum, so a single short gap shows in the
 * result.
 */
#include "tests/support/wire_times.h"

#include <algorithm>
#include <sstream>

namespace qdtest {

namespace {

constexpr unsigned kData = 0x01, kClock = 0x02, kReset = 0x08, kVoltage = 0x10;
constexpr int kCommandBits = 6, kFrameBits = 16;

bool HasFrame(int command) { return command == 0 || (command >= 2 && command <= 5); }
bool IsRead(int command) { return command == 4 || command == 5; }
bool IsProgramming(int command) { return command == 8 || command == 24; }

void Shortest(std::int64_t& shortest, std::int64_t ns) { shortest = std::min(shortest, ns); }

}  // namespace

WireTimes MeasureWireTimes(const std::string& trace) {
  WireTimes times;
  std::istringstream lines(trace);
  unsigned last = 0;
  bool in_mode = false;
  std::int64_t entered = 0, data_changed = 0, fell = 0, rose = 0, unit_end = 0;
  bool fell_since_entry = false, unit_ended = false;
  int bits = 0, shift = 0, frame_command = -1, last_command = -1;
  bool in_frame = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    unsigned address = 0, value = 0;
    std::int64_t t = -1;
    // The time is decimal after two hexadecimal fields, hence the switch of base. A line without a
    // time fails here and leaves the decoder's state untouched.
    fields >> kind >> std::hex >> address >> value >> std::dec >> t;
    if ((kind != "OUT" && kind != "IN") || fields.fail()) {
      times.other_lines.push_back(line);
      continue;
    }
    if (kind == "IN") {
      if (in_mode && in_frame && IsRead(frame_command)) Shortest(times.sample, t - rose);
      continue;
    }
    const bool was_reset = (last & kReset) != 0;
    const bool powered = (value & kVoltage) != 0 && (value & kReset) == 0;
    if (in_mode && !powered) {
      in_mode = false;
      if (unit_ended && IsProgramming(last_command)) Shortest(times.after_programming, t - unit_end);
    }
    // Entry depends on two writes: 0x08 then 0x10 enters, 0x00 then 0x10 does not.
    if (!in_mode && powered && was_reset && (value & (kClock | kData)) == 0) {
      in_mode = true;
      ++times.entries;
      entered = data_changed = t;
      fell_since_entry = unit_ended = in_frame = false;
      bits = shift = 0;
      last_command = -1;
    }
    if (in_mode) {
      const bool rising = (value & kClock) != 0 && (last & kClock) == 0;
      const bool falling = (value & kClock) == 0 && (last & kClock) != 0;
      const bool data_change = ((value ^ last) & kData) != 0;
      if ((rising || data_change) && fell_since_entry) Shortest(times.hold, t - fell);
      // Set before the falling edge is handled, so one write that changes data and drops the clock
      // records a set-up of 0.
      if (data_change) data_changed = t;
      if (rising) {
        if (bits == 0 && !unit_ended) {
          Shortest(times.thld0, t - entered);
        } else if (bits == 0) {
          const std::int64_t gap = t - unit_end;
          // in_frame was set when the last command completed, so it tells whether this clock
          // starts that command's data or a new command.
          Shortest(in_frame ? times.command_to_data : times.before_command, gap);
          if (IsProgramming(last_command)) Shortest(times.after_programming, gap);
        }
        rose = t;
      }
      if (falling) {
        Shortest(times.set_up, t - data_changed);
        fell = t;
        fell_since_entry = true;
        ++times.clocks;
        // Bits arrive lowest first: 0,0,0,1,0,0 gives 8, which has no frame, so the next six bits
        // form another command.
        shift |= static_cast<int>(value & kData) << bits;
        if (++bits == (in_frame ? kFrameBits : kCommandBits)) {
          unit_end = t;
          unit_ended = true;
          if (in_frame) {
            in_frame = false;
            last_command = -1;
          } else {
            ++times.commands;
            last_command = shift;
            times.programmings += IsProgramming(shift);
            in_frame = HasFrame(shift);
            frame_command = shift;
          }
          bits = shift = 0;
        }
      }
    }
    last = value;
  }
  return times;
}

}  // namespace qdtest
