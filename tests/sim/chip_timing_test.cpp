// The simulated chip's programming cycles, timed on a clock the test moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/sim/board.h"
#include "tests/sim/wire.h"

namespace {

// A programmer on a clock of its own that moves only when told to: every port
// access takes no time at all.
struct TimedBoard {
  // The board is given a function that reads now_ns through this pointer, so changing the member
  // moves the chip's time at once. For the same reason the object has to stay where it was built.
  TimedBoard(const std::string& chip, const std::string& fault)
      : timed_board([&] {
          qd::SimOptions options;
          options.chip = chip;
          options.fault = fault;
          options.monotonic_ns = [this] { return now_ns; };
          return options;
        }()) {}
  // Declared before the board so that it already has its value if the board asks for the time
  // while being built.
  std::int64_t now_ns = 1'000'000'000;
  qd::SimBoard timed_board;
};

// Each write comes a microsecond after the one before, which keeps every
// minimum time of the wire but the Thld0 of a 16F87x, or as long after it as
// the last Wait says.
struct TimedWire : TimedBoard, sim_test::Wire {
  explicit TimedWire(const std::string& chip, const std::string& fault = "")
      : TimedBoard(chip, fault), sim_test::Wire{timed_board, [this] {
          now_ns += next_ns;
          next_ns = 1000;
        }} {}
  // Programming mode, and clock and data low for the longest Thld0.
  void Enter() {
    Wire::Enter();
    Wait(5);
  }
  // The word at the address, its 14 bits.
  std::uint16_t Read() { return static_cast<std::uint16_t>((Wire::Read(4) >> 1) & 0x3FFF); }
  // The next write comes `us` microseconds after the last one.
  void Wait(std::int64_t us) { next_ns = us * 1000; }
  void WaitNs(std::int64_t ns) { next_ns = ns; }
  std::int64_t next_ns = 1000;
};

struct Chip {
  const char* name;
  int cycle_us;  // the longest a word takes to program
};

class ProgrammingCycle : public ::testing::TestWithParam<Chip> {};

// After a word's Begin Programming, what comes next and how long after it.
TEST_P(ProgrammingCycle, AnythingBeforeTheCycleEndsIsAViolationAndLosesTheWord) {
  const int cycle = GetParam().cycle_us;
  enum Next { kIncrement, kSecondCycle, kVoltageOff };
  struct Case {
    Next next;
    int wait_us;
    std::string violation;  // "" for none
    std::uint16_t word;     // what verify reads
  };
  const std::uint16_t kLost = qd::pic::kErasedWord;
  const Case cases[] = {
      {kIncrement, cycle, "", 0x1234},
      {kIncrement, cycle - 1, "command 6 came 1 microsecond before the programming cycle had ended",
       kLost},
      // The second cycle writes the latch again, and is left to end.
      {kSecondCycle, cycle / 2,
       "a programming cycle began " + std::to_string(cycle - cycle / 2) +
           " microseconds before the last one had ended",
       0x1234},
      {kVoltageOff, cycle - 1,
       "the programming voltage changed 1 microsecond before the programming cycle had ended", kLost},
      {kVoltageOff, cycle, "", 0x1234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "next " << c.next << " after " << c.wait_us << " us");
    TimedWire wire(GetParam().name);
    wire.Enter();
    // Sent by hand rather than with ProgramWord, which would increment right after Begin
    // Programming with no time passed.
    wire.Command(2);
    wire.Bits(2 * 0x1234, 16);
    wire.Command(8);
    wire.Wait(c.wait_us);
    switch (c.next) {
      case kIncrement:
        wire.Command(6);
        break;
      case kSecondCycle:
        wire.Command(8);
        // The second cycle gets its full time, so the word is there in the end. For the 16F84 it
        // began at 5000 of 10000 microseconds, 5000 too early.
        wire.Wait(cycle);
        break;
      case kVoltageOff:
        wire.Out(0x08);
        break;
    }
    const std::vector<std::string>& seen = wire.board.Violations();
    if (c.violation.empty()) {
      EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen);
    } else {
      ASSERT_FALSE(seen.empty());
      // Only the first violation is compared, the one caused by the early step itself.
      EXPECT_EQ(seen.front(), c.violation + " at address 0000");
    }
    // Ends the session, so that Enter starts again at address 0, where the word was programmed.
    wire.Out(0x08);
    wire.Enter();
    EXPECT_EQ(wire.Read(), c.word);
  }
}

INSTANTIATE_TEST_SUITE_P(Chips, ProgrammingCycle,
                         ::testing::Values(Chip{"16F84", 10000}, Chip{"16F877", 8000}),
                         [](const auto& chip) { return std::string("PIC") + chip.param.name; });

