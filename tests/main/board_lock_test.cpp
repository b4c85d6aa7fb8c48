// A menu job while another process holds the board: nothing is sent, and the
// page says who holds it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/platform/board_lock.h"
#include "common/run/run.h"
#include "main/qdmain02.h"
#include "tests/main/chip_fixture.h"

namespace {

using files_test::ObjBytes;
using files_test::Returns;

TEST(BoardLock, AMenuJobOnABoardHeldElsewhereSendsNothingAndSaysWhoHoldsIt) {
  chip_test::ChipRun run;
  run.StartOnChip("\nY x\nY x\nY ");
  std::ofstream(run.root.Pic("X.OBJ"), std::ios::binary) << ObjBytes({0x1683, 0x0186});
  // Held as another process would hold it: a lock of its own on the board's folder.
  const std::string path = qd::BoardLock::PathFor(run.services->settings, 1);
  auto other = qd::BoardLock::Take(path, 0);
  ASSERT_NE(other, nullptr);

  // Reading the EEPROM: the file it would have written stays as it was.
  std::ofstream(run.root.Pic("DECODE.MSG"), std::ios::binary) << "old\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::DispatchSelection(run.state, *run.services, "R", 0); }));
  EXPECT_EQ(run.Text(8, 20, 39), "THE PROGRAMMER BOARD CANNOT BE USED NOW");
  EXPECT_EQ(run.root.Bytes("DECODE.MSG"), "old\r\n");

  qdmain::AfterSelection after = qdmain::AfterSelection::kPrompt;
  ASSERT_TRUE(Returns([&] { after = qdmain::DispatchSelection(run.state, *run.services, "2", 2); }));
  EXPECT_EQ(after, qdmain::AfterSelection::kMenu);
  EXPECT_EQ(run.Text(8, 20, 39), "THE PROGRAMMER BOARD CANNOT BE USED NOW");
  EXPECT_TRUE(spine_test::InColour(run.screen(), 8, 20, 39, 12));
  const std::string holder = "THE BOARD IS IN USE BY PROCESS " + std::to_string(::getpid()) + " (MAIN_TESTS";
  EXPECT_EQ(run.Text(10, 4, holder.size()), holder);
  EXPECT_EQ(run.Text(15, 4, 32), "NOTHING HAS BEEN SENT TO THE PIC");
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
  EXPECT_EQ(run.chip().program[4], 0x3FFF);
  EXPECT_FALSE(run.chip().InProgrammingMode());

  // Let go, the same job goes through.
  other.reset();
  ASSERT_TRUE(Returns([&] { qdmain::DispatchSelection(run.state, *run.services, "2", 2); }));
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
  EXPECT_EQ(run.chip().program[4], 0x1683);
}

// A ppdev path with no device behind it (no parport driver loaded) is held
// by nobody and never made: a plain file there would shadow the driver's
// node once it loads.
TEST(BoardLock, ADevicePathThatIsNotThereIsNeverMade) {
  chip_test::ChipRun run;
  run.StartOnChip("");
  const std::filesystem::path device = run.root.path() / "parport0";
  run.services->settings.board = "ppdev";
  run.services->settings.parport = device.string();
  qd::TakeBoard(*run.services, 0x378);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(device)));
  qd::ReleaseBoard(*run.services);
}

// G reads a real board's chip before it runs it: the same page, nothing read.
TEST(BoardLock, TheRunPageOnABoardHeldElsewhereSaysWhoHoldsIt) {
  if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  chip_test::ChipRun run;
  run.StartOnChip("2 ");
  run.services->settings.board = "ppdev";
  // The device a board stands behind, in the test's own folder: never a path in /dev.
  const std::filesystem::path device = run.root.path() / "parport0";
  std::ofstream(device) << "";
  run.services->settings.parport = device.string();
  auto other = qd::BoardLock::Take(qd::BoardLock::PathFor(run.services->settings, 1), 0);
  ASSERT_NE(other, nullptr);
  qdmain::AfterSelection after = qdmain::AfterSelection::kPrompt;
  ASSERT_TRUE(Returns([&] { after = qdmain::DispatchSelection(run.state, *run.services, "G", 0); }));
  EXPECT_EQ(after, qdmain::AfterSelection::kMenu);
  EXPECT_EQ(run.Text(8, 20, 39), "THE PROGRAMMER BOARD CANNOT BE USED NOW");
  EXPECT_FALSE(run.chip().InProgrammingMode());
}

}  // namespace
