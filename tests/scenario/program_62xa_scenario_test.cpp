// qd program, verify, read and identify on a simulated 16F628A that already
// holds a protected program, with a gpasm HEX made for -p p16f628a holding a
// configuration word, ID words and DE data.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSource[] =
    "        __config 0x3F30\n"
    "        __idlocs 0x1234\n"
    "        org 0\n"
    "        goto 5\n"
    "        org 5\n"
    "loop    incf 6,f\n"
    "        goto loop\n"
    "        org 0x7FF\n"
    "        nop\n"
    "        org 0x2100\n"
    "        de \"Hi\", 0x33\n"
    "        end\n";

qdtest::ScenarioResult Qd(const std::string& root, std::vector<std::string> args) {
  qdtest::ScenarioOptions options;
  options.root = root;
  options.args = std::move(args);
  return qdtest::RunScenario(options);
}

TEST(Program62xaScenario, AProtectedPartIsClearedAndTakesTheWholeHex) {
  qdtest::TempDriveRoot root;
  fs::create_directories(root.Path() / "board");
  // Word 0 2AAAh, the configuration word 0000h: code and data protected.
  std::ofstream(root.Path() / "board" / "16F628A.hex", std::ios::binary)
      << ":02000000AA2A2A\r\n:02400E000000B0\r\n:00000001FF\r\n";
  const fs::path source = root.Path() / "blink.asm";
  const fs::path hex = root.Path() / "blink.hex";
  std::ofstream(source) << kSource;
  ASSERT_EQ(std::system(("gpasm -p p16f628a -o " + hex.string() + " " + source.string() +
                         " >/dev/null").c_str()), 0);

  // As a new user would: the chip in the socket named by its ID alone.
  const auto before = Qd(root.Root(), {"identify", "--socket", "16F628A"});
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_NE(before.out.find("PIC16F628A"), std::string::npos) << before.out;
  EXPECT_NE(before.out.find("code and data protected"), std::string::npos) << before.out;

  // The 16F84 named: not the 16F628A's predecessor, so nothing is done.
  const auto refused = Qd(root.Root(), {"erase", "--socket", "16F628A", "--chip", "16F84"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("16F628A"), std::string::npos) << refused.err;

  const auto program = Qd(root.Root(), {"program", "--socket", "16F628A", hex.string()});
  ASSERT_EQ(program.status, 0) << program.err;
  EXPECT_NE(program.out.find("4 words, 3 EEPROM bytes, 4 ID words, configuration 3F30h, verified"),
            std::string::npos) << program.out;

  const auto verify = Qd(root.Root(), {"verify", "--socket", "16F628A", hex.string()});
  EXPECT_EQ(verify.status, 0) << verify.err << verify.out;

  const fs::path read = root.Path() / "read.hex";
  const auto back = Qd(root.Root(), {"read", read.string(), "--socket", "16F628A"});
  ASSERT_EQ(back.status, 0) << back.err;
  std::ifstream in(read);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  EXPECT_NE(text.find(":100000000528FF3FFF3FFF3FFF3F860A0528FF3FD0"), std::string::npos) << text;
  EXPECT_NE(text.find(":02400E00303F41"), std::string::npos);
  EXPECT_NE(text.find(":084000000100020003000400AE"), std::string::npos);
  EXPECT_NE(text.find(":10420000480069003300FF00"), std::string::npos);
}

}  // namespace

namespace {

// The EEPROM alone can be written (each byte's cycle erases it), and at the
// chip's pace each byte waits its longer cycle; the memories that need the
// bulk erase cannot go alone.
TEST(Program62xaScenario, OnlyTheEepromGoesAloneAtTheChipsPace) {
  qdtest::TempDriveRoot root;
  const fs::path source = root.Path() / "data.asm";
  const fs::path hex = root.Path() / "data.hex";
  std::ofstream(source) << "        org 0\n        goto 0\n        org 0x2100\n        de 1, 2, 3\n        end\n";
  ASSERT_EQ(std::system(("gpasm -p p16f628a -o " + hex.string() + " " + source.string() + " >/dev/null").c_str()), 0);

  const auto eeprom = Qd(root.Root(), {"program", "--socket", "16F628A", "--pace", "chip", "--only", "eeprom", hex.string()});
  EXPECT_EQ(eeprom.status, 0) << eeprom.err;
  EXPECT_NE(eeprom.out.find("3 EEPROM bytes (nothing else changed), verified"), std::string::npos) << eeprom.out;

  const auto program = Qd(root.Root(), {"program", "--socket", "16F628A", "--only", "program", hex.string()});
  EXPECT_EQ(program.status, 2) << program.err;
  EXPECT_NE(program.err.find("program memory"), std::string::npos) << program.err;
}

}  // namespace
