// A real board that fails in the middle of a job, as the ppdev backend meets
// it: an ioctl failing with EIO (the adapter's fault) or ENXIO (the adapter
// pulled out), and a claim refused because another driver holds the port. The
// menu goes to the error screen naming the port, and nothing is reported as
// programmed or verified.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/port/ppdev.h"
#include "common/sim/board.h"
#include "tests/main/chip_fixture.h"
#include "tests/support/board_behind_ppdev.h"

namespace {

using files_test::ObjBytes;

TEST(BoardFaults, AFailingPortIsTheErrorScreenNamingIt) {
  using Kind = qd::PpdevFault::Kind;
  const struct {
    const char* what;
    qd::PpdevFault fault;
    const char* said;
  } cases[] = {
      {"EIO midway", {Kind::kIoError, 300}, "stopped answering: Input/output error"},
      {"ENXIO midway", {Kind::kNoDevice, 300}, "stopped answering: No such device or address"},
      {"the claim refused", {Kind::kClaimRefused, 0}, "cannot claim the parallel port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    spine_test::DriveRoot root;
    root.WriteDefaultSet();
    std::string obj;
    for (int i = 0; i < 40; ++i) obj += ObjBytes({0x1683});
    std::ofstream(root.Pic("X.OBJ"), std::ios::binary) << obj;
    qd::SimOptions options;
    options.board_dir = (root.path() / "board").string();
    std::filesystem::create_directories(options.board_dir);
    auto board = std::make_shared<qd::SimBoard>(options);
    const std::string device = (root.path() / "parport0").string();
    std::ostringstream said;
    auto port = std::make_unique<qd::PpdevPort>(
        device, qd::WithPpdevFault(std::make_shared<qdtest::BoardBehindPpdev>(board), c.fault), said);
    qd::PpdevPort* ppdev = port.get();
    auto services = root.Services("2x\nY", std::move(port));
    services->settings.board = "ppdev";
    services->settings.parport = device;
    qd::RaisePpdevFaults(*services, *ppdev);
    const qd::ProgramExit exit = spine_test::RunMain(*services);
    EXPECT_EQ(exit.status, qd::kKeysRanOutStatus);

    const qd::Screen& screen = services->screen;
    EXPECT_NE(screen.RowText(4).find("KORVEL NUMBER 25"), std::string::npos) << screen.RowText(4);
    EXPECT_NE(screen.RowText(5).find("PORT " + device), std::string::npos) << screen.RowText(5);
    for (int row = 1; row <= screen.Rows(); ++row) {
      EXPECT_EQ(screen.RowText(row).find("FINISHED SENDING"), std::string::npos) << row;
      EXPECT_EQ(screen.RowText(row).find("VERIFYING ERRORS FOUND"), std::string::npos) << row;
    }
    EXPECT_NE(said.str().find(c.said), std::string::npos) << said.str();
    if (c.fault.kind == Kind::kClaimRefused) {
      EXPECT_FALSE(board->Chip()->InProgrammingMode());
      EXPECT_EQ(board->Chip()->program[4], 0x3FFF);  // nothing reached the board
    }
  }
}

}  // namespace
