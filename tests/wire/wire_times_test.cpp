// Whole jobs on the real clock with the timed port trace: every interval the
// chip's serial protocol has a minimum for meets it, by the trace's own
// times, and the simulated chip, which checks each one too, saw no violation.
// Each job takes as long as on a real board (the 16F877 at the chip's pace
// some 70 s), so these cases have a test program of their own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/pic/intel_hex.h"
#include "tests/scenario/prepared_root.h"
#include "tests/support/scenario.h"
#include "tests/support/wire_times.h"

namespace {

namespace fs = std::filesystem;

int Word(int k) { return (k * 0x0123 + 0x0805) & 0x3FFF; }

// An .OBJ of `words` distinct words, high byte first.
std::string Obj(int words) {
  std::string bytes;
  for (int k = 0; k < words; ++k) {
    bytes += static_cast<char>(Word(k) >> 8);
    bytes += static_cast<char>(Word(k) & 0xFF);
  }
  return bytes;
}

// Every word of a chip as a HEX file, as gpasm would write it.
std::string FullHex(int words) {
  std::vector<std::uint8_t> bytes;
  for (int k = 0; k < words; ++k) {
    bytes.push_back(static_cast<std::uint8_t>(Word(k) & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(Word(k) >> 8));
  }
  std::string text = ":020000040000FA\r\n";
  for (const std::string& line : qd::pic::DataRecords(0, bytes)) text += line + "\r\n";
  return text + qd::pic::kEndOfFileLine + "\r\n";
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The README's checker script: the indented lines after its "save it as", up
// to the first line that is not.
std::string ReadmeChecker() {
  const fs::path readme = fs::path(QD_TEST_INPUTS).parent_path().parent_path() / "README.md";
  std::istringstream lines(ReadFile(readme));
  std::string script;
  bool in = false;
  for (std::string line; std::getline(lines, line);) {
    if (!in) {
      in = line.find("save it as `checkwire.awk`") != std::string::npos;
      continue;
    }
    if (line.rfind("    ", 0) == 0) {
      script += line.substr(4) + "\n";
    } else if (!script.empty()) {
      break;  // the script has no empty line
    }
  }
  return script;
}

TEST(WireTimes, FullChipJobsOnTheRealClockKeepEveryMinimum) {
  auto root = qdtest::RootWithReadBack();
  root->Write("C:\\PIC\\FULL.OBJ", Obj(1024 - 4));  // with GOTO 5 and three NOPs: the whole 16F84
  const fs::path hex = root->Path() / "full877.hex";
  std::ofstream(hex, std::ios::binary) << FullHex(8192);

  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> args;
    const char* keys;
    const char* chip;
    std::int64_t thld0_ns;        // the chip's
    std::int64_t programming_ns;  // the wait the job keeps after each Begin Programming
    int programmings;             // at least
    int clocks;                   // at least
  };
  const Case cases[] = {
      {"option 2, a full 16F84", "qdmain02", {}, "2full\nY Q", "16F84", 100, 10'000'000, 1024,
       1024 * (34 + 28)},
      {"qd program --pace chip, a full 16F877", "qd",
       {"program", hex.string(), "--chip", "16F877", "--pace", "chip"}, "", "16F877", 5000, 8'000'000,
       8192 + 1, 8192 * (34 + 28)},
      // The device choice (6: the 16F877), yes, and the key after the listing.
      {"option 6, a full 16F877", "qdmain02", {}, "66\n Q", "16F877", 5000, 0, 0, 8192 * 28},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path trace = root->Path() / ("trace" + std::to_string(++n) + ".txt");
    qdtest::ScenarioOptions options;
    options.program = c.program;
    options.args = c.args;
    options.keys = c.keys;
    options.root = root->Root();
    options.timeout_seconds = 300;
    options.env = {{"QD_CLOCK", "real"},         {"QD_SIM_CHIP", c.chip},
                   {"QD_PORT_TRACE", trace.string()}, {"QD_PORT_TRACE_TIMES", "1"},
                   {"QD_SCREEN_LOG", ""}};
    const qdtest::ScenarioResult result = qdtest::RunScenario(options);
    ASSERT_EQ(result.status, 0) << result.err;

    const qdtest::WireTimes times = qdtest::MeasureWireTimes(ReadFile(trace));
    EXPECT_TRUE(times.other_lines.empty()) << ::testing::PrintToString(times.other_lines);
    EXPECT_GE(times.clocks, c.clocks);
    EXPECT_GE(times.programmings, c.programmings);
    EXPECT_GE(times.thld0, c.thld0_ns);
    EXPECT_GE(times.set_up, 100);
    EXPECT_GE(times.hold, 100);
    EXPECT_GE(times.command_to_data, 1000);
    EXPECT_GE(times.before_command, 1000);
    EXPECT_GE(times.sample, 100);
    if (c.programmings > 0) {
      EXPECT_GE(times.after_programming, c.programming_ns);
    }
    // What a user finds with the README's script.
    if (std::system("command -v awk >/dev/null 2>&1") != 0) continue;
    const fs::path script = root->Path() / "checkwire.awk";
    std::ofstream(script) << ReadmeChecker();
    const fs::path said = root->Path() / "checkwire.txt";
    const std::string command = "awk -f '" + script.string() + "' '" + trace.string() + "' >'" + said.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(said);
    EXPECT_EQ(ReadFile(said), "every interval kept\n");
  }
}

}  // namespace
