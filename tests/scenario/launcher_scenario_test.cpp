// The real qd starting the suite's test program, headless.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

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
  // After a program that ended by a signal, the launcher switches every data
  // register off once more, whatever the program managed itself.
  const std::vector<std::string> by_program = {"OUT 378 08", "OUT 378 00"};
  std::vector<std::string> and_launcher = by_program;
  for (const char* line : {"OUT 378 00", "OUT 278 00", "OUT 3BC 00"}) and_launcher.push_back(line);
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
    EXPECT_EQ(lines, c.status > 128 ? and_launcher : by_program) << c.key;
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

namespace {

struct Pids {
  pid_t program = 0;
  pid_t launcher = 0;
};

// Waits (at most 30 s) for the test program to say it holds the programming
// voltage, and reads its pid and its parent's.
Pids WaitForHeldProgram(const std::filesystem::path& root) {
  Pids pids;
  for (int tries = 0; tries < 3000; ++tries) {
    std::ifstream in(root / "pids.txt");
    int program = 0, launcher = 0;
    if (in >> program >> launcher) return {program, launcher};
    ::usleep(10000);
  }
  return pids;
}

std::vector<std::string> TraceLines(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines after the programming voltage went on.
std::vector<std::string> AfterVoltageOn(const std::vector<std::string>& lines) {
  auto on = std::find(lines.begin(), lines.end(), "OUT 378 90");
  if (on == lines.end()) return {"(never on)"};
  return {on + 1, lines.end()};
}

// Runs the test program under qd until it holds the programming voltage (or
// waits after other keys), then sends `signal` to the program (to_launcher
// false) or to qd alone.
qdtest::ScenarioResult HoldAndSignal(const qdtest::TempDriveRoot& root, int signal, bool to_launcher,
                                     Pids& pids, const std::string& keys = "V") {
  qdtest::ScenarioOptions options;
  options.root = root.Root();
  options.keys = keys;
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  options.env["QD_PORT_TRACE"] = (root.Path() / "trace.txt").string();
  options.timeout_seconds = 30;
  qdtest::ScenarioResult run;
  std::thread runner([&] { run = qdtest::RunScenario(options); });
  pids = WaitForHeldProgram(root.Path());
  if (pids.program > 0) ::kill(to_launcher ? pids.launcher : pids.program, signal);
  runner.join();
  return run;
}

TEST(LauncherScenario, AProgramKilledOutrightHasTheBoardSwitchedOffByTheLauncher) {
  qdtest::TempDriveRoot root;
  Pids pids;
  qdtest::ScenarioResult run = HoldAndSignal(root, SIGKILL, false, pids);
  ASSERT_GT(pids.program, 0) << run.err;
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 128 + SIGKILL) << run.err;
  EXPECT_NE(run.err.find("ended with status 137"), std::string::npos) << run.err;
  // The program could not do it; the launcher writes 00h to every data register.
  EXPECT_EQ(AfterVoltageOn(TraceLines(root.Path() / "trace.txt")),
            (std::vector<std::string>{"OUT 378 00", "OUT 278 00", "OUT 3BC 00"}));
}

TEST(LauncherScenario, EndingSignalsSentToTheLauncherAlonePassToTheProgram) {
  for (int signal : {SIGTERM, SIGHUP}) {
    qdtest::TempDriveRoot root;
    Pids pids;
    qdtest::ScenarioResult run = HoldAndSignal(root, signal, true, pids);
    ASSERT_GT(pids.program, 0) << signal << ": " << run.err;
    EXPECT_FALSE(run.timed_out) << signal;
    // qd did not die first: it waited for the program, which ended by the
    // same signal, so qd reaped it (no process of that pid is left).
    EXPECT_EQ(run.status, 128 + signal) << signal << ": " << run.err;
    EXPECT_EQ(::kill(pids.program, 0), -1) << signal;
    EXPECT_EQ(errno, ESRCH) << signal;
    const std::vector<std::string> after = AfterVoltageOn(TraceLines(root.Path() / "trace.txt"));
    ASSERT_FALSE(after.empty()) << signal;
    EXPECT_EQ(after.front(), "OUT 378 00") << signal;  // by the program's own way out
  }
}

// The run's keys file lies hidden in the drive root and goes at the end; one
// a killed run left there goes at the next start. A QD_KEYS_FILE that names
// some other file is never read or emptied: the keys come from standard input.
TEST(LauncherScenario, OnlyTheRunsOwnKeysFileIsTakenAndNoneIsLeft) {
  qdtest::TempDriveRoot root;
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::filesystem::path stale = root.Path() / (".qdkeys-" + std::to_string(gone) + "-a1b2c3");
  std::ofstream(stale) << "QQ";
  qdtest::ScenarioOptions options;
  options.program = "qd";
  options.root = root.Root();
  options.keys = "EQ";
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  const qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.snapshots.size(), 2u);  // the keys crossed the restart
  for (const auto& entry : std::filesystem::directory_iterator(root.Path())) {
    EXPECT_EQ(entry.path().filename().string().rfind(".qdkeys-", 0), std::string::npos) << entry.path();
  }

