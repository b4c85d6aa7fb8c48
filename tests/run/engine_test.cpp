// The engine as the workbench drives it, checked by hand-worked cycle
// arithmetic and against gpsim run on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/run/run.h"
#include "tests/support/temp_drive_root.h"

namespace {

using qd::run::ChipImage;
using qd::run::ChipState;

const qd::pic::Device& F84() {
  return *qd::pic::FindDevice("16F84");
}

// 16F84 configuration words: XT, power-up timer off, the watchdog off or on.
constexpr std::uint16_t kWatchdogOff = 0x3FF9;
constexpr std::uint16_t kWatchdogOn = 0x3FFD;

// What option 2 puts at 0 to 3, then the program from 5.
ChipImage Program(const qd::pic::Device& device, std::initializer_list<std::uint16_t> from5,
                  std::uint16_t config) {
  ChipImage image = qd::run::ErasedImage(device);
  const std::uint16_t head[] = {0x2805, 0x0000, 0x0000, 0x0000, 0x2805};
  std::size_t at = 0;
  for (std::uint16_t word : head) image.Program[at++] = word;
  for (std::uint16_t word : from5) image.Program[at++] = word;
  image.Config = config;
  return image;
}

// PORTB all outputs, then a count on it every four cycles:
//   5 clrf PORTB, 6 bsf STATUS,RP0, 7 clrf TRISB, 8 bcf STATUS,RP0,
//   9 incf PORTB,F, A nop, B goto 9.
ChipImage CountingLoop(const qd::pic::Device& device, std::uint16_t config) {
  return Program(device, {0x0186, 0x1683, 0x0186, 0x1283, 0x0A86, 0x0000, 0x2809}, config);
}

std::unique_ptr<qd::run::Engine> Start(const ChipImage& image,
                                       long osc_hz = qd::run::kDefaultOscHz) {
  return qd::run::StartGpsim(qd::run::FindGpsim(), image, osc_hz);
}

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  }
};

// The loop's arithmetic: the goto at 0 takes cycles 0 and 1, the set-up 2 to
// 5, and the k-th increment (from 0) is done in cycle 6 + 4k, so after N
// cycles PORTB holds ceil((N - 6) / 4) modulo 256.
TEST_F(Engine, ACountingLoopShowsTheCountItsCyclesGive) {
  // XT, watchdog and power-up timer off: the 16C84's timer bit is the other way round.
  const struct {
    const char* chip;
    std::uint16_t config;
  } chips[] = {{"16F84", kWatchdogOff}, {"16C84", 0x3FF1}, {"16F877", 0x3FF9}};
  for (const auto& [chip, config] : chips) {
    const auto engine = Start(CountingLoop(*qd::pic::FindDevice(chip), config));
    std::uint64_t at = 0;
    for (std::uint64_t cycles : {6, 7, 9, 10, 11, 1006, 4006, 1'000'003}) {
      const ChipState state = engine->Advance(cycles - at);
      at = cycles;
      EXPECT_EQ(state.Cycles, cycles) << chip;
      EXPECT_EQ(state.Port[1], ((cycles - 6 + 3) / 4) % 256)
          << chip << " after " << cycles << " cycles";
      EXPECT_EQ(state.Tris[1], 0x00) << chip;
    }
  }
}

TEST_F(Engine, StepResetAndTheCycleCountGoOn) {
  const auto engine = Start(CountingLoop(F84(), kWatchdogOff));
  EXPECT_EQ(engine->State().Pc, 0);
  EXPECT_EQ(engine->State().Tris[1], 0xFF);
  EXPECT_EQ(engine->Step().Pc, 5);  // the goto at 0, both its cycles
  EXPECT_EQ(engine->State().Cycles, 2u);
  EXPECT_EQ(engine->Step().Pc, 6);
  engine->Advance(100);
  const ChipState reset = engine->Reset();
  EXPECT_EQ(reset.Pc, 0);
  EXPECT_EQ(reset.Tris[1], 0xFF);  // MCLR sets every pin an input again
  EXPECT_EQ(reset.Cycles, 103u);
}

