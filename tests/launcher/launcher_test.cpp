/*
 * Drives the launcher's batch loop and its command-line parser without starting real programs or
 * editors. The Batch fixture hands qdlaunch::Run a Runner of lambdas: a program start writes a
 * scripted QD2.BAT into a temporary drive root, and editor calls, waits and signals are recorded
 * or supplied from fixture fields. Run reads that batch back and acts on its lines, so a test
 * checks the returned status, the recorded starts and edits, and the message text. The records
 * build up across runs within one test, so a test that runs the launcher again has to clear what
 * it counts. The CommandLine tests need no fixture and look only at the parsed result and the
 * usage text.
 */
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "common/console/console.h"
#include "launcher/launcher.h"
#include "tests/support/temp_drive_root.h"

namespace {

// A launcher run over stand-ins: each program start "runs" by writing the
// next QD2.BAT of the script and ending with the next status.
class Batch : public ::testing::Test {
 protected:
  struct Step {
    std::string batch;  // QD2.BAT as the program leaves it (bytes)
    int status = 0;
  };

  // Takes the steps by value so that the program lambda owns its copy. The step is picked by the
  // length of started_, which is not reset here: a second call in the same test must clear
  // started_ first, or it runs past its script.
  int RunWith(std::vector<Step> steps, const std::string& display = "terminal") {
    settings_.root = root_.Root();
    settings_.display = display;
    qdlaunch::Runner runner;
    runner.run_program = [this, steps](const std::string& program) {
      started_.push_back(program);
      // Writes no batch, and the nonzero status ends the run, so a launcher that keeps restarting
      // fails the test instead of looping forever.
      if (started_.size() > steps.size()) return 99;  // more starts than the test expects
      // The start was recorded just above, hence the minus one: the first start has size 1 and
      // takes steps[0].
      const Step& step = steps[started_.size() - 1];
      root_.Write("C:\\PIC\\QD2.BAT", step.batch);
      return step.status;
    };
    runner.run_editor = [this](const std::string& host_path) {
      edited_.push_back(host_path);
      // Sets the signal only once the editor is running, so the program start before it still sees
      // none.
      if (signal_during_editor_ != 0) signal_ = signal_during_editor_;
      return editor_status_;
    };
    runner.wait_for_user = [this] { waits_.push_back(started_.size()); };
    // Reads signal_ at the time of the call, which is how a change made by the editor lambda
    // reaches a launcher already running.
    runner.ending_signal = [this] { return signal_; };
    return qdlaunch::Run(settings_, "qdmain02", runner, messages_);
  }