TEST(ProgrammingCycle, TheEraseTakesItsOwnTimeAndACutShortEraseLeavesTheChipAsItWas) {
  struct Case {
    const char* chip;
    int erase_us;
  };
  for (const Case c : {Case{"16F84", 10000}, Case{"16F877", 8000}}) {
    for (const int wait_us : {c.erase_us - 1, c.erase_us}) {
      SCOPED_TRACE(::testing::Message() << c.chip << " after " << wait_us << " us");
      TimedWire wire(c.chip);
      // Placed in the chip directly, to give the erase something to clear and to show whether it
      // did.
      wire.board.Chip()->program[0] = 0x0123;
      wire.Enter();
      // The steps of SendConfig up to its Begin Programming, sent singly so that the wait can go
      // in before the next command.
      wire.Command(0);
      wire.Bits(2 * 0x3FF1, 16);
      for (int i = 0; i < 7; ++i) wire.Command(6);
      wire.Command(1);
      wire.Command(7);
      wire.Command(8);
      wire.Wait(wait_us);
      // The first command after the erase began. One microsecond early, it is a violation and both
      // the program word and the configuration keep their old values; on time, the erase has taken
      // effect.
      wire.Command(1);
      const bool in_time = wait_us == c.erase_us;
      EXPECT_EQ(wire.board.Violations().size(), in_time ? 0u : 1u);
      EXPECT_EQ(wire.board.Chip()->program[0], in_time ? qd::pic::kErasedWord : 0x0123);
      EXPECT_EQ(wire.board.Chip()->config[7], in_time ? 0x3FF1 : qd::pic::kErasedWord);
    }
  }
}

// Every minimum time of the wire, each cut short once: the chip names it.
TEST(WireTimes, EachIntervalCutShortIsAViolationThatNamesIt) {
  struct Case {
    const char* what;
    const char* chip;
    std::function<void(TimedWire&)> send;
    std::string violation;  // "" for none
  };
  const Case cases[] = {
      {"Thld0 of a 16F87x", "16F877",
       [](TimedWire& w) {
         w.Wire::Enter();  // the first clock a microsecond after the voltage
         w.Command(6);
       },
       "Thld0, from the programming voltage to the first clock lasted 1000 ns, less than its 5000 ns"},
      {"Thld0 of a 16F84", "16F84",
       [](TimedWire& w) {
         w.Wire::Enter();
         w.Command(6);
       },
       ""},
      {"set-up", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.Out(0x13);  // the data changes as the clock rises
         w.WaitNs(99);
         w.Out(0x11);
         w.Bits(7 >> 1, 5);
       },
       "the data set-up before the falling clock edge lasted 99 ns, less than its 100 ns"},
      {"hold", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.Out(0x13);
         w.Out(0x11);
         w.WaitNs(99);
         w.Out(0x10);  // the data changes with the clock low
         w.Bits(7 >> 1, 5);
       },
       "the data hold after the falling clock edge lasted 99 ns, less than its 100 ns"},
      {"command to data", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.Command(2);
         w.WaitNs(999);
         w.Bits(2 * 0x1234, 16);
       },
       "the gap between command 2 and its data lasted 999 ns, less than its 1000 ns"},
      {"frame to command", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.Load(2, 0x1234);
         w.WaitNs(999);
         w.Command(6);
       },
       "the gap before a command lasted 999 ns, less than its 1000 ns"},
      {"read sample", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.Command(4);
         for (int i = 0; i < 16; ++i) {
           w.Out(0x12);
           if (i == 5) {
             w.now_ns += 99;  // read with the clock still high
             w.Ack();
           }
           w.Out(0x10);
         }
       },
       "the read of the data line after the rising clock edge lasted 99 ns, less than its 100 ns"},
      {"wait after Begin Erase/Programming", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.ProgramWord(0x1234);  // the Increment 1 us after the Begin Programming
       },
       "command 6 came 7999 microseconds before the programming cycle had ended"},
      {"wait after the chip erase", "16F877",
       [](TimedWire& w) {
         w.Enter();
         w.Load(0, 0x3FFF);
         w.Increment(7);
         w.Command(1);
         w.Command(7);
         w.Command(8);
         w.Wait(7999);
         w.Command(1);
       },
       "command 1 came 1 microsecond before the programming cycle had ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimedWire wire(c.chip);
    c.send(wire);
    wire.Out(0x08);
    const std::vector<std::string>& seen = wire.board.Violations();
    if (c.violation.empty()) {
      EXPECT_TRUE(seen.empty()) << ::testing::PrintToString(seen);
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0].substr(0, c.violation.size()), c.violation);
  }
}

TEST(ProgrammingCycle, SlowCyclesLastTheMillisecondsTheFaultGives) {
  TimedWire wire("16F877", "slow:20");
  wire.Enter();
  wire.Command(2);
  wire.Bits(2 * 0x0055, 16);
  wire.Command(8);
  // The fault stretches the cycle to 20000 microseconds, so the increment after 10001 comes 9999
  // early and word 0 is lost. The address still moves on, and the second word, given the full
  // time, lands at address 1.
  wire.Wait(10001);  // the link's wait
  wire.Command(6);
  wire.Command(2);
  wire.Bits(2 * 0x00AA, 16);
  wire.Command(8);
  wire.Wait(20000);
  wire.Command(6);
  ASSERT_EQ(wire.board.Violations().size(), 1u);
  EXPECT_EQ(wire.board.Violations()[0],
            "command 6 came 9999 microseconds before the programming cycle had ended at address 0000");
  EXPECT_EQ(wire.board.Chip()->program[0], qd::pic::kErasedWord);
  EXPECT_EQ(wire.board.Chip()->program[1], 0x00AA);
}

}  // namespace
