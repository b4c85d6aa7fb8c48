// Options 1, S and R from the menu, as a user meets them, on the simulated chip.
#include <gtest/gtest.h>

#include "common/sim/board.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "tests/main/chip_fixture.h"

namespace {

using spine_test::TextAt;

struct MenuRun {
  spine_test::DriveRoot root;
  qd::SimBoard* board = nullptr;
  std::unique_ptr<qd::Services> services;

  // Setup's work files with its figure for the virtual clock, then the menu
  // with these keys; the run ends where the keys do.
  void Run(const std::string& keys, int readback_flag = 1) {
    {
      auto setup = root.Services();
      qdsetup::DefaultSetValues values;
      values.readback_flag = readback_flag;
      values.timing_count = chip_test::kSetupTimingCount;
      qdsetup::WriteDefaultSet(setup->files, values);
      qdsetup::WriteSamples(setup->files);
    }
    qd::SimOptions options;
    options.board_dir = (root.path() / "board").string();
    std::filesystem::create_directories(options.board_dir);
    auto sim = std::make_unique<qd::SimBoard>(options);
    board = sim.get();
    services = root.Services(keys, std::move(sim));
    spine_test::RunMain(*services);
  }
  std::string Text(int row, int column, std::size_t length) const {
    return TextAt(services->screen, row, column, length);
  }
};

TEST(ChipFromTheMenu, OneSendsTheConfigurationAndOneRReadsItBack) {
  MenuRun run;
  run.Run("1S\n\n\n\nY 1R");
  std::ifstream chip_file(run.board->ChipFile());
  std::string text;
  for (std::string line; std::getline(chip_file, line);) text += line + "\n";
  EXPECT_NE(text.find(":02400E00F13F80"), std::string::npos);
  EXPECT_EQ(run.Text(2, 15, 49), "******* READBACK PIC 84/87 CONFIG FACTORS *******");
  EXPECT_EQ(run.Text(15, 19, 55), "1   1   1   1   1   1   1   1   1   1   0   0   0   1  ");
}

TEST(ChipFromTheMenu, SendsTheFirstSampleMessageAndReadsItBackIntoDecode) {
  MenuRun run;
  run.Run("S\n2Y R2Y");
  const auto lines = run.root.Lines("DECODE.MSG");
  ASSERT_EQ(lines.size(), 66u);
  EXPECT_EQ(lines[0].rfind(";PIC16F84 DECODED EEPROM MESSAGE ", 0), 0u);
  EXPECT_EQ(lines[2], "$52 %01010010  82  \"R\"");  // "Read ZUM monthly"
  EXPECT_EQ(lines[17], "$79 %01111001 121  \"y\"");
  EXPECT_EQ(lines[18], "$41 %01000001  65  \"A\"");
  EXPECT_EQ(lines[2 + 39], "$20 %00100000  32  \" \"");  // the last of the three blanks
  EXPECT_EQ(lines[2 + 40], "$00 %00000000   0 ");
  EXPECT_EQ(run.Text(18, 6, 16), "FINISHED READING");
}

TEST(ChipFromTheMenu, WithoutReadbackROnlyRedrawsThePrompt) {
  MenuRun run;
  run.Run("R", /*readback_flag=*/0);
  EXPECT_EQ(run.Text(23, 18, 17), "WHICH SELECTION ?");
  EXPECT_FALSE(std::filesystem::exists(run.root.Pic("DECODE.MSG")));
}

}  // namespace