  qdtest::TempDriveRoot root_;
  qd::Settings settings_;
  std::vector<std::string> started_;
  std::vector<std::string> edited_;
  // What the editor lambda returns; -1 stands for an editor that could not be started.
  int editor_status_ = 0;
  std::vector<std::size_t> waits_;  // the programs started so far, at each wait for the user
  int signal_during_editor_ = 0;  // the launcher is "sent" this while the editor runs
  // 0 means that no signal has arrived.
  int signal_ = 0;
  std::ostringstream messages_;
};

TEST_F(Batch, AnEmptyBatchEndsTheRun) {
  EXPECT_EQ(RunWith({{"", 0}}), 0);
  EXPECT_EQ(started_, (std::vector<std::string>{"qdmain02"}));
  EXPECT_EQ(messages_.str(), "");
}

TEST_F(Batch, EditThenStartAgain) {
  // Stored in upper case while the batch asks for note.txt, so the edited path shows whether the
  // launcher found this file or made up a new name.
  root_.Write("C:\\PIC\\NOTE.TXT", "x");
  EXPECT_EQ(RunWith({{"cd\\pic\r\nedit C:\\PIC\\note.txt\r\nqd.bat\r\n", 0}, {"", 0}}), 0);
  EXPECT_EQ(started_, (std::vector<std::string>{"qdmain02", "qdmain02"}));
  // The existing file, whatever the case of its name.
  EXPECT_EQ(edited_, (std::vector<std::string>{(root_.Path() / "C" / "PIC" / "NOTE.TXT").string()}));
}

// No such file exists beforehand, so the name keeps the lower case of the batch line. The batch
// has no qd.bat line, so the run ends with status 0 after one start.
TEST_F(Batch, EditOfANameWithoutADriveIsInTheCurrentDirectory) {
  EXPECT_EQ(RunWith({{"cd\\pic\r\nedit qdtest1.asm\r\n", 0}}), 0);
  EXPECT_EQ(edited_, (std::vector<std::string>{(root_.Path() / "C" / "PIC" / "qdtest1.asm").string()}));
}

TEST_F(Batch, DirectoryLinesInTheirUsualSpellings) {
  for (std::string line : {"cd\\pic", "CD\\PIC", "cd \\pic", "Cd \\Pic", "c:", "C:"}) {
    // Without this the second spelling would be start number two of a one-step script and return
    // 99.
    started_.clear();
    EXPECT_EQ(RunWith({{line + "\r\n", 0}}), 0) << line;
  }
  // The messages are not cleared in the loop, so this one check covers all six spellings.
  EXPECT_EQ(messages_.str(), "");
}

// The edit line is written out as a message and the batch carries on: qd.bat after it still causes
// the second start.
TEST_F(Batch, HeadlessEditIsReportedNotRun) {
  EXPECT_EQ(RunWith({{"cd\\pic\r\nedit C:\\PIC\\NOTE.TXT\r\nqd.bat\r\n", 0}, {"", 0}}, "headless"), 0);
  EXPECT_TRUE(edited_.empty());
  EXPECT_EQ(messages_.str(), "edit C:\\PIC\\NOTE.TXT\n");
  EXPECT_EQ(started_.size(), 2u);
}

TEST_F(Batch, LinesThatCannotBeRunEndWithStatusOne) {
  struct Case {
    std::string batch;
    std::string message;
  };
  const Case cases[] = {
      {"format c:\r\n", "qd: QD2.BAT: cannot run: format c:\n"},
      {"cd\\pic\r\nqdmain02\r\n", "qd: QD2.BAT: cannot run: qdmain02\n"},
      {"edit C:\\..\\..\\etc\\passwd\r\n", "qd: QD2.BAT: cannot run: edit C:\\..\\..\\etc\\passwd\n"},
      {"cd\\nowhere\r\n", "qd: QD2.BAT: cannot run: cd\\nowhere\n"},
      {"edit C:\\PIC\\OUT\\X.TXT\r\n", "qd: QD2.BAT: cannot run: edit C:\\PIC\\OUT\\X.TXT\n"},
      {"edit C:\\PIC\\*.ASM\r\n", "qd: QD2.BAT: cannot run: edit C:\\PIC\\*.ASM\n"},
  };
  // A link in the drive that leads out of it.
  qdtest::TempDriveRoot outside;
  // The path through OUT looks as if it stays under C:\PIC; only following the link shows that it
  // leaves the root.
  std::filesystem::create_directory_symlink(outside.Path(), root_.Path() / "C" / "PIC" / "OUT");
  for (const Case& c : cases) {
    started_.clear();
    messages_.str("");
    EXPECT_EQ(RunWith({{c.batch, 0}}), 1) << c.batch;
    EXPECT_EQ(messages_.str(), c.message);
    // The one start is the program that wrote the batch; the refused line starts nothing further.
    EXPECT_EQ(started_.size(), 1u);
  }
  EXPECT_TRUE(edited_.empty());  // nothing outside the drive root is handed to the editor
}

TEST_F(Batch, LinesAfterStartingAgainAreNotReached) {
  // The format line would give status 1 if it were reached, as the refusal cases show, so the 0
  // proves that qd.bat leaves the rest of the batch behind.
  EXPECT_EQ(RunWith({{"qd.bat\r\nformat c:\r\n", 0}, {"", 0}}), 0);
  EXPECT_EQ(started_.size(), 2u);
}

// Sets up its own Runner because the one in RunWith always writes a QD2.BAT for a scripted step.
TEST_F(Batch, AMissingBatchFileEndsWithStatusOne) {
  settings_.root = root_.Root();
  settings_.display = "terminal";
  qdlaunch::Runner runner;
  runner.run_program = [](const std::string&) { return 0; };
  runner.run_editor = [](const std::string&) { return 0; };
  EXPECT_EQ(qdlaunch::Run(settings_, "qdmain02", runner, messages_), 1);
  EXPECT_NE(messages_.str().find("QD2.BAT"), std::string::npos);
}

TEST_F(Batch, AProgramThatFailsEndsTheRunWithItsStatus) {
  // The batch asks for a restart, yet only one start follows: a nonzero status ends the run before
  // qd.bat is acted on.
  EXPECT_EQ(RunWith({{"qd.bat\r\n", qd::kKeysRanOutStatus}}), qd::kKeysRanOutStatus);
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(messages_.str(), "");  // keys running out is how scripted runs end
  messages_.str("");
  started_.clear();
  EXPECT_EQ(RunWith({{"qd.bat\r\n", 3}}), 3);
  EXPECT_EQ(messages_.str(), "qd: the workbench (started as qdmain02) ended with status 3\n");
}

TEST_F(Batch, AnEditorThatCannotStartIsReportedAndTheBatchGoesOn) {
  editor_status_ = -1;
  EXPECT_EQ(RunWith({{"edit NOTE.TXT\r\nqd.bat\r\n", 0}, {"", 0}}), 0);
  EXPECT_EQ(started_.size(), 2u);
  EXPECT_NE(messages_.str().find("EDITOR"), std::string::npos);
  // The message is left to be read before the workbench takes the screen again.
  EXPECT_EQ(waits_, (std::vector<std::size_t>{1}));
}

// Told to end while the editor ran (which took the signal and exited
// normally), the launcher starts nothing more.
TEST_F(Batch, AnEndingSignalStopsTheBatch) {
  signal_during_editor_ = 15;
  // The status is 128 plus the signal number, here 143, although the editor itself returned 0.
  EXPECT_EQ(RunWith({{"edit NOTE.TXT\r\nqd.bat\r\n", 0}, {"", 0}}), 128 + 15);
  EXPECT_EQ(started_.size(), 1u);
  EXPECT_EQ(messages_.str(), "qd: ended by signal 15\n");
  // A program that still ended well after the signal ends the run just the same.
  started_.clear();
  messages_.str("");
  signal_during_editor_ = 0;
  // Set before the run begins: the first program still runs, and the signal is noticed before
  // qd.bat can start another. The result is 129.
  signal_ = 1;
  EXPECT_EQ(RunWith({{"qd.bat\r\n", 0}, {"", 0}}), 128 + 1);
  EXPECT_EQ(started_.size(), 1u);
}

TEST(CommandLine, OptionsSetTheirSettings) {
  // Mixes both spellings, "--board=ppdev" and "--display headless", in one command line.
  const char* argv[] = {"qd", "--root", "/r", "--board=ppdev", "--display", "headless",
                        "--clock", "virtual", "--chip", "16F877", "--fault", "noack",
                        "--parport", "/dev/a", "--screen-log", "/l", "--screen-png", "/p",
                        "--port-trace", "/t", "--printer", "file:/o", "--screen-log-progress", "1",
                        "--osc", "32768", "--port-trace-times", "1"};
  qdlaunch::CommandLine line =
      qdlaunch::ParseCommandLine(static_cast<int>(std::size(argv)), argv, qd::Settings{});
  EXPECT_EQ(line.error, "");
  EXPECT_FALSE(line.help);
  std::map<std::string, std::string> expected = {
      {"QD_ROOT", "/r"},        {"QD_DISPLAY", "headless"}, {"QD_SCREEN_LOG", "/l"},
      {"QD_SCREEN_PNG", "/p"},  {"QD_CLOCK", "virtual"},    {"QD_BOARD", "ppdev"},
      {"QD_PARPORT", "/dev/a"}, {"QD_SIM_CHIP", "16F877"},  {"QD_SIM_FAULT", "noack"},
      {"QD_PORT_TRACE", "/t"},  {"QD_PRINTER", "file:/o"},  {"QD_SCREEN_LOG_PROGRESS", "1"},
      {"QD_OSC", "32768"},      {"QD_PORT_TRACE_TIMES", "1"},
  };
  // Compares the whole map, so a setting that was never asked for fails the test as well as a
  // missing one.
  EXPECT_EQ(line.settings.AsEnvironment(), expected);
}

TEST(CommandLine, BadOptionsAreRefused) {
  qd::Settings base;
  base.root = "/r";
  base.board = "sim";
  struct Case {
    std::vector<const char*> argv;
    std::string error_part;
  };
  // In the third case the word after --root is itself an option: it is not swallowed as the value,
  // and --root is reported as lacking one.
  const Case cases[] = {
      {{"qd", "--colour"}, "unknown option --colour"},
      {{"qd", "--root"}, "--root needs a value"},
      {{"qd", "--root", "--display", "headless"}, "--root needs a value"},
      {{"qd", "--board", "parallel"}, "--board must be sim, ppdev or ioport"},
      {{"qd", "--display", "x11"}, "--display must be terminal or headless"},
      {{"qd", "extra"}, "unknown command extra"},
  };
  for (const Case& c : cases) {
    qdlaunch::CommandLine line =
        qdlaunch::ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), base);
    EXPECT_NE(line.error.find(c.error_part), std::string::npos) << line.error;
  }
  const char* help[] = {"qd", "--help"};
  EXPECT_TRUE(qdlaunch::ParseCommandLine(2, help, base).help);
}

