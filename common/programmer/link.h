// The link settings and the printer-port programming link to the board.
//
// The board hangs on the port's data register (PortBase, written one whole
// byte at a time) and gives the chip's data pin back on the status register's
// ACK bit (StatusPort = PortBase + 1). On the wire: the chip's serial
// programming mode, 6-bit commands and 16-clock data frames, least significant
// bit first, clocked by us. Each clock edge lasts one timer read; the longer
// waits are counted in timer reads too, as setup measured them, and kept as
// the time those reads stand for (LinkDelay).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "common/pic/board.h"
#include "common/pic/commands.h"
#include "common/pic/devices.h"

namespace qd {
struct Services;
}

namespace qd::programmer {

// The three link settings kept in QDFACTS.TXT.
struct LinkSettings {
  int PortRegisterIndex = 1;  // 1..3 -> 378h, 278h, 3BCh
  int ReadbackFlag = 0;       // 1 when the port's ACK input can be read
  int DeviceType = 1;         // 1..6, the device chosen last
};

// The wire: the port addresses derived from the settings, the speed factor,
// and what the link last wrote and read.
struct WireState {
  std::uint16_t PortBase = 0x378;
  std::uint16_t StatusPort = 0x379;
  double TimingCount = 0;  // timer reads per second / 100, from QDSETUP.TXT line 1
  // When above 0, every LinkDelay (the programming waits, the settle after
  // entering programming mode) lasts this many nanoseconds on the monotonic
  // clock in place of the TimingCount's hundredth of a second: a pace set by
  // the chip's own cycle time rather than by setup's measurement.
  std::int64_t PacedWaitNs = 0;
  // With PacedWaitNs, the wait after the erase of a protected part (the
  // 16F87x's chip erase), when set: the 16F84 erases in 10 ms, while a word
  // may take it 20.
  std::int64_t PacedEraseWaitNs = 0;
  // With PacedWaitNs, the wait after a data EEPROM byte, when set: the
  // 16F62xA takes 6 ms for one, 4 for a word.
  std::int64_t PacedEepromWaitNs = 0;
  // The menu's EEPROM reads wait a programming wait after each byte, as the
  // workbench always has; at the chip's own pace a read, which starts no
  // cycle, waits nothing.
  bool WaitAfterReads = true;
  // Line 1 holds no count setup could have measured: no link function may run
  // on a wait that means nothing (the error screen says to run setup).
  bool TimingCountDamaged = false;
  int VerifyErrorCount = 0;

  // The frame register: a received frame, its first bit in bit 0.
  std::uint32_t FrameRegister = 0;
  // The last byte written to PortBase, which a programming wait raises DA7 on.
  std::uint8_t LastOutput = 0;

