// QDMAIN02's state after start-up on a fresh drive root with setup's work
// files, for driving one function in-process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "tests/main/spine_fixture.h"

namespace files_test {

struct MainRun {
  spine_test::DriveRoot root;
  std::unique_ptr<qd::Services> services;
  qdmain::MainState state;

  // Setup's work files, then the start-up reading with these keys to come.
  void Start(const std::string& keys, int readback_flag = 1,
             std::unique_ptr<qd::Port> port = nullptr) {
    root.WriteDefaultSet(readback_flag);
    services = root.Services(keys, std::move(port));
    qdmain::LoadWorkFiles(state, *services);
  }
  const qd::Screen& screen() const { return services->screen; }
  std::string Text(int row, int column, std::size_t length) const {
    return spine_test::TextAt(services->screen, row, column, length);
  }
};

// Runs a function until it returns (true) or leaves the program (false, with
// the exit in `exit`): a program start, or the keys running out.
template <typename Function>
bool Returns(Function&& function, qd::ProgramExit* exit = nullptr) {
  try {
    function();
  } catch (const qd::ProgramExit& e) {
    if (exit != nullptr) *exit = e;
    return false;
  }
  return true;
}

// Words as an .OBJ holds them: high byte first.
inline std::string ObjBytes(std::initializer_list<int> words) {
  std::string bytes;
  for (int word : words) {
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

// Intel HEX records with their checksums.
inline std::string TwoHex(int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[(value >> 4) & 15], kDigits[value & 15]};
}

// A record with its checksum.
inline std::string Record(int address, int type, const std::vector<int>& data) {
  int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  std::string line(":");
  line.append(TwoHex(static_cast<int>(data.size())))
      .append(TwoHex(address >> 8))
      .append(TwoHex(address));
  line.append(TwoHex(type));
  for (int byte : data) {
    line += TwoHex(byte);
    sum += byte;
  }
  return line + TwoHex(-sum & 0xFF);
}
inline std::string Data(int address, const std::vector<int>& data) {
  return Record(address, 0, data);
}

// The words of a whole 8192-word program: GOTO 5, NOP, NOP, NOP, then a
// different word at every location.
inline std::vector<int> WholeProgramWords() {
  std::vector<int> words = {0x2805, 0, 0, 0};
  for (int k = 4; k < 8192; ++k) words.push_back((k * 0x0123 + 0x0805) & 0x3FFF);
  return words;
}

// That program as an assembler writes it, INHX8M or INHX32: the start
// record, records of 16 bytes on 16-byte boundaries, then the configuration
// word and EEPROM data.
inline std::vector<std::string> WholeProgramHex(bool inhx32) {
  const std::vector<int> words = WholeProgramWords();
  std::vector<std::string> lines;
  if (inhx32) lines.push_back(":020000040000FA");
  std::vector<int> bytes;
  for (int word : words) {
    bytes.push_back(word & 0xFF);
    bytes.push_back(word >> 8);
  }
  lines.push_back(Data(0, {bytes.begin(), bytes.begin() + 8}));
  lines.push_back(Data(8, {bytes.begin() + 8, bytes.begin() + 16}));
  for (std::size_t at = 16; at < bytes.size(); at += 16) {
    lines.push_back(Data(static_cast<int>(at), {bytes.begin() + static_cast<long>(at),
                                                bytes.begin() + static_cast<long>(at + 16)}));
  }
  if (inhx32) lines.push_back(":020000040000FA");
  lines.push_back(Data(0x400E, {0x31, 0x3F}));
  lines.push_back(Data(0x4200, {0x11, 0, 0x22, 0}));
  lines.push_back(":00000001FF");
  return lines;
}

}  // namespace files_test