TEST(CommandLine, TheFirstWordThatIsNoOptionIsTheCommand) {
  qd::Settings base;
  base.root = "/r";
  base.board = "sim";
  // "seed" is the value of --pace and so is not taken for the command; "program" is the first free
  // word. Options are still recognised after it, and --root replaces the /r of the base settings.
  const char* argv[] = {"qd", "--root", "/x", "--pace", "seed", "program", "f.hex", "--chip", "16F877",
                        "--quiet", "--wait=5"};
  const qdlaunch::CommandLine line =
      qdlaunch::ParseCommandLine(static_cast<int>(std::size(argv)), argv, base);
  EXPECT_EQ(line.error, "");
  EXPECT_EQ(line.command, "program");
  EXPECT_EQ(line.arguments, std::vector<std::string>{"f.hex"});
  // Kept in the order given; an option without a value, such as --quiet, carries an empty string.
  const std::vector<std::pair<std::string, std::string>> options = {
      {"--pace", "seed"}, {"--quiet", ""}, {"--wait", "5"}};
  EXPECT_EQ(line.command_options, options);
  EXPECT_EQ(line.settings.root, "/x");
  EXPECT_EQ(line.settings.sim_chip, "16F877");
  EXPECT_TRUE(line.chip_given);

  struct Case {
    std::vector<const char*> argv;
    std::string error_part;
  };
  const Case cases[] = {
      {{"qd", "--quiet"}, "--quiet belongs to qd program, qd verify, qd read, qd erase, qd identify and qd run"},
      {{"qd", "--pace", "chip"}, "--pace belongs to qd program and qd erase"},
      {{"qd", "--chip", "none"}, "(an empty simulated socket is --socket none)"},
      {{"qd", "--socket", "16F999"}, "--socket (QD_SIM_CHIP) must be 16C84, 16F84, 16F873, 16F874, 16F876, 16F877, 16F84A, 16F873A, 16F874A, 16F876A, 16F877A or none"},
      {{"qd", "--clock", "warp"}, "--clock must be real, virtual or"},
      {{"qd", "--osc", "0"}, "--osc (QD_OSC) needs a frequency"},
      {{"qd", "erase", "--quiet=yes"}, "--quiet takes no value"},
      {{"qd", "program", "f.hex", "--pace"}, "--pace needs a value (seed|chip)"},
  };
  // Looks for a part of the error only, so the wording around it may change freely.
  for (const Case& c : cases) {
    EXPECT_NE(qdlaunch::ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), base).error.find(c.error_part),
              std::string::npos)
        << c.error_part;
  }
  // Without a command the workbench starts as ever, and --chip is the simulated chip's.
  const char* plain[] = {"qd", "--chip", "16F84"};
  const qdlaunch::CommandLine workbench = qdlaunch::ParseCommandLine(3, plain, base);
  EXPECT_EQ(workbench.command, "");
  EXPECT_EQ(workbench.error, "");
}

TEST(CommandLine, UsageListsEveryOptionWithItsSetting) {
  std::string usage = qdlaunch::Usage();
  for (const char* word : {"--root", "QD_ROOT", "--board", "QD_BOARD", "--display", "QD_DISPLAY",
                           "--clock", "QD_CLOCK", "--chip", "QD_SIM_CHIP", "--fault", "QD_SIM_FAULT",
                           "--parport", "QD_PARPORT", "--screen-log", "QD_SCREEN_LOG",
                           "--screen-png", "QD_SCREEN_PNG", "--port-trace", "QD_PORT_TRACE",
                           "--port-trace-times", "QD_PORT_TRACE_TIMES",
                           "--printer", "QD_PRINTER", "--help", "QD_FIRST_PROGRAM"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  // Holds each usage line to 80 characters, so that it fits a terminal of that width without
  // wrapping.
  std::istringstream lines(usage);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
