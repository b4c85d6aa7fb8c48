// QDMAIN02 on the simulated board with setup's work files, the chip's file in
// ROOT/board, and comparison of whole screens with golden files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/console/console.h"
#include "common/sim/board.h"
#include "tests/main/select_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/virtual_timing.h"

namespace chip_test {

// Setup's figure on the virtual clock: every programming wait lasts 10 ms.
inline constexpr double kSetupTimingCount = qdtest::kVirtualTimingCount;

struct ChipRun : files_test::MainRun {
  qd::SimBoard* board = nullptr;
  void StartOnChip(const std::string& keys, const std::string& chip = "16F84",
                   const std::string& fault = "", int readback_flag = 1) {
    qd::SimOptions options;
    options.chip = chip;
    options.fault = fault;
    options.board_dir = (root.path() / "board").string();
    std::filesystem::create_directories(options.board_dir);
    auto sim = std::make_unique<qd::SimBoard>(options);
    board = sim.get();
    Start(keys, readback_flag, std::move(sim));
    state.link.TimingCount = kSetupTimingCount;
  }
  qd::SimChip& chip() { return *board->Chip(); }
  // The chip's file as one string without line ends.
  std::string ChipFileText() const {
    std::ifstream in(board->ChipFile(), std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);) text += line;
    return text;
  }
};

// The screen as the headless front-end logs it, against
// tests/inputs/screens/NAME.txt.
using qdtest::ExpectScreen;

}  // namespace chip_test
