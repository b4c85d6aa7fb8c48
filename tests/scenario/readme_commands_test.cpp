// The README's gpasm commands as a user types them, on a drive root that the
// real setup made: they must name the folders setup makes, not only ones that
// match a DOS name in some case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scenario.h"

namespace {

std::string ReadmeText() {
  const std::filesystem::path readme =
      std::filesystem::path(QD_TEST_INPUTS).parent_path().parent_path() / "README.md";
  std::ifstream in(readme, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every "gpasm $QD_ROOT/..." the README prints, up to its closing backquote.
std::vector<std::string> GpasmCommands(const std::string& readme) {
  std::vector<std::string> commands;
  constexpr char kStart[] = "gpasm $QD_ROOT/";
  for (std::size_t at = readme.find(kStart); at != std::string::npos;
       at = readme.find(kStart, at + 1)) {
    commands.push_back(readme.substr(at, readme.find_first_of("`\n", at) - at));
  }
  return commands;
}

bool AnyRowHolds(const qdtest::ScenarioResult& result, const std::string& text) {
  for (const auto& snapshot : result.snapshots) {
    for (int row = 1; row <= snapshot.rows; ++row) {
      if (snapshot.Row(row).find(text) != std::string::npos) return true;
    }
  }
  return false;
}

TEST(ReadmeCommands, GpasmAssemblesOptionSevensListingAndOptionThreeProgramsIt) {
  // Setup finding read-back (5, then 1 five times), then option 7 on the
  // device setup chose; Enter, Y, any key, quit.
  qdtest::ScenarioOptions options;
  options.keys = " 511111\n 7\nY Q";
  const auto made = qdtest::RunScenario(options);
  ASSERT_EQ(made.status, 0) << made.err;
  ASSERT_TRUE(AnyRowHolds(made, "FINISHED DISASSEMBLING PIC16C84 TO MPASM")) << made.err;

  const std::vector<std::string> commands = GpasmCommands(ReadmeText());
  ASSERT_FALSE(commands.empty());
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const std::string line =
        "cd / && export QD_ROOT='" + made.root + "' && " + command + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
  }
  // "writes DECODE.hex beside it"
  const std::filesystem::path asmcnv = std::filesystem::path(made.root) / "C" / "asmcnv";
  EXPECT_TRUE(std::filesystem::exists(asmcnv / "DECODE.hex"));

  qdtest::ScenarioOptions program;
  program.root = made.root;
  program.keys = "3DECODE\nY Q";
  const auto programmed = qdtest::RunScenario(program);
  ASSERT_EQ(programmed.status, 0) << programmed.err;
  EXPECT_TRUE(AnyRowHolds(programmed, " 0 VERIFYING ERRORS FOUND OUT OF 1024 BYTES SENT"));
  EXPECT_TRUE(AnyRowHolds(programmed, "FINISHED SENDING C:\\ASMCNV\\DECODE.HEX"));
}

}  // namespace
