// qd run on a 16F628A: gpsim's p16f628a runs what the simulated chip holds,
// as gpsim alone runs the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/run/run.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"

namespace {

namespace fs = std::filesystem;

// PORTB counting on the internal oscillator, the comparators off, MCLR on.
constexpr char kCounter[] =
    "        __config 0x3F30\n"
    "        org 0\n"
    "        bsf 3,5\n"
    "        clrf 6\n"
    "        bcf 3,5\n"
    "        movlw 7\n"
    "        movwf 0x1F\n"
    "loop    incf 6,f\n"
    "        goto loop\n"
    "        end\n";

// Standard error is folded into the returned text, so a tool's complaints show up in the
// comparison or in the failure message.
std::string Output(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

TEST(Run62xaScenario, AGpasmProgramRunsAsGpsimAloneRunsIt) {
  if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  qdtest::TempDriveRoot root;
  const fs::path board = root.Path() / "board";
  fs::create_directories(board);
  const fs::path source = root.Path() / "counter.asm";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before gpasm opens it.
  std::ofstream(source) << kCounter;
  // gpasm's own INHX32 file is the chip's file as it stands.
  const fs::path hex = board / "16F628A.hex";
  // Silence is the success test: a warning or error on either stream fails here.
  ASSERT_EQ(Output("gpasm -p p16f628a -o " + hex.string() + " " + source.string()), "");

  constexpr int kCycles = 1000;
  const fs::path script = root.Path() / "gpsim.commands";
  // The break is set one below the count given to qd run: 999 here against CYCLES=1000 there.
  std::ofstream(script) << "frequency 4000000\nbreak c " << kCycles - 1 << "\nrun\nporta\nportb\nquit\n";
  const std::string alone = Output("gpsim -i -p p16f628a " + hex.string() + " < " + script.string());
  const std::size_t at = alone.find("portb = 0x");
  ASSERT_NE(at, std::string::npos) << alone;
  char expected[16];
  // The searched text is ten characters long, so at + 10 is the first hex digit; a value of 0x5
  // becomes "PORTB=05".
  std::snprintf(expected, sizeof expected, "PORTB=%02lX", std::stoul(alone.substr(at + 10), nullptr, 16));

  qdtest::ScenarioOptions options;
  // Sharing the root lets qd run load the same board/16F628A.hex that gpsim just ran.
  options.root = root.Root();
  options.args = {"run", "--chip", "16F628A", "--cycles", std::to_string(kCycles)};
  const auto run = qdtest::RunScenario(options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("CYCLES=1000 ", 0), 0u) << run.out;
  // The program clears TRISB through bank 1 and never writes TRISA, which keeps its reset value.
  EXPECT_NE(run.out.find(std::string(expected) + " TRISA=FF TRISB=00"), std::string::npos)
      << run.out << " against " << expected;
}

}  // namespace
