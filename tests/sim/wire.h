// A programmer's side of the simulated board's wire, bit by bit, for the
// tests of the board and its chip.
#pragma once

#include <cstdint>
#include <functional>

#include "common/sim/board.h"

namespace sim_test {

constexpr std::uint16_t kData = 0x378;
constexpr std::uint16_t kStatus = 0x379;

// A programmer's side of the wire, without any timing of its own: a clock
// that moves at each write may be hooked in before them.
struct Wire {
  qd::SimBoard& board;
  std::function<void()> before_out = {};

  void Out(std::uint8_t value) {
    if (before_out) before_out();
    board.Out(kData, value);
  }
  bool Ack() { return (board.In(kStatus) & 0x40) != 0; }
  void Enter() {
    Out(0x18);
    Out(0x10);
  }
  void Leave() {
    Out(0x08);
    Out(0x00);
  }
  void Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      const std::uint8_t o = static_cast<std::uint8_t>((value & 1) | 0x10);
      Out(o | 0x02);
      Out(o);
      value >>= 1;
    }
  }
  void Command(int command) { Bits(static_cast<std::uint32_t>(command), 6); }
  void Load(int command, std::uint32_t word) {
    Command(command);
    Bits(2 * word, 16);
  }
  // Samples after each falling edge, as the link does.
  std::uint32_t Read(int command) {
    Command(command);
    std::uint32_t frame = 0;
    for (int i = 0; i < 16; ++i) {
      Out(0x12);
      Out(0x10);
      if (Ack()) frame |= 1u << i;
    }
    return frame;
  }
  void Increment(int times = 1) {
    for (int i = 0; i < times; ++i) Command(6);
  }
  void ProgramWord(std::uint16_t word) {
    Load(2, word);
    Command(8);
    Increment();
  }
  void SendConfig(std::uint16_t value) {
    Load(0, value);
    Increment(7);
    Command(1);
    Command(7);
    Command(8);
    Command(1);
    Command(7);
  }
};

}  // namespace sim_test
