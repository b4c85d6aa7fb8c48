// `qd program` on a real board that fails midway (EIO, ENXIO), or whose
// claim another driver refuses, as the ppdev backend meets it: the command
// says what failed and ends with the board's status (3); nothing is reported
// as programmed or verified.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "common/dos/errors.h"
#include "common/port/ppdev.h"
#include "common/sim/board.h"
#include "tests/support/board_behind_ppdev.h"
#include "tests/support/temp_drive_root.h"

namespace {

TEST(BoardFaults, AFailingPortEndsTheCommandWithTheBoardsStatus) {
  using Kind = qd::PpdevFault::Kind;
  const struct {
    Kind kind;
    const char* said;  // by the port, naming its device
  } cases[] = {{Kind::kIoError, " stopped answering: Input/output error"},
               {Kind::kNoDevice, " stopped answering: No such device or address"},
               {Kind::kClaimRefused, ": Device or resource busy"}};
  for (const auto& [kind, says] : cases) {
    SCOPED_TRACE(says);
    qdtest::TempDriveRoot root;
    const std::filesystem::path hex = std::string(QD_TEST_INPUTS) + "/hex/blink_inhx32.hex";
    qd::SimOptions options;
    options.board_dir = (root.Path() / "behind").string();
    std::filesystem::create_directories(options.board_dir);
    auto board = std::make_shared<qd::SimBoard>(options);
    std::ostringstream said;
    qdcli::Invocation invocation;
    invocation.command = "program";
    invocation.arguments = {hex.string()};
    invocation.settings.root = root.Root();
    invocation.settings.board = "ppdev";
    invocation.settings.parport = (root.Path() / "parport0").string();
    invocation.settings.clock = "virtual";
    invocation.chip_given = true;
    invocation.chip = "16F84";
    invocation.board_port = [&]() -> std::unique_ptr<qd::Port> {
      auto port = std::make_unique<qd::PpdevPort>(
          invocation.settings.parport,
          qd::WithPpdevFault(std::make_shared<qdtest::BoardBehindPpdev>(board), {kind, 300}), said);
      // As the programs' services raise it: device fault, the job unwound.
      port->OnFault([] { throw qd::RuntimeError{qd::kDeviceFault}; }, true);
      return port;
    };
    std::ostringstream out, err;
    EXPECT_EQ(qdcli::RunCommand(invocation, out, err), qdcli::kBoardUnusable);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find("qd: the port's device failed (error 25); the chip may be only partly written"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(err.str().find("verified"), std::string::npos) << err.str();
    EXPECT_NE(said.str().find("the parallel port " + invocation.settings.parport + says), std::string::npos)
        << said.str();
  }
}

}  // namespace