// gpsim on its own, given the same image in a file and the same clock: the
// state after `cycles`, as "porta portb" in hexadecimal.
std::string GpsimAlone(const ChipImage& image, long osc_hz, std::uint64_t cycles) {
  qdtest::TempDriveRoot folder;
  const auto hex = folder.Path() / "chip.hex";
  std::ofstream(hex, std::ios::binary) << qd::run::ImageHex(image);
  const auto script = folder.Path() / "commands";
  std::ofstream(script) << "frequency " << osc_hz << "\np16f84.BreakOnReset = false\nbreak c "
                        << cycles - 1 << "\nrun\nporta\nportb\nquit\n";
  const std::string command =
      "gpsim -i -p p16f84 " + hex.string() + " < " + script.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  std::map<std::string, unsigned long> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    for (const char* name : {"porta", "portb"}) {
      const std::string head = std::string(name) + " = 0x";
      if (line.find(head) != std::string::npos)
        values[name] = std::stoul(line.substr(line.find(head) + head.size()), nullptr, 16);
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02lX %02lX", values["porta"] & 0x1F, values["portb"]);
  return text;
}

// The sample that counts up on ports A and B, a count every 770 cycles or so.
ChipImage CountingUp(std::uint16_t config) {
  return Program(F84(),
                 {0x0185, 0x0186, 0x1683, 0x0185, 0x0186, 0x1283, 0x0A85, 0x0A86, 0x0B90, 0x280D,
                  0x0B91, 0x280D, 0x280B},
                 config);
}

TEST_F(Engine, TheWatchdogRestartsTheCountWhereGpsimAloneDoes) {
  // Past the watchdog's 18 ms times the reset prescaler of 128, at 4 MHz.
  constexpr std::uint64_t kCycles = 3'000'000;
  const ChipImage image = CountingUp(kWatchdogOn);
  const ChipState state = Start(image)->Advance(kCycles);
  char ours[16];
  std::snprintf(ours, sizeof ours, "%02X %02X", state.Port[0], state.Port[1]);
  EXPECT_EQ(ours, GpsimAlone(image, qd::run::kDefaultOscHz, kCycles));
  // The count restarted: without the watchdog it stands elsewhere.
  const ChipState unwatched = Start(CountingUp(kWatchdogOff))->Advance(kCycles);
  EXPECT_NE(state.Port[1], unwatched.Port[1]);
}

TEST_F(Engine, AProgramShowsItsEepromByteOnPortB) {
  // clrf TRISB (bank 1), EEADR = 0, RD, then EEDATA to PORTB and hold.
  ChipImage image = Program(
      F84(), {0x1683, 0x0186, 0x1283, 0x0189, 0x1683, 0x1408, 0x1283, 0x0808, 0x0086, 0x280E},
      kWatchdogOff);
  image.Eeprom[0] = 0xA5;
  image.Eeprom[1] = 0x11;
  EXPECT_EQ(Start(image)->Advance(100).Port[1], 0xA5);
}

// PORTB's low half, inputs, copied to its high half, outputs:
//   movlw 0Fh, bsf RP0, movwf TRISB, bcf RP0, loop: swapf PORTB,W,
//   andlw F0h, movwf PORTB, goto loop.
TEST_F(Engine, ALevelOnAnInputChangesWhatTheProgramWrites) {
  const auto engine = Start(Program(
      F84(), {0x300F, 0x1683, 0x0086, 0x1283, 0x0E06, 0x39F0, 0x0086, 0x2809}, kWatchdogOff));
  using qd::run::Level;
  EXPECT_EQ(engine->Advance(100).Port[1], 0x00);  // open, without pull-ups: as gpsim floats them
  engine->SetInput({1, 0}, Level::kHigh);
  engine->SetInput({1, 2}, Level::kHigh);
  EXPECT_EQ(engine->Advance(100).Port[1], 0x55);
  engine->SetInput({1, 2}, Level::kLow);
  EXPECT_EQ(engine->Advance(100).Port[1], 0x11);
  engine->SetInput({1, 0}, Level::kOpen);
  EXPECT_EQ(engine->Advance(100).Port[1], 0x00);
  // A level on an output pin does not win over the chip's own drive.
  engine->SetInput({1, 0}, Level::kHigh);
  engine->SetInput({1, 7}, Level::kLow);
  EXPECT_EQ(engine->Advance(100).Port[1], 0x11);
}

// Every cycle counts, a goto's two as well: 1, 2 and 3 cycles from reset
// over the goto at 0 (its first cycle already holds the new PC), and a
// single cycle before the loop's goto.
TEST_F(Engine, EachCycleAsGpsimsCycleBreakCountsIt) {
  const ChipImage image = CountingLoop(F84(), kWatchdogOff);
  const std::uint16_t pcs[] = {0x0000, 0x0005, 0x0005, 0x0006};
  for (std::uint64_t cycles = 1; cycles <= 3; ++cycles) {
    const ChipState once = Start(image)->Advance(cycles);
    EXPECT_EQ(once.Cycles, cycles);
    EXPECT_EQ(once.Pc, pcs[cycles]) << cycles;
  }
  const auto engine = Start(image);
  for (std::uint64_t cycles = 1; cycles <= 3; ++cycles) {
    const ChipState state = engine->Advance(1);
    EXPECT_EQ(state.Cycles, cycles);
    EXPECT_EQ(state.Pc, pcs[cycles]) << cycles;
  }
  // 9 incf at 6, A nop at 7, B goto 9 at 8 and 9, then 9 incf at 10 ...: a
  // cycle into the goto, then its second cycle; a cycle break into it and S
  // for its rest; and a step into it and S for its rest.
  EXPECT_EQ(engine->Advance(5).Pc, 0x000B);
  ChipState state = engine->Advance(1);
  EXPECT_EQ(state.Cycles, 9u);
  EXPECT_EQ(state.Pc, 0x0009);
  EXPECT_EQ(engine->Advance(1).Cycles, 10u);
  state = engine->Advance(1);
  EXPECT_EQ(state.Cycles, 11u);
  EXPECT_EQ(state.Pc, 0x000A);
  state = engine->Advance(2);
  EXPECT_EQ(state.Cycles, 13u);
  EXPECT_EQ(state.Pc, 0x0009);
  state = engine->Step();
  EXPECT_EQ(state.Cycles, 14u);
  EXPECT_EQ(engine->Step().Cycles, 15u);
  EXPECT_EQ(engine->Advance(1).Pc, 0x000B);
  state = engine->Advance(1);
  EXPECT_EQ(state.Cycles, 17u);
  EXPECT_EQ(state.Pc, 0x0009);
  state = engine->Step();
  EXPECT_EQ(state.Cycles, 18u);
  EXPECT_EQ(state.Pc, 0x0009);
}

TEST_F(Engine, ABreakpointStopsTheRunWhereThePcArrives) {
  const auto engine = Start(CountingLoop(F84(), kWatchdogOff));
  engine->SetBreakpoint(0x0009, true);
  engine->SetBreakpoint(0x0009, true);  // once is enough
  ChipState state = engine->Advance(1000);
  EXPECT_TRUE(state.AtBreakpoint);
  EXPECT_EQ(state.Pc, 0x0009);
  EXPECT_EQ(state.Cycles, 6u);
  state = engine->Advance(1000);  // on from it, to its next arrival
  EXPECT_TRUE(state.AtBreakpoint);
  EXPECT_EQ(state.Cycles, 10u);
  engine->SetBreakpoint(0x0009, false);
  engine->SetBreakpoint(0x000A, true);
  engine->SetBreakpoint(0x000A, false);
  // The cycle break of the runs the breakpoint ended does not stop this one.
  state = engine->Advance(2000);
  EXPECT_FALSE(state.AtBreakpoint);
  EXPECT_EQ(state.Cycles, 2010u);
}

// OPTION bit 7 clear turns PORTB's weak pull-ups on:
//   bsf RP0, movlw 7Fh (or FFh), movwf OPTION, bcf RP0, loop: movf PORTB,W, goto loop.
ChipImage ReadsPortB(bool pull_ups) {
  return Program(F84(),
                 {0x1683, static_cast<std::uint16_t>(pull_ups ? 0x307F : 0x30FF), 0x0081, 0x1283,
                  0x0806, 0x2809},
                 kWatchdogOff);
}

TEST_F(Engine, OpenPinsAreThoseOfABareChip) {
  using qd::run::Level;
  const auto on = Start(ReadsPortB(true));
  EXPECT_EQ(on->Advance(100).Port[1], 0xFF);  // open, pulled up by the chip
  on->SetInput({1, 0}, Level::kLow);
  EXPECT_EQ(on->Advance(100).Port[1], 0xFE);  // the button pulls it low
  on->SetInput({1, 0}, Level::kHigh);
  EXPECT_EQ(on->Advance(100).Port[1], 0xFF);
  on->SetInput({1, 0}, Level::kOpen);
  on->SetInput({1, 5}, Level::kLow);
  EXPECT_EQ(on->Advance(100).Port[1], 0xDF);
  // Without the pull-ups an open pin floats as gpsim has an unconnected one.
  const ChipImage off = ReadsPortB(false);
  const auto engine = Start(off);
  char ours[16];
  const ChipState state = engine->Advance(100);
  std::snprintf(ours, sizeof ours, "%02X %02X", state.Port[0], state.Port[1]);
  EXPECT_EQ(ours, GpsimAlone(off, qd::run::kDefaultOscHz, 100));
  engine->SetInput({1, 3}, Level::kHigh);
  EXPECT_EQ(engine->Advance(100).Port[1], state.Port[1] | 0x08);
  engine->SetInput({1, 3}, Level::kOpen);
  EXPECT_EQ(engine->Advance(100).Port[1], state.Port[1]);
}

TEST_F(Engine, TheFileRegistersAndTheEeprom) {
  ChipImage image = CountingLoop(F84(), kWatchdogOff);
  image.Eeprom[0] = 0xA5;
  image.Eeprom[63] = 0x3C;
  const auto engine = Start(image);
  const ChipState state = engine->Advance(1000);
  const std::vector<std::uint8_t> registers = engine->FileRegisters();
  ASSERT_EQ(registers.size(), 0x200u);
  EXPECT_EQ(registers[0x06], state.Port[1]);
  EXPECT_EQ(registers[0x03], state.Status);
  const std::vector<std::uint8_t> eeprom = engine->Eeprom();
  ASSERT_EQ(eeprom.size(), 64u);
  EXPECT_EQ(eeprom[0], 0xA5);
  EXPECT_EQ(eeprom[1], 0xFF);
  EXPECT_EQ(eeprom[63], 0x3C);
}

// Whether a process is gone: no longer there, or only waiting to be reaped.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

TEST_F(Engine, AGpsimThatForksLeavesNothingBehind) {
  qdtest::TempDriveRoot folder;
  const auto child_pid = folder.Path() / "child.pid";
  const auto script = folder.Path() / "gpsim";
  std::ofstream(script) << "#!/bin/sh\nsleep 300 &\necho $! > " << child_pid.string()
                        << "\nexec " << qd::run::FindGpsim() << " \"$@\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  {
    const auto engine = qd::run::StartGpsim(script.string(), CountingLoop(F84(), kWatchdogOff),
                                            qd::run::kDefaultOscHz);
    EXPECT_EQ(engine->Advance(10).Cycles, 10u);
  }
  pid_t child = 0;
  std::ifstream(child_pid) >> child;
  ASSERT_GT(child, 0);
  // SIGKILL is delivered at once, but the process may take a moment to die.
  for (int i = 0; i < 200 && !Gone(child); ++i) ::usleep(5000);
  EXPECT_TRUE(Gone(child)) << child;
}

