/*
 * Runs a keyboard-driven test of the printer port: a key toggles a line or moves to another
 * register, the resulting byte is written, and ACK is sampled one address higher. PortTestState
 * carries the line levels, the register and the read-back result between the helpers and back to
 * the caller. The board is taken before the first write and released on Enter. Five ACK changes
 * set the read-back flag, and changing the register clears both flag and count.
 */
#include "setup/port_test.h"

#include <bit>
#include <string>

#include "common/dos/numbers.h"
#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/text/text.h"
#include "setup/contents.h"
#include "setup/panel.h"

namespace qdsetup {

namespace {

// A line's place among the tested lines: its bit number.
constexpr std::size_t LineIndex(std::uint8_t line) { return static_cast<std::size_t>(std::countr_zero(line)); }
// These indexes come from bit positions, while OutputBits follows the order of kTestedLines. The
// two agree only as long as that array stays in bit order from bit 0.
constexpr std::size_t kData = LineIndex(qd::pic::kLineData);
constexpr std::size_t kClock = LineIndex(qd::pic::kLineClock);
constexpr std::size_t kReset = LineIndex(qd::pic::kLineReset);
constexpr std::size_t kVoltage = LineIndex(qd::pic::kLineProgrammingVoltage);

constexpr char kTitle[] = "TEST AND SET OUTPUT PORT REGISTER";
constexpr char kBannerStart[] = "****** SETUP ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN ";
constexpr char kBannerEnd[] = " ******";
constexpr char kPortRegister[] = "PORT REGISTER ";
constexpr char kNotYetActive[] = "VERIFYING NOT YET ACTIVE";
constexpr char kVerifyingOk[] = " VERIFYING OK ON PORT ";

constexpr const char* kInstructions[] = {
    "Remove PIC from socket. Switch on Quarden power. Variously press keyboard",
    "keys 1-5, note expected output response and check with meter that stated",
    "pin (DA0-DA4) shows the same result. If port pins do not, press P to change",
    "port register address - there are three addresses available. Once a response",
    "has been obtained (usually with register 0378 hex) don't press P again. Now",
    "when pressing keys 1-5 observe screen response for 'ACK' pin 10, it should",
    "follow the action of DA0 when DA4 is at 5V. If it doesn't follow DA0, your",
    "computer cannot read data from a PIC (cannot verify or disassemble). Some",
    "computers are like this, but can still program a PIC if other actions OK.",
};
constexpr int kInstructionRow = 4;

struct TableLine {
  int row;
  int colour;
  const char* text;
};
// Rows 18 and 21 leave gaps that ShowPortState fills at fixed columns, so moving text here means
// moving its columns too.
constexpr TableLine kTable[] = {
    {14, kWhite, "KEYBOARD KEY        1    2    3    4    5"},
    {15, kLightCyan, "PORT BIT NUMBERS   DA0  DA1  DA2  DA3  DA4        ACK (SKT PIN 10)"},
    {16, kLightCyan, "PCB PORT SKT PINS   2    3    4    5    6         EXPECTED CPU RESPONSE"},
    {17, kLightCyan, "FUNCTION           DTA  CLK  NIL  RST  12V        ACTUAL CPU RESPONSE"},
    {18, kYellow, "EXPECTED OUTPUT"},
    {20, kLightCyan, "PIC PIN            13   12   -   [---4---]"},
    {21, kYellow, "EXPECTED RESPONSE            -"},
    {23, kLightGreen, "WHEN YOU'VE CHECKED ALL YOU CAN PRESS <ENTER> TO START FINAL SETUP"},
};

constexpr int kSimulatedHintRow = 22;
// Key 5 raises DA4, and each press of 1 then flips DA0 and with it ACK. Five presses make the five
// changes that OutputAndDetect waits for.
constexpr char kSimulatedHint[] = "SIMULATED BOARD: PRESS 5, THEN 1 FIVE TIMES, TO DETECT READ-BACK";

struct Level {
  const char* text;
  int colour;
};
// The level of a data line by its flag.
constexpr Level kLevels[2] = {{"0V", kLightGreen}, {"5V", kYellow}};
// The ACK marker by reading.
constexpr const char* kAckMarkers[2] = {" ", "*"};

// Index and address are set together so that they cannot disagree. The index runs from 1 to 3 and
// the array from 0, hence the subtraction; no range check is made.
void SelectRegister(PortTestState& state, int index) {
  state.PortRegisterIndex = index;
  state.PortAddress = qd::kPortAddresses[index - 1];
}

// The status register lies one above the data register, so 0x378 is read back at 0x379.
std::uint16_t StatusRegister(const PortTestState& state) {
  return static_cast<std::uint16_t>(state.PortAddress + 1);
}

// Redraws the changing values from state alone and touches no port. The flags index kLevels
// directly, so they must be 0 or 1.
void ShowPortState(const PortTestState& state, qd::Screen& screen) {
  const auto& bits = state.OutputBits;
  // Reset wins over the programming voltage on pin 4, as on the board.
  Level pin4{"5V ", kYellow};
  if (bits[kReset] == 1) {
    pin4 = {"0V ", kLightGreen};
  } else if (bits[kVoltage] == 1) {
    pin4 = {"12V", kLightRed};
  }
  // Clock and data reach the pins only in programming mode.
  std::string pin12 = " 0V", pin13 = " 0V";
  int pin12_colour = kLightGreen, pin13_colour = kLightGreen;
  if (bits[kVoltage] == 1) {
    pin12 = qd::NumText(5 * bits[kClock]) + "V";
    pin12_colour = kLevels[bits[kClock]].colour;
    pin13 = qd::NumText(5 * bits[kData]) + "V";
    pin13_colour = kLevels[bits[kData]].colour;
  }
  for (int line = 0; line < kPortLines; ++line) {
    const Level& level = kLevels[bits[static_cast<std::size_t>(line)]];
    // The columns step by 5 to match the table headings: DA0 at 22, DA4 at 42.
    PrintAt(screen, 18, 22 + 5 * line, level.colour, level.text);
  }
  PrintAt(screen, 21, 21, pin13_colour, pin13);
  PrintAt(screen, 21, 26, pin12_colour, pin12);
  PrintAt(screen, 21, 39, pin4.colour, pin4.text);
  // The product is 1 only when data and programming voltage are both on, the case in which ACK is
  // expected to follow.
  PrintAt(screen, 16, 75, kWhite, qd::PrintNumber(bits[kData] * bits[kVoltage]));
  PrintAt(screen, 17, 75, kWhite, qd::PrintNumber(state.AckReading));
}

// Writes the lines' pattern, takes an ACK reading and counts a change; from
// the fifth change on the port is known to read back.
void OutputAndDetect(PortTestState& state, qd::Services& services) {
  // The write has to come before the read, because ACK is to show the effect of the new pattern.
  services.port->Out(state.PortAddress, OutputPattern(state));
  state.AckReading = (services.port->In(StatusRegister(state)) & qd::pic::kStatusAck) != 0 ? 1 : 0;
  // PreviousAck starts at 0, so a first reading of 1 already counts. Readings 0, 1, 0, 1, 0, 1
  // reach the fifth change at the sixth reading.
  if (state.AckReading != state.PreviousAck) {
    ++state.AckChangeCount;
    state.PreviousAck = state.AckReading;
    // Later changes pass this test too, so the message is redrawn with its new marker and the beep
    // repeats.
    if (state.AckChangeCount >= 5) {
      state.ReadbackFlag = 1;
      const std::string marker = kAckMarkers[state.AckReading];
      PrintAt(services.screen, 21, 51, kYellow,
              marker + kVerifyingOk + qd::HexText(state.PortAddress) + " " + marker);
      services.console->Beep();
      services.screen.SetColour(kWhite);
    }
  }
  ShowPortState(state, services.screen);
}

// Draws the fixed parts only; ShowPortState must follow to fill in the levels and readings.
void DrawPortTestPage(const PortTestState& state, qd::Screen& screen) {
  ClearPanel(screen);
  screen.SetColour(kWhite);
  PrintCentred(screen, 3, kTitle);
  PrintCentred(screen, 2, std::string(kBannerStart) + std::string(kVersion) + kBannerEnd);
  PrintAt(screen, 20, 53, kWhite, kPortRegister + qd::HexText(state.PortAddress));
  PrintAt(screen, 21, 53, kLightCyan, kNotYetActive);
  int row = kInstructionRow;
  for (const char* text : kInstructions) PrintAt(screen, row++, 3, kLightCyan, text);
  for (const TableLine& line : kTable) PrintAt(screen, line.row, 3, line.colour, line.text);
}

// The test drives the board, so no job of another process may meanwhile:
// while one holds the board, the page says who, and any key tries again.
void HoldBoard(const PortTestState& state, qd::Services& services) {
  // Only a successful TakeBoard leaves the loop. A refusal waits for a key, whose value is
  // ignored, and other exceptions pass through to the caller.
  for (;;) {
    try {
      qd::TakeBoard(services, state.PortAddress);
      return;
    } catch (const qd::BoardRefused& refused) {
      qd::Screen& screen = services.screen;
      ClearPanel(screen);
      screen.SetColour(kLightRed);
      PrintCentred(screen, 8, "THE PROGRAMMER BOARD IS IN USE");
      // The cut to 74 characters makes a message that starts at column 4 end at column 77 at the
      // latest.
      PrintAt(screen, 10, 4, kLightCyan, qd::Upper(refused.what()).substr(0, 74));
      PrintAt(screen, 12, 4, kLightGreen, "THE PORT TEST CAN START WHEN THE OTHER JOB HAS ENDED.");
      PrintAt(screen, 21, 24, kWhite, "ANY KEY PRESS TRIES AGAIN");
      services.console->ReadKey();
    }
  }
}

}  // namespace

// Adds up the bits of the lines that are on: DA0 and DA4 together give 1 + 16 = 17.
std::uint8_t OutputPattern(const PortTestState& state) {
  std::uint8_t pattern = 0;
  for (std::size_t line = 0; line < kTestedLines.size(); ++line) {
    if (state.OutputBits[line] == 1) pattern |= kTestedLines[line];
  }
  return pattern;
}

void RunPortTest(PortTestState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  // The register is chosen first because HoldBoard takes the board for the address in state.
  SelectRegister(state, 1);
  HoldBoard(state, services);
  // A short pulse of every line, as a first sign of life on the meter.
  services.port->Out(state.PortAddress, 0xFF);
  services.clock->Timer();
  services.port->Out(state.PortAddress, 0x00);
  DrawPortTestPage(state, screen);
  // The simulated board passes DA0 to ACK while DA4 is on, as a good real one
  // does; a newcomer without a board should learn which keys show it, or
  // setup leaves verifying off.
  if (services.settings.board.empty() || services.settings.board == "sim") {
    PrintAt(screen, kSimulatedHintRow, 3, kLightGreen, kSimulatedHint);
  }
  state.AckChangeCount = 0;
  ShowPortState(state, screen);

  for (;;) {
    const std::string key = services.console->ReadKey();
    // Also passes over an empty string, so key[0] below is there to read.
    if (key.size() != 1) continue;  // an extended key
    const char c = key[0];
    if (c == qd::kEnter) {
      // The lines are cleared while the board is still held, so the write cannot disturb the next
      // holder.
      services.port->Out(state.PortAddress, 0x00);
      qd::ReleaseBoard(services);
      return;
    }
    if (c == 'P') {
      // Steps 1, 2, 3 and back to 1: 3 % 3 + 1 is 1.
      SelectRegister(state, state.PortRegisterIndex % 3 + 1);
      PrintAt(screen, 20, 67, screen.Colour(), qd::HexText(state.PortAddress));
      PrintAt(screen, 21, 53, kLightCyan, kNotYetActive);
      state.AckChangeCount = 0;
      // A read-back result holds for one register only, so a new register has to prove itself
      // again.
      state.ReadbackFlag = 0;
      OutputAndDetect(state, services);
    } else if (c >= '1' && c <= '5') {
      // A reference, so the flip below changes state itself. Key 3 gives index 2, which is DA2.
      int& bit = state.OutputBits[static_cast<std::size_t>(c - '1')];
      bit = 1 - bit;
      OutputAndDetect(state, services);
    }
  }
}

}  // namespace qdsetup
