// qd on a real board with no device chosen: the chip's ID names it; a chip
// without one cannot, and the command asks for --chip. qd program
// --no-verify on a board that reads back checks the ID too. A simulated
// board stands behind a ppdev board's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/port/port.h"
#include "common/sim/board.h"
#include "cli/commands.h"
#include "tests/support/temp_drive_root.h"

namespace {

namespace fs = std::filesystem;

// Runs qd commands in-process against a simulated board and checks their exit status and both
// output streams. Run turns a word list into an Invocation whose settings name a ppdev board,
// while its board_port hook supplies a SimBoard holding the chip the test picks. The chip in the
// socket and the chip named with --chip are therefore set separately, and the tests play one
// against the other. SetUp must have made the board's directory before Run is called.
class ChipById : public ::testing::Test {
 protected:
  struct Result {
    int status;
    std::string out, err;
  };
  // `args`: the command, its words, then "--chip" NAME and "--no-verify" as given.
  Result Run(std::vector<std::string> args, const std::string& chip) {
    qdcli::Invocation invocation;
    invocation.command = args.front();
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--chip") {
        // The name is taken from the next word, so "--chip" must not come last in args.
        invocation.chip_given = true;
        invocation.chip = args[++i];
      } else if (args[i].rfind("--", 0) == 0) {
        invocation.options.push_back({args[i], ""});
      } else {
        invocation.arguments.push_back(args[i]);
      }
    }
    invocation.settings.root = root_.Root();
    invocation.settings.board = "ppdev";
    invocation.settings.parport = device_.string();
    invocation.settings.clock = "virtual";
    // The hook captures chip by value and builds a new SimBoard at each call; boards within one
    // test share only the directory behind_.
    invocation.board_port = [this, chip]() -> std::unique_ptr<qd::Port> {
      qd::SimOptions options;
      options.chip = chip;
      options.board_dir = behind_.string();
      return std::make_unique<qd::SimBoard>(options);
    };
    std::ostringstream out, err;
    const int status = qdcli::RunCommand(invocation, out, err);
    return {status, out.str(), err.str()};
  }
  void SetUp() override { fs::create_directories(behind_); }

  // root_ must stay declared first: the two paths below are initialised from it.
  qdtest::TempDriveRoot root_;
  fs::path behind_ = root_.Path() / "behind-the-port";
  fs::path device_ = root_.Path() / "parport0";
};

TEST_F(ChipById, NoDeviceChosenTakesTheChipByItsId) {
  const fs::path out = root_.Path() / "read.hex";
  const Result read = Run({"read", out.string()}, "16F877A");
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_NE(read.out.find("read PIC16F877A into"), std::string::npos) << read.out;
  EXPECT_NE(read.out.find("8192 words"), std::string::npos) << read.out;

  // Again no --chip, but this chip has no ID to go by, so the command ends with status 2.
  const Result no_id = Run({"read", out.string()}, "16F84");
  EXPECT_EQ(no_id.status, 2);
  EXPECT_NE(no_id.err.find("a chip without an ID; which chip is in the programmer? Name it with --chip"),
            std::string::npos)
      << no_id.err;
}

TEST_F(ChipById, NoVerifyStillChecksTheIdWhereTheBoardReadsBack) {
  const fs::path hex = root_.Path() / "f.hex";
  // One data record, bytes 05 28 at address 0, which is the word 2805h; its checksum is 100h -
  // (02h + 05h + 28h) = D1h. The temporary stream closes at the end of the statement, so the file
  // is complete before Run reads it.
  std::ofstream(hex, std::ios::binary) << ":020000000528D1\r\n:00000001FF\r\n";
  const Result other = Run({"program", hex.string(), "--no-verify", "--chip", "16F84"}, "16F877A");
  EXPECT_EQ(other.status, 1) << other.err;
  EXPECT_NE(other.err.find("the socket holds PIC16F877A REV 0 (ID word 0E20h), not the PIC16F84"),
            std::string::npos)
      << other.err;
  // A 16F877A in place of the chosen 16F877 is accepted: the mismatch is still reported on err,
  // but the status is 0 and the chip found is the one named as programmed.
  const Result successor = Run({"program", hex.string(), "--no-verify", "--chip", "16F877"}, "16F877A");
  EXPECT_EQ(successor.status, 0) << successor.err;
  EXPECT_NE(successor.err.find("the socket holds PIC16F877A"), std::string::npos) << successor.err;
  EXPECT_NE(successor.out.find("programmed PIC16F877A"), std::string::npos) << successor.out;
  EXPECT_NE(successor.out.find("not verified"), std::string::npos) << successor.out;
}

}  // namespace
