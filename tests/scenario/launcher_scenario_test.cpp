// The real qd starting the suite's test program, headless.
#include <csignal>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/console/console.h"
#include "tests/support/scenario.h"

namespace {

qdtest::ScenarioResult RunTestProgram(const std::string& keys) {
  qdtest::ScenarioOptions options;
  options.program = "qd";
  options.keys = keys;
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  return qdtest::RunScenario(options);
}

TEST(LauncherScenario, QuitEndsTheRunAndTheScreenShowsTheColouredTexts) {
  qdtest::ScenarioResult run = RunTestProgram("Q");
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.snapshots.size(), 1u) << run.err;
  const qdtest::Snapshot& snap = run.Last();
  EXPECT_EQ(snap.program, "QD_TEST_PROGRAM");
  EXPECT_EQ(snap.rows, 25);
  EXPECT_EQ(snap.Text(2, 18, 20), "QUARDEN TEST PROGRAM");
  EXPECT_EQ(snap.Colour(2, 18), 11);
  EXPECT_EQ(snap.Colour(4, 18), 14);
  EXPECT_EQ(snap.Text(6, 18, 12), "KEYS SEEN: 0");
  EXPECT_EQ(run.temp_root->Read("C:\\PIC\\QD2.BAT"), "");
  EXPECT_TRUE(run.temp_root->Exists("C:\\PIC\\QD2.BAT"));
}

TEST(LauncherScenario, KeysRunningOutEndTheRunWithTheirStatus) {
  qdtest::ScenarioResult run = RunTestProgram("ab");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, qd::kKeysRanOutStatus) << run.err;
  ASSERT_EQ(run.snapshots.size(), 3u);
  EXPECT_EQ(run.Last().Text(6, 18, 12), "KEYS SEEN: 2");
}

TEST(LauncherScenario, EditLineReportedHeadlessAndTheProgramStartedAgain) {
  qdtest::ScenarioResult run = RunTestProgram("EQ");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("edit C:\\PIC\\NOTE.TXT"), std::string::npos) << run.err;
  ASSERT_EQ(run.snapshots.size(), 2u);  // one screen per start
  EXPECT_EQ(run.snapshots[1].Text(6, 18, 12), "KEYS SEEN: 0");
  EXPECT_EQ(run.snapshots[0].number, 1);
  EXPECT_EQ(run.snapshots[1].number, 2);
}

TEST(LauncherScenario, KeysNotTakenGoOnToTheProgramStartedNext) {
  // Straight, without the launcher: the hand-off is an exec of the program.
  qdtest::ScenarioOptions options;
  options.program = "qd_test_program";
  options.keys = "aH{ENTER}Q";
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> seen;
  for (const qdtest::Snapshot& snap : run.snapshots) seen.push_back(snap.Text(6, 18, 12));
  EXPECT_EQ(seen, (std::vector<std::string>{"KEYS SEEN: 0", "KEYS SEEN: 1", "KEYS SEEN: 0",
                                            "KEYS SEEN: 1"}));
}

TEST(LauncherScenario, ABadBatchLineEndsWithStatusOne) {
  qdtest::ScenarioResult run = RunTestProgram("X");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("qd: QD2.BAT: cannot run: format c:"), std::string::npos) << run.err;
}

TEST(LauncherScenario, HelpAndBadOptions) {
  qdtest::ScenarioOptions options;
  options.args = {"--help"};
  qdtest::ScenarioResult help = qdtest::RunScenario(options);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--port-trace"), std::string::npos);
  options.args = {"--bogus"};
  qdtest::ScenarioResult bad = qdtest::RunScenario(options);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--bogus"), std::string::npos);
  EXPECT_TRUE(bad.snapshots.empty());
}

TEST(LauncherScenario, TheBoardIsLeftOffAndTheTraceSaysSo) {
  qdtest::TempDriveRoot root;
  std::string trace = (root.Path() / "trace.txt").string();
  qdtest::ScenarioOptions options;
  options.root = root.Root();
  options.keys = "Q";
  options.args = {"--port-trace", trace, "--board", "sim"};
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "OUT 378 08");
  EXPECT_EQ(lines.back(), "OUT 378 00");
}

TEST(LauncherScenario, EveryWayOutLeavesTheBoardOff) {
  struct Case {
    std::string key;
    int status;
    std::string message;  // part of the launcher's or the program's report
  };
  const Case cases[] = {
      {"S", 128 + SIGTERM, "ended with status 143"},
      {"P", 128 + SIGPIPE, "ended with status 141"},
      {"T", 128 + SIGABRT, "left uncaught on purpose"},
      {"D", 5, "ended with status 5"},
      {"N", 127, "cannot start QDNOSUCH"},
  };
  for (const Case& c : cases) {
    qdtest::TempDriveRoot root;
    std::string trace = (root.Path() / "trace.txt").string();
    qdtest::ScenarioOptions options;
    options.root = root.Root();
    options.keys = c.key;
    options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
    options.env["QD_PORT_TRACE"] = trace;
    qdtest::ScenarioResult run = qdtest::RunScenario(options);
    EXPECT_EQ(run.status, c.status) << c.key << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.key << ": " << run.err;
    std::ifstream in(trace);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"OUT 378 08", "OUT 378 00"})) << c.key;
  }
}

}  // namespace

namespace {

// A program that breaks off while it writes leaves the old file as it was.
TEST(LauncherScenario, ACrashWhileWritingLeavesTheOldFileStanding) {
  qdtest::TempDriveRoot root;
  root.WriteLines("C:\\PIC\\NOTE.TXT", {"whole"});
  qdtest::ScenarioOptions options;
  options.root = root.Root();
  options.keys = "W";
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 128 + SIGABRT) << run.err;
  EXPECT_EQ(root.Read("C:\\PIC\\NOTE.TXT"), "whole\r\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root.Path() / "C" / "PIC"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(std::count(names.begin(), names.end(), "NOTE.TXT"), 1);
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& name) { return name.rfind(".NOTE.TXT", 0) == 0; }),
            0);  // no temporary left behind either
}

}  // namespace
