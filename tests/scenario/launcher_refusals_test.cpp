// What the launcher refuses before any program starts, and what it says.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "common/port/ioport.h"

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

// Keys that cannot be kept for the run (a full disk) are said as such, not as
// keys that standard input never gave.
TEST(LauncherRefusals, KeysThatCannotBeKeptAreSaidSo) {
  qdtest::ScenarioOptions options;
  options.keys = "xyzQ";
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  options.file_size_limit = 1;
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("qd: the keys on standard input cannot be kept in the drive root "), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("gave none"), std::string::npos) << run.err;
}

// A board that cannot be reached stops the run in the shell, before any
// program shows a screen, naming the device of the register in use and the
// remedies.
TEST(LauncherRefusals, UnreachableBoard) {
  qdtest::TempDriveRoot scratch;
  const std::string plain_file = scratch.Root() + "/not-a-port";
  { std::ofstream(plain_file) << "x"; }
  const std::string missing = scratch.Root() + "/no-such-parport";
  const struct {
    std::string devices;
    std::string says;
  } cases[] = {
      {missing, "cannot open " + missing + " (port register 1, 378h)"},
      {plain_file, "cannot claim " + plain_file + " (port register 1, 378h):\n  it is not a parallel port"},
  };
  for (const auto& c : cases) {
    qdtest::ScenarioResult run = RunLauncher({"--board", "ppdev", "--parport", c.devices}, {}, "Q");
    SCOPED_TRACE(c.devices);
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("qd: the board cannot be reached: " + c.says), std::string::npos) << run.err;
    for (const char* remedy : {"QD_PARPORT", "--board sim"}) {
      EXPECT_NE(run.err.find(remedy), std::string::npos) << remedy;
    }
    EXPECT_TRUE(run.snapshots.empty());  // no program started
    EXPECT_FALSE(run.temp_root->Exists("C:\\PIC\\QD2.BAT"));
  }

  // After setup the register it chose is the one checked.
  qdtest::ScenarioOptions options;
  options.args = {"--board", "ppdev", "--parport", plain_file + "," + missing};
  options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
  options.root = scratch.Root();
  scratch.WriteLines("C:\\PIC\\QDFACTS.TXT", {"", "", "", "", "", "", "", "", "", "", " 2", " 0", " 1"});
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("cannot open " + missing + " (port register 2, 278h)"), std::string::npos)
      << run.err;
  for (const char* remedy : {"modprobe", "adduser $USER lp"}) {
    EXPECT_NE(run.err.find(remedy), std::string::npos) << remedy;
  }
}

// Direct port I/O refused (as here, unless the tests run as root with
// CAP_SYS_RAWIO on x86): the message says what failed, and never tells root
// to become root.
TEST(LauncherRefusals, DirectPortIoRefused) {
  if (qd::IoPortProblem(1).empty()) GTEST_SKIP() << "direct port I/O is permitted here";
  qdtest::ScenarioResult run = RunLauncher({"--board", "ioport"}, {}, "Q");
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("direct port I/O (--board ioport) is not possible"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--board sim"), std::string::npos) << run.err;
  if (::geteuid() == 0) {
    EXPECT_EQ(run.err.find("sudo"), std::string::npos) << run.err;
  }
  EXPECT_TRUE(run.snapshots.empty());
}

// A drive root that cannot be made: one line that says so and what to do,
// from the launcher and from a program started on its own alike.
TEST(LauncherRefusals, ADriveRootThatCannotBeCreated) {
  qdtest::TempDriveRoot scratch;
  const std::string file = scratch.Root() + "/a-file";
  { std::ofstream(file) << "x"; }
  for (const char* program : {"qd", "qdmain02"}) {
    qdtest::ScenarioOptions options;
    options.program = program;
    options.keys = std::string(1, 'Q');
    options.root = scratch.Root();
    options.env["QD_ROOT"] = file + "/root";
    options.env["QD_FIRST_PROGRAM"] = "qd_test_program";
    qdtest::ScenarioResult run = qdtest::RunScenario(options);
    SCOPED_TRACE(program);
    EXPECT_NE(run.status, 0);
    std::string expected = "the drive root ";
    expected += file;
    expected += "/root cannot be created (Not a directory); choose another with --root or QD_ROOT\n";
    EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

// Without the launcher's check (a program started on its own): setup's port
// test reads the missing device as a port with nothing behind it, the menu
// program takes it for the device fault it is instead of reporting anything
// as sent, and the device is named once for the whole run.
TEST(LauncherRefusals, AnUnusableDeviceInsideTheProgramsIsADeviceFault) {
  qdtest::ScenarioOptions options;
  options.program = "qdmain02";
  options.keys = " {ENTER} Q";
  options.env["QD_BOARD"] = "ppdev";
  options.env["QD_PARPORT"] = "/nonexistent/parport0";
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_FALSE(run.snapshots.empty());
  EXPECT_EQ(run.Last().program, "QDMAIN02");
  EXPECT_NE(run.Last().Row(4).find("KORVEL NUMBER 25"), std::string::npos) << run.Last().Row(4);
  const std::string said = "cannot open the parallel port /nonexistent/parport0";
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(said), run.err.rfind(said)) << run.err;
}

}  // namespace
