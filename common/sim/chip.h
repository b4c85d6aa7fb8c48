// A simulated PIC16C84, PIC16F84(A) or PIC16F87x(A) in its serial programming
// mode, as the makers' programming specifications describe it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pic/devices.h"

namespace qd {

// The level of the reset pin (MCLR).
enum class ResetPin { k0V, k5V, kProgrammingVoltage };

class SimChip {
 public:
  explicit SimChip(const pic::Device& device);

  // The pins as the board presents them after every change of the data
  // register. `wait_marker` is the board's DA7: a programming wait starting
  // inside a command or frame shows that one was left unfinished.
  void SetPins(ResetPin reset, bool clock, bool data, bool wait_marker);

  // Whether the chip drives its data pin, and the level it drives.
  bool Driving() const { return driving_; }
  bool DrivenLevel() const { return driven_level_; }
  bool InProgrammingMode() const { return in_mode_; }
  std::uint16_t Address() const { return address_; }

  const pic::Device& Device() const { return device_; }

  // The memories: program words, the configuration area 2000h..2007h (IDs at
  // 2000h..2003h, the device ID at 2006h, the configuration word at 2007h),
  // the data EEPROM.
  std::vector<std::uint16_t> program;
  std::array<std::uint16_t, 8> config;
  std::vector<std::uint8_t> eeprom;

  // A program word that keeps its old value whatever is written (-1: none).
  int stuck_word = -1;
  // The configuration word keeps its old value whatever is written or erased.
  bool stuck_config = false;

  // The monotonic clock, in nanoseconds, that programming cycles are timed
  // on; unset, the chip does not look at time. A Begin Programming starts a
  // cycle of program_cycle_us (erase_cycle_us for the erase); a command or a
  // change of the programming voltage before it has ended, or a second cycle
  // on top of it, is a violation, and what the cycle wrote is taken back, as
  // a real chip would leave it uncertain. On the same clock every minimum
  // time of the wire is checked at the pin change that ends it: the device's
  // Thld0 after the programming voltage before the first clock, the data's
  // set-up before and hold after each falling edge, the gap between a command
  // and its data and before the next command, and the sample after a rising
  // edge; one that falls short is a violation that names it.
  std::function<std::int64_t()> now_ns;
  int program_cycle_us;
  int erase_cycle_us;

  // Called with each protocol violation, and when programming mode ends after
  // the memories changed.
  std::function<void(const std::string&)> on_violation;
  std::function<void()> on_memory_changed;

  const std::vector<std::string>& Violations() const { return violations_; }

  // The board read the chip's data line (the status register).
  void Sampled();

  // The wire's minimum times other than Thld0, in nanoseconds.
  static constexpr std::int64_t kSetUpNs = 100;   // data before a falling edge
  static constexpr std::int64_t kHoldNs = 100;    // data after a falling edge
  static constexpr std::int64_t kGapNs = 1000;    // a command or frame's end to the next one's first clock
  static constexpr std::int64_t kSampleNs = 100;  // a rising edge to the read of the data line

  // Program memory, configuration area and EEPROM as an Intel HEX text (types
  // 00 and 01, 16-byte records, CR LF line ends).
  std::string ToHex() const;
  // Reads memories back from such a text (type 04 with upper address 0 is
  // accepted too); throws std::runtime_error naming the line on a bad record.
  // Addresses the chip does not have are ignored.
  void LoadHex(std::string_view text);

 private:
  enum class Phase { kCommand, kLoadFrame, kReadFrame };

