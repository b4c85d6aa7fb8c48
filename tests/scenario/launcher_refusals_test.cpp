// What the launcher refuses before any program starts, and what it says.
#include <gtest/gtest.h>

#include "common/console/console.h"
#include "tests/support/scenario.h"

namespace {

qdtest::ScenarioResult RunLauncher(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env,
                                   const std::string& keys = "") {
  qdtest::ScenarioOptions options;
  options.args = args;
  options.keys = keys;
  options.env = env;
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  return qdtest::RunScenario(options);
}

// A terminal that cannot carry the full-screen display: refused with the
// reason and a way out, and nothing started.
TEST(LauncherRefusals, TerminalsWithoutCursorAddressing) {
  const struct {
    std::string term, says;
  } cases[] = {
      {"dumb", "\"dumb\" cannot place the cursor"},
      {"", "TERM is not set"},
      {"no-such-terminal", "\"no-such-terminal\" is not known here"},
  };
  for (const auto& c : cases) {
    qdtest::ScenarioResult run = RunLauncher({"--display", "terminal"}, {{"TERM", c.term}});
    SCOPED_TRACE("TERM=" + c.term);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--display headless"), std::string::npos) << run.err;
    EXPECT_TRUE(run.snapshots.empty());
    EXPECT_FALSE(run.temp_root->Exists("C:\\PIC\\QD2.BAT"));
  }
}

// Headless with nothing on standard input: the first wait for a key ends the
// run, and standard error says why and how to run it in a terminal.
TEST(LauncherRefusals, HeadlessWithNoKeysSaysSo) {
  qdtest::ScenarioResult run = RunLauncher({}, {});
  EXPECT_EQ(run.status, qd::kKeysRanOutStatus);
  EXPECT_NE(run.err.find("the headless display had no keys"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Run qd in a terminal"), std::string::npos) << run.err;

  // Keys that merely ran out are the script's business: no such message.
  qdtest::ScenarioResult scripted = RunLauncher({}, {}, "ab");
  EXPECT_EQ(scripted.status, qd::kKeysRanOutStatus);
  EXPECT_EQ(scripted.err.find("had no keys"), std::string::npos) << scripted.err;
}

}  // namespace