  // The wire's minimum times are kept from these, on the monotonic clock:
  // when the clock last fell (the data is held after it), and the earliest
  // the next command or frame may raise the clock (the gap after the last
  // one, or the chip's Thld0 after entering programming mode).
  std::int64_t ClockFellNs = kLongAgoNs;
  std::int64_t NextUnitNs = kLongAgoNs;
  // A moment before any the clock will show, that a few microseconds added
  // to cannot overflow.
  static constexpr std::int64_t kLongAgoNs = std::numeric_limits<std::int64_t>::min() / 2;
};

// The device chosen by the last SelectDevice of this run (none: size 0), as
// DeviceChoiceOf (device_choice.h) makes it of the device's row.
struct DeviceChoice {
  std::string DeviceShortName;
  int ProgramWords = 0;
  int EepromBytes = 0;
  int Is87x = 0;
  // The way the chip operations below program the chip.
  pic::Algorithm Algorithm = pic::Algorithm::k16x84;
};

// What the link needs to know: the three parts side by side.
struct LinkState : LinkSettings, WireState, DeviceChoice {};

// Primitives. Every write goes to PortBase as a whole byte.
//
// Each call of PortSendBits is one command or frame, and PortReadWord one
// frame; the chip's minimum times are kept between them by the monotonic
// clock, whatever a port write costs: at least 1 us from the last falling
// edge of one to the first rising edge of the next (5 us after entering
// programming mode, the longest Thld0), and the data held at least 100 ns
// after every falling edge before the clock rises again or the line changes.
// On the virtual clock each such wait that has not passed already is one
// timer read (five for the Thld0).
void PortOut(LinkState& link, qd::Services& services, std::uint8_t value);
// `count` bits of `value`, least significant first, each with the clock
// raised over the data bit for one timer read.
void PortSendBits(LinkState& link, qd::Services& services, std::uint32_t value, int count);
// One clock, then ACK into bit 15 of the frame register.
void PortReadBit(LinkState& link, qd::Services& services);
// A 16-clock frame into the frame register, the first bit in bit 0.
void PortReadWord(LinkState& link, qd::Services& services);
void ShortDelay(qd::Services& services);  // one timer read, and at least 100 ns
// TimingCount + 1 reads' worth, (TimingCount + 1) / (100 x TimingCount)
// seconds on the monotonic clock, never less; with TimingCount 0 one read.
// PacedWaitNs, when set, is the wait instead.
void LinkDelay(const LinkState& link, qd::Services& services);
void ProgramPulseDelay(LinkState& link, qd::Services& services);    // LinkDelay with DA7 up

// Reset held with the programming voltage on, then released to it with clock
// and data low: programming mode, address counter 0. The first of a job holds
// the board (qd::TakeBoard), and throws qd::BoardRefused, with nothing sent,
// while another process has it.
void EnterProgramMode(LinkState& link, qd::Services& services);
// Voltage off with reset held, then everything off: 08h, two timer reads, 00h;
// the job is over and the board let go.
void SwitchBoardOff(LinkState& link, qd::Services& services);
// SwitchBoardOff, then "ANY KEY PRESS RESTORES MENU" and a key; a chip file
// that the simulated board could not save is reported on row 22.
void LeaveProgramMode(LinkState& link, qd::Services& services);

// "SENDING <file> TO <destination> AT hh:mm:ss" at row 15, column 18, in
// colour 14: the line a program's send starts with.
void ShowSendingLine(qd::Services& services, std::string_view file_name, std::string_view destination);

// Chip operations: in programming mode, from wherever the previous one left
// the chip's address counter.

// Programs the bytes as words (high byte first; a missing last low byte is 0)
// from the current address, with the sending line at row 15; then, when
// ReadbackFlag is 1, reads them back from address 0 into VerifyErrorCount.
void SendProgramBlock(LinkState& link, qd::Services& services, std::string_view bytes,
                      std::string_view file_name, std::string_view destination);
// The frame of the word at the current address (bits 1..14 the word); advances.
std::uint32_t ReadProgramWord(LinkState& link, qd::Services& services);
// The code-protection turn-off with a configuration value: erases the chip
// (program memory and data EEPROM; on the 16F87x everything) and leaves the
// address counter at the configuration word.
void SendEraseSequence(LinkState& link, qd::Services& services, int value);
// The published write of the configuration word: Load Configuration with the
// value, seven Increment Address, Begin Programming, the programming wait.
void WriteConfigWord(LinkState& link, qd::Services& services, int value);
// The erase sequence, then the published write, so the word stands whatever
// the erase left in it.
void SendConfigWord(LinkState& link, qd::Services& services, int value);
// The four ID words at 2000h..2003h (from wherever the address is: Load
// Configuration moves it there; one below 0 is left as it is) and their
// read-back; both leave the address at 2004h.
void SendIdWords(LinkState& link, qd::Services& services, const std::array<int, 4>& ids);
std::array<int, 4> ReadIdWords(LinkState& link, qd::Services& services);
// Enters programming mode itself and returns the 14-bit configuration word.
int ReadBackConfig(LinkState& link, qd::Services& services);
// Programs one data EEPROM byte at the current address; advances.
void SendDataByte(LinkState& link, qd::Services& services, int value);
// The data EEPROM byte at the current address; advances.
int ReadDataByte(LinkState& link, qd::Services& services);

}  // namespace qd::programmer
