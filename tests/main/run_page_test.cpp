// The run page on a board that is not the simulated one: the chip is read
// back through the port first, after the device selection. A simulated board
// stands behind the port, so that what is read is known.
#include "main/run/run_page.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/run/run.h"
#include "main/qdmain02.h"
#include "tests/main/chip_fixture.h"

namespace {

struct RealBoard : chip_test::ChipRun {
  void StartOnBoard(const std::string& keys, int readback_flag) {
    StartOnChip(keys, "16F84", "", readback_flag);
    services->settings.board = "ppdev";
    services->settings.parport = (root.path() / "parport0").string();  // never a path in /dev
    // The sample that counts up on ports A and B, the watchdog off.
    const std::uint16_t words[] = {0x2805, 0,      0,      0,      0x2805, 0x0185,
                                   0x0186, 0x1683, 0x0185, 0x0186, 0x1283, 0x0A85,
                                   0x0A86, 0x0B90, 0x280D, 0x0B91, 0x280D, 0x280B};
    for (std::size_t i = 0; i < std::size(words); ++i) chip().program[i] = words[i];
    chip().config[7] = 0x3FF9;
  }
  bool Shows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (Text(row, 1, 80).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(RunPageOnABoard, TheChipIsReadBackAfterTheDeviceSelectionThenRuns) {
  if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  RealBoard run;
  run.StartOnBoard("2..", 1);
  EXPECT_FALSE(files_test::Returns([&] { qdmain::RunChipPage(run.state, *run.services); }));
  EXPECT_TRUE(run.Shows("RUN PIC16F84 IN GPSIM"));
  EXPECT_TRUE(run.Shows("CYCLES      100000"));
  // What the chip holds, run by the engine alone for as long.
  qd::run::ChipImage image = qd::run::ErasedImage(*qd::pic::FindDevice("16F84"));
  image.Program = run.chip().program;
  image.Config = 0x3FF9;
  const auto state = qd::run::StartGpsim(qd::run::FindGpsim(), image, 4'000'000)->Advance(100'000);
  char portb[16];
  std::snprintf(portb, sizeof portb, "PORTB  %02X ", state.Port[1]);
  EXPECT_TRUE(run.Shows(portb)) << portb;
  EXPECT_EQ(run.state.link.DeviceType, 2);
}

TEST(RunPageOnABoard, WithoutReadBackItSaysSoAndReadsNothing) {
  RealBoard run;
  run.StartOnBoard(" ", 0);
  // The menu's read-back gate, before the page looks for the engine.
  qdmain::AfterSelection after = qdmain::AfterSelection::kPrompt;
  EXPECT_TRUE(files_test::Returns([&] { after = qdmain::DispatchSelection(run.state, *run.services, "G", 0); }));
  EXPECT_EQ(after, qdmain::AfterSelection::kMenu);
  EXPECT_TRUE(run.Shows("THIS PORT GIVES NO READ-BACK, SO THE PIC CANNOT BE READ TO RUN IT"));
  EXPECT_FALSE(run.chip().InProgrammingMode());
}

TEST(RunPageOnTheSimulatedBoard, RunsWithoutReadBack) {
  if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  chip_test::ChipRun run;
  run.StartOnChip("Q", "16F84", "", 0);
  EXPECT_TRUE(files_test::Returns([&] { qdmain::DispatchSelection(run.state, *run.services, "G", 0); }));
  EXPECT_NE(run.Text(2, 1, 80).find("RUN PIC16F84 IN GPSIM"), std::string::npos);
}

}  // namespace
