// The chip in the socket known by its ID on the program pages: the device
// chosen, its successor, another chip's page, an unknown ID, nothing there.
#include "main/program/socket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "main/program/program.h"
#include "tests/main/chip_fixture.h"

namespace {

using chip_test::ChipRun;
using files_test::ObjBytes;
using files_test::Returns;

struct SocketRun : ChipRun {
  // A chip file in the socket before the board starts (its ID at 400Ch).
  void ChipFile(const std::string& chip, const std::string& text) {
    std::filesystem::create_directories(root.path() / "board");
    std::ofstream(root.path() / "board" / (chip + ".hex"), std::ios::binary) << text;
  }
  void ProgramObj(const std::string& keys, const std::string& chip, int device_type, int readback = 1) {
    StartOnChip(keys, chip, "", readback);
    state.link.DeviceType = device_type;
    std::ofstream(root.Pic("X.OBJ"), std::ios::binary) << ObjBytes({0x1234, 0x3456});
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(state, *services); }));
  }
  std::string Row(int row) { return Text(row, 1, 80); }
};

std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The successor of the device chosen is used with its own algorithm, and the
// page says so on its free row.
TEST(ChipInSocket, TheSuccessorIsSaidAndProgrammedItsOwnWay) {
  SocketRun run;
  run.ProgramObj("x\nY ", "16F877A", 6);
  EXPECT_EQ(Trimmed(run.Row(qdmain::kSocketRow)), "PIC16F877A REV 0 IN THE SOCKET");
  EXPECT_EQ(Trimmed(run.Row(16)), "0 VERIFYING ERRORS FOUND OUT OF 6 BYTES SENT");
  EXPECT_EQ(run.chip().program[5], 0x3456);
  EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
}

// A chip with no ID (3FFFh) is the device chosen; so is the chip itself.
TEST(ChipInSocket, NoIdOrTheSameChipGoesOnWithoutAWord) {
  for (const auto& [chip, type] : {std::pair<const char*, int>{"16F84", 1}, {"16F877", 6}}) {
    SCOPED_TRACE(chip);
    SocketRun run;
    run.ProgramObj("x\nY ", chip, type);
    EXPECT_EQ(Trimmed(run.Row(qdmain::kSocketRow)), "");
    EXPECT_EQ(Trimmed(run.Row(16)), "0 VERIFYING ERRORS FOUND OUT OF 6 BYTES SENT");
  }
}

// Another chip: a page of our own naming both, nothing sent; N or Esc back
// to the menu, Y on as the chip in the socket.
TEST(ChipInSocket, AnotherChipGetsItsPageAndOnlyYGoesOn) {
  for (const char* key : {"N", "\x1b"}) {
    SocketRun run;
    run.ProgramObj(std::string("x\nY") + key, "16F877A", 2);
    EXPECT_EQ(run.chip().program[0], 0x3FFF);
    EXPECT_FALSE(run.chip().InProgrammingMode());
    if (std::string(key) == "N") chip_test::ExpectScreen(run.screen(), "socket_mismatch");
  }
  SocketRun run;
  run.ProgramObj("x\nYY ", "16F877A", 2);
  EXPECT_EQ(Trimmed(run.Row(16)), "0 VERIFYING ERRORS FOUND OUT OF 6 BYTES SENT");
  EXPECT_EQ(run.chip().program[4], 0x1234);
  EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
}

// An ID the workbench does not know: Y goes on as the device chosen, and the
// page says so.
TEST(ChipInSocket, AnUnknownIdGoesOnAsTheDeviceChosen) {
  SocketRun run;
  run.ChipFile("16F877", ":02400C0023127D\r\n:00000001FF\r\n");  // ID 1223h
  run.ProgramObj("x\nYY ", "16F877", 6);
  EXPECT_EQ(Trimmed(run.Row(5)), "IN THE SOCKET        AN UNKNOWN CHIP (ID 1223h), ID WORD $1223");
  EXPECT_EQ(Trimmed(run.Row(9)), "Y GOES ON AS THE PIC16F877, WHOSE ALGORITHM MAY NOT SUIT THIS CHIP.");
  EXPECT_EQ(run.chip().program[4], 0x1234);
}

// Nothing answers: the page says so and nothing is sent.
TEST(ChipInSocket, NothingAnsweringSendsNothing) {
  SocketRun run;
  run.ProgramObj("x\nY ", "none", 2);
  EXPECT_EQ(Trimmed(run.Row(qdmain::kSocketRow)),
            "NOTHING ANSWERS IN THE SOCKET: IS IT EMPTY? NOTHING HAS BEEN SENT TO THE PIC.");
}

// Without read-back nothing is read: the device chosen, as ever.
TEST(ChipInSocket, WithoutReadBackTheDeviceChosenStands) {
  SocketRun run;
  run.ProgramObj("x\nY ", "16F877A", 2, 0);
  EXPECT_EQ(Trimmed(run.Row(qdmain::kSocketRow)), "");
  EXPECT_EQ(run.chip().program[4], 0x1234);  // the 16F84's way, word by word, and it happens to land
}

}  // namespace