TEST_F(Engine, AnEngineThatCannotStartSaysSo) {
  EXPECT_THROW(
      qd::run::StartGpsim("/nonexistent/gpsim", CountingLoop(F84(), kWatchdogOff), 4'000'000),
      qd::run::EngineError);
}

TEST(RunState, TheStateLineNamesThePortsTheChipHas) {
  ChipState state;
  state.Cycles = 1000;
  state.Pc = 7;
  state.W = 0x3C;
  state.Status = 0x18;
  state.Port = {0x00, 0x4D, 0x01, 0x02, 0x03};
  state.Tris = {0x1F, 0x00, 0xFF, 0xFE, 0x07};
  EXPECT_EQ(qd::run::StateLine(F84(), state),
            "CYCLES=1000 PC=0007 W=3C STATUS=18 PORTA=00 PORTB=4D TRISA=1F TRISB=00");
  EXPECT_EQ(
      qd::run::StateLine(*qd::pic::FindDevice("16F873"), state),
      "CYCLES=1000 PC=0007 W=3C STATUS=18 PORTA=00 PORTB=4D PORTC=01 TRISA=1F TRISB=00 TRISC=FF");
  EXPECT_EQ(qd::run::StateLine(*qd::pic::FindDevice("16F877"), state),
            "CYCLES=1000 PC=0007 W=3C STATUS=18 PORTA=00 PORTB=4D PORTC=01 PORTD=02 PORTE=03 "
            "TRISA=1F TRISB=00 "
            "TRISC=FF TRISD=FE TRISE=07");
}

TEST(RunState, PinsAreThoseOfTheChip) {
  const auto& f877 = *qd::pic::FindDevice("16F877");
  EXPECT_EQ(qd::run::ParsePin(F84(), "rb7"), (qd::run::Pin{1, 7}));
  EXPECT_EQ(qd::run::ParsePin(f877, "RE2"), (qd::run::Pin{4, 2}));
  for (const char* name : {"RA5", "RC0", "RB8", "RE3", "R", "RBX", "PB0"}) {
    EXPECT_FALSE(qd::run::ParsePin(F84(), name)) << name;
  }
  EXPECT_FALSE(qd::run::ParsePin(f877, "RE3"));
  EXPECT_FALSE(qd::run::ParsePin(*qd::pic::FindDevice("16F876"), "RD0"));
}

}  // namespace
