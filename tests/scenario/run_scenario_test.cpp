// qd run and the run page as the real programs: the sample assembled and
// programmed through the menu, then run in gpsim.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/platform/services.h"
#include "common/run/run.h"
#include "setup/contents.h"
#include "tests/scenario/prepared_root.h"
#include "tests/support/golden.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

namespace fs = std::filesystem;

class RunScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  }
};

// The simulated chip's file holding these words from 0 and this configuration.
void WriteChip(const qdtest::TempDriveRoot& root, const std::string& chip,
               std::initializer_list<std::uint16_t> words, std::uint16_t config) {
  qd::run::ChipImage image = qd::run::ErasedImage(*qd::pic::FindDevice(chip));
  std::size_t at = 0;
  for (std::uint16_t word : words) image.Program[at++] = word;
  image.Config = config;
  fs::create_directories(root.Path() / "board");
  std::ofstream(root.Path() / "board" / (chip + ".hex"), std::ios::binary)
      << qd::run::ImageHex(image);
}

qdtest::ScenarioResult QdRun(const std::string& root, std::vector<std::string> args,
                             const std::string& keys = "",
                             std::map<std::string, std::string> env = {}) {
  qdtest::ScenarioOptions options;
  options.root = root;
  options.args = {"run"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.keys = keys;
  options.env = std::move(env);
  return qdtest::RunScenario(options);
}

// gpsim on its own on the chip's file at the same clock: "PORTA=.. PORTB=..".
std::string GpsimAloneOn(const fs::path& hex, long osc_hz, std::uint64_t cycles) {
  const fs::path script = hex.parent_path() / "gpsim.commands";
  std::ofstream(script) << "frequency " << osc_hz << "\np16f84.BreakOnReset = false\nbreak c "
                        << cycles - 1 << "\nrun\nporta\nportb\nquit\n";
  FILE* pipe = ::popen(
      ("gpsim -i -p p16f84 " + hex.string() + " < " + script.string() + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  unsigned long porta = 0, portb = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("porta = 0x", 0) == 0) porta = std::stoul(line.substr(10), nullptr, 16);
    if (line.rfind("portb = 0x", 0) == 0) portb = std::stoul(line.substr(10), nullptr, 16);
  }
  char text[40];
  std::snprintf(text, sizeof text, "PORTA=%02lX PORTB=%02lX", porta & 0x1F, portb);
  return text;
}

// The road a new user takes: setup writes the samples, A and Enter assemble
// QDTEST1, Enter goes back to option 2 with its .OBJ, Enter takes it and Y
// programs the chip.
TEST_F(RunScenario, TheSampleProgrammedByOptionTwoRunsAsGpsimAloneRunsIt) {
  qdtest::ScenarioOptions road;
  road.keys = " 511111{ENTER} A{ENTER}{ENTER}{ENTER}Y Q";
  const auto programmed = qdtest::RunScenario(road);
  ASSERT_EQ(programmed.status, 0) << programmed.err;
  const auto root = programmed.temp_root;
  const fs::path chip_file = root->Path() / "board" / "16F84.hex";
  ASSERT_TRUE(fs::exists(chip_file));

  // Option 2 leaves the configuration word erased: the watchdog is on, and
  // the second run is past its first restart.
  for (std::uint64_t cycles : {200'000ULL, 3'000'000ULL}) {
    const auto run = QdRun(root->Root(), {"--cycles", std::to_string(cycles)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = run.out;
    EXPECT_EQ(line.rfind("CYCLES=" + std::to_string(cycles) + " ", 0), 0u) << line;
    EXPECT_NE(line.find(GpsimAloneOn(chip_file, 4'000'000, cycles)), std::string::npos) << line;
    EXPECT_NE(line.find("TRISA=00 TRISB=00\n"), std::string::npos) << line;
  }
  // The oscillator changes nothing counted in cycles but the watchdog's time.
  const auto fast = QdRun(root->Root(), {"--cycles", "3000000", "--osc", "20000000"});
  EXPECT_NE(fast.out.find(GpsimAloneOn(chip_file, 20'000'000, 3'000'000)), std::string::npos)
      << fast.out;
}

// PORTB's low half, inputs, copied to its high half, outputs.
constexpr std::initializer_list<std::uint16_t> kCopyLowHalf = {
    0x2805, 0, 0, 0, 0x2805, 0x300F, 0x1683, 0x0086, 0x1283, 0x0E06, 0x39F0, 0x0086, 0x2809};

TEST_F(RunScenario, SetLevelsOnInputsForTheRun) {
  qdtest::TempDriveRoot root;
  WriteChip(root, "16F84", kCopyLowHalf, 0x3FF9);
  const struct {
    std::vector<std::string> sets;
    std::string expected;  // in the state line
  } cases[] = {
      {{}, "PORTB=00"},
      {{"--set", "RB0=1"}, "PORTB=11"},
      {{"--set", "RB0=1", "RB3=1"}, "PORTB=99"},
      {{"--set=rb1=1", "--set", "RB1=0"}, "PORTB=00"},
      {{"--set", "RB7=1"}, "PORTB=00"},           // an output: the chip drives it
      {{"--set", "RA0=1"}, "PORTA=01 PORTB=00"},  // an input of port A, floating until set
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--cycles", "200"};
    args.insert(args.end(), c.sets.begin(), c.sets.end());
    const auto run = QdRun(root.Root(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out;
  }
}

TEST_F(RunScenario, ABadOptionIsStatusTwoAndNoGpsimIsStatusThree) {
  qdtest::TempDriveRoot root;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--cycles", "ten"},
           {"--cycles", "-5"},
           {"--cycles"},
           {"--cycles", "5", "--osc", "0"},
           {"--cycles", "5", "--osc", "4MHz"},
           {"--cycles", "5", "--set", "RB9=1"},
           {"--cycles", "5", "--set", "RC0=1"},  // the 16F84 has no port C
           {"--cycles", "5", "--set", "RB0=high"},
           {"--set", "RB0=1"},  // a level goes with --cycles
           {"--cycles", "5", "--chip", "16F85"},
           {"--cycles", "5", "--frobnicate"},
           {"--cycles", "5", "extra"},
       }) {
    const auto run = QdRun(root.Root(), args);
    EXPECT_EQ(run.status, 2) << args.back() << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("qd run: "), std::string::npos) << run.err;
  }
  const auto missing = QdRun(root.Root(), {"--cycles", "5"}, "", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("apt-get install gpsim"), std::string::npos) << missing.err;
  const auto page_missing = QdRun(root.Root(), {}, "", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(page_missing.status, 3);
  EXPECT_NE(page_missing.err.find("apt-get install gpsim"), std::string::npos) << page_missing.err;
  // A real board whose port device is not there (one that gives no read-back:
  // tests/launcher).
  const std::string no_port = (root.Path() / "no-such-port").string();
  const auto unusable =
      QdRun(root.Root(), {"--cycles", "5", "--board", "ppdev", "--parport", no_port});
  EXPECT_EQ(unusable.status, 3);
  EXPECT_NE(unusable.err.find("qd run: the board cannot be reached: cannot open " + no_port), std::string::npos)
      << unusable.err;
  // On the page, a port that setup found gives no read-back is said before it starts.
  const auto page_no_readback = QdRun(root.Root(), {"--board", "ppdev", "--parport", no_port});
  EXPECT_EQ(page_no_readback.status, 3);
  EXPECT_NE(page_no_readback.err.find("no read-back"), std::string::npos) << page_no_readback.err;
  // A chip file that cannot be read is said, not taken for an erased chip.
  fs::create_directories(root.Path() / "board");
  std::ofstream(root.Path() / "board" / "16F84.hex") << ":10000000FFFF\n";
  const auto damaged = QdRun(root.Root(), {"--cycles", "5"});
  EXPECT_EQ(damaged.status, 3);  // the board's: its chip file
  EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
  // An erased chip runs: its file is not there yet, and nothing is written.
  const auto erased = QdRun(root.Root(), {"--cycles", "0", "--chip", "16F877"});
  EXPECT_EQ(erased.status, 0) << erased.err;
  EXPECT_EQ(erased.out,
            "CYCLES=0 PC=0000 W=00 STATUS=18 PORTA=00 PORTB=00 PORTC=00 PORTD=00 PORTE=00 TRISA=3F "
            "TRISB=FF "
            "TRISC=FF TRISD=FF TRISE=07\n");
  EXPECT_FALSE(fs::exists(root.Path() / "board" / "16F877.hex"));
  EXPECT_FALSE(root.Exists("C:\\PIC\\QDFACTS.TXT"));
}

// A logged screen against tests/inputs/screens/NAME.txt, numbered 1 as the
// in-process screens are.
void ExpectLoggedScreen(const qdtest::Snapshot& snapshot, const std::string& name) {
  std::string text = "@@ screen 1 " + snapshot.program + " rows=" + std::to_string(snapshot.rows) +
                     " cursor=" + std::to_string(snapshot.cursor_row) + "," +
                     std::to_string(snapshot.cursor_col) + "\n";
  for (const std::string& row : snapshot.text) text += row + "\n";
  text += "@@ colours\n";
  for (const std::string& row : snapshot.colours) text += row + "\n";
  qdtest::ExpectGolden("screens/" + name + ".txt", text);
}

const qdtest::Snapshot* RunPageAt(const qdtest::ScenarioResult& result, const std::string& cycles) {
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Text(13, 47, 20) == "CYCLES      " + cycles + std::string(8 - cycles.size(), ' '))
      return &snapshot;
  }
  return nullptr;
}

// The page's look at a fixed cycle: on the virtual clock each redraw is 50 ms
// of the chip's time, and every key a redraw.
TEST_F(RunScenario, ThePageAtAFixedCycle) {
  auto root = qdtest::RootWithReadBack();
  WriteChip(*root, "16F84",
            {0x2805, 0, 0, 0, 0x2805, 0x0185, 0x0186, 0x1683, 0x0185, 0x0186, 0x1283, 0x0A85,
             0x0A86, 0x0B90, 0x280D, 0x0B91, 0x280D, 0x280B},
            0x3FF9);
  qdtest::ScenarioOptions options;
  options.root = root->Root();
  options.keys = "G............Q Q";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;
  const auto* page = RunPageAt(result, "600000");
  ASSERT_NE(page, nullptr) << result.err;
  ExpectLoggedScreen(*page, "run_page_16F84");
  EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");  // Q went back to the menu
}

TEST_F(RunScenario, FortyPinsPausedSteppedResetAndAButton) {
  auto root = qdtest::RootWithReadBack();
  // PORTB's low half copied to its high half, on a 16F877.
  WriteChip(*root, "16F877", kCopyLowHalf, 0x3F39);
  // Two redraws, pause, a step, button RB0 and two more redraws, then a reset.
  const auto result =
      QdRun(root->Root(), {"--chip", "16F877", "--osc", "20000000"}, ".. S0 .. R{ESC}");
  EXPECT_EQ(result.status, 0) << result.err;
  const auto* page = RunPageAt(result, "1000001");
  ASSERT_NE(page, nullptr) << result.err;
  ExpectLoggedScreen(*page, "run_page_16F877");
  const auto& reset = result.snapshots[result.snapshots.size() - 1];
  EXPECT_EQ(reset.Text(11, 64, 7), "PC 0000") << reset.Row(11);
}

bool AnyRowHolds(const qdtest::ScenarioResult& result, const std::string& text) {
  for (const auto& snapshot : result.snapshots) {
    for (int row = 1; row <= 25; ++row) {
      if (snapshot.Row(row).find(text) != std::string::npos) return true;
    }
  }
  return false;
}

TEST_F(RunScenario, KeyGWithoutAWorkingGpsimSaysSoAndGoesBack) {
  auto root = qdtest::RootWithReadBack();
  // A gpsim that ends at once, before it answers.
  const fs::path broken = root->Path() / "broken";
  fs::create_directories(broken);
  std::ofstream(broken / "gpsim") << "#!/bin/sh\nexit 1\n";
  fs::permissions(broken / "gpsim", fs::perms::owner_all);
  for (const auto& [path, said] :
       {std::pair<std::string, std::string>{"/nonexistent", "apt-get install gpsim"},
        {broken.string() + ":/usr/bin:/bin", "THE PIC CANNOT BE RUN IN GPSIM:"}}) {
    qdtest::ScenarioOptions options;
    options.root = root->Root();
    options.keys = "G Q";
    options.env = {{"PATH", path}};
    const auto result = qdtest::RunScenario(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(AnyRowHolds(result, said)) << said;
    EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");
  }
}

}  // namespace