  const std::filesystem::path mine = root.Path() / "C" / "PIC" / "MINE.TXT";
  std::ofstream(mine) << "not keys";
  qdtest::ScenarioOptions direct;
  direct.program = "qd_test_program";
  direct.root = root.Root();
  direct.keys = "Q";
  direct.env["QD_KEYS_FILE"] = mine.string();
  const qdtest::ScenarioResult own = qdtest::RunScenario(direct);
  EXPECT_EQ(own.status, 0) << own.err;
  EXPECT_EQ(root.Read("C:\\PIC\\MINE.TXT"), "not keys");
}

// An interrupt sent by another process is no Ctrl-C: the program says it was
// interrupted (the terminal's own Ctrl-C is the terminal test's).
TEST(LauncherScenario, AnInterruptFromOutsideIsNotCalledCtrlC) {
  qdtest::TempDriveRoot root;
  Pids pids;
  qdtest::ScenarioResult run = HoldAndSignal(root, SIGINT, false, pids);
  ASSERT_GT(pids.program, 0) << run.err;
  EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
  EXPECT_NE(run.err.find("qd_test_program: interrupted; the board is off."), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Ctrl-C"), std::string::npos) << run.err;
}

// The hidden temporaries of a folder, by name.
std::vector<std::string> Temporaries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".qd-") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A program killed in the middle of a rewrite leaves its temporary; the next
// program's start removes it, and those of dead processes in the other folders
// the programs write, but not one of a process still at work.
TEST(LauncherScenario, AStartRemovesTheTemporariesOfKilledProgramsOnly) {
  qdtest::TempDriveRoot root;
  root.WriteLines("C:\\PIC\\NOTE.TXT", {"whole"});
  root.WriteLines("C:\\PIC\\QDFACTS.TXT", {"C:\\PIC\\/QDTEST1/.ASM/C:\\ASMCNV\\/QDTEST1/.HEX/"});
  root.Write("C:\\ASMCNV\\OLD.HEX", "");
  const std::filesystem::path pic = root.Path() / "C" / "PIC";
  const std::filesystem::path asmcnv = root.Path() / "C" / "ASMCNV";
  const std::filesystem::path board = root.Path() / "board";

  Pids pids;
  qdtest::ScenarioResult killed = HoldAndSignal(root, SIGKILL, false, pids, "K");
  ASSERT_GT(pids.program, 0) << killed.err;
  EXPECT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  const std::string dead = std::to_string(pids.program);
  ASSERT_EQ(Temporaries(pic), (std::vector<std::string>{".NOTE.TXT.qd-" + dead + "-1"}));

  // Left by the same dead process elsewhere, and one of a live process (this test's).
  const std::string live = ".QDFILE.TXT.qd-" + std::to_string(::getpid()) + "-1";
  root.Write("C:\\PIC\\" + live, "busy");
  root.Write("C:\\ASMCNV\\.OLD.HEX.qd-" + dead + "-2", "half");
  std::ofstream(board / (".16F84.hex.qd-" + dead + "-3")) << "half";

  qdtest::ScenarioOptions options;
  options.root = root.Root();
  options.keys = "Q";
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  qdtest::ScenarioResult next = qdtest::RunScenario(options);
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(Temporaries(pic), (std::vector<std::string>{live}));
  EXPECT_EQ(Temporaries(asmcnv), std::vector<std::string>{});
  EXPECT_EQ(Temporaries(board), std::vector<std::string>{});
  EXPECT_EQ(root.Read("C:\\PIC\\NOTE.TXT"), "whole\r\n");
}

}  // namespace
