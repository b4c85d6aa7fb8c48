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

}  // namespace files_test