  void Enter();
  void Leave();
  void OnRisingEdge();
  void OnFallingEdge(bool data);
  void Execute(int command);
  void FinishLoadFrame();
  void Increment();
  void BeginProgramming(int command);
  void EraseAll();
  void WriteProgramWord(std::uint16_t value);
  std::uint16_t ReadTarget(bool data_memory) const;
  bool ProgramProtected(int word) const;
  bool DataProtected() const;
  void Violation(const std::string& text);
  // The minimum times of the wire, at a pin change in programming mode.
  void CheckTimes(bool rising, bool falling, bool data_changed);
  [[gnu::noinline, gnu::cold]] void ShortTime(const std::string& what, std::int64_t ns,
                                              std::int64_t least_ns);
  bool StartsUnit() const;
  // The last falling edge of a command or frame: the next one's gap starts.
  void EndUnit() {
    unit_end_ns_ = edge_ns_;
    unit_ended_ = true;
  }
  // The 16F87xA's own commands and block writes (chip_87xa.cpp); true when
  // the command was one the model took.
  bool Execute87xA(int command);
  void BeginProgramming87xA();
  void EndProgramming87xA();
  void ChipErase87xA();
  [[gnu::noinline, gnu::cold]] void WaitBeganInside();
  void Changed() { changed_ = true; }
  // The timing of programming cycles.
  enum class UndoKind { kNone, kProgramWord, kEepromByte, kConfigWord, kEverything };
  void RememberForUndo(UndoKind kind, std::size_t index);
  void StartCycle(int length_us);
  // At a command's first clock, or when programming mode ends: the cycle is
  // over; if it had not yet ended, what it wrote is taken back. Returns how
  // early (0: in time).
  std::int64_t CutShort();
  void Undo();

  const pic::Device& device_;
  ResetPin reset_ = ResetPin::k5V;
  bool clock_ = false;
  bool data_ = false;
  bool wait_marker_ = false;
  bool in_mode_ = false;

  Phase phase_ = Phase::kCommand;
  int bits_ = 0;                // bits latched of the command or frame in progress
  std::uint32_t shift_ = 0;     // the bits latched, the first in bit 0
  int read_clocks_ = 0;         // rising edges of the read frame in progress
  std::uint16_t read_frame_ = 0;
  int frame_command_ = 0;       // the command whose frame is in progress
  bool driving_ = false;
  bool driven_level_ = false;

  std::uint16_t address_ = 0;
  int last_load_ = -1;          // the last Load command (-1: none this session)
  std::uint16_t latch_ = 0;     // what it loaded: a 14-bit word or a byte
  bool loaded_since_program_ = false;
  int previous_commands_[2] = {-1, -1};  // the two commands before the current one
  bool changed_ = false;

  bool cycle_running_ = false;
  std::int64_t cycle_end_ns_ = 0;
  std::int64_t early_ns_ = 0;  // how early the command in progress began (0: in time)
  UndoKind undo_kind_ = UndoKind::kNone;
  std::size_t undo_index_ = 0;
  std::uint16_t undo_value_ = 0;
  std::vector<std::uint16_t> undo_program_;
  std::array<std::uint16_t, 8> undo_config_{};
  std::vector<std::uint8_t> undo_eeprom_;

  std::vector<std::string> violations_;

  // The wire's times on now_ns: the pin change being handled, programming
  // mode entered, the data's last change, the last edges, the last end of a
  // command or frame (none since the entry: the next clock is the first).
  std::int64_t edge_ns_ = 0;
  std::int64_t entered_ns_ = 0;
  std::int64_t data_changed_ns_ = 0;
  std::int64_t rose_ns_ = 0;
  std::int64_t fell_ns_ = 0;
  bool fell_since_entry_ = false;
  std::int64_t unit_end_ns_ = 0;
  bool unit_ended_ = false;
  // The 16F87xA: 8 latches chosen by address bits 2..0, each 3FFFh on entry
  // and after End Programming; a Begin Programming Only waiting for its End
  // Programming; a bulk erase waiting for its Begin Erase/Programming.
  bool blocks_ = false;
  std::array<std::uint16_t, 8> latches_{};
  bool programming_only_ = false;
  std::int64_t programming_only_ns_ = 0;
  int pending_bulk_ = 0;
};

}  // namespace qd
