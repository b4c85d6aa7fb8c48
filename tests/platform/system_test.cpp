/*
 * Runs the printer, command and editor code against real processes and files: tools such as dd, cp
 * and false play the printer or the editor, and the result is read back from a temporary
 * directory. Printer faults go through a RuntimeErrors object; the handler in ErrorLog notes the
 * number and resumes, so a test can carry on after a fault and count it. The editor tests change
 * variables of the test process itself, which their fixture saves and restores.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "common/dos/errors.h"
#include "common/platform/system.h"
#include "tests/support/temp_drive_root.h"

namespace {

// A file that cannot be opened gives an empty string, just as an empty file does, so a test that
// cares about the difference has to ask exists().
std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Raises of the printer, seen by a handler that resumes.
struct ErrorLog {
  // The handler holds this object's address, so an ErrorLog must not be copied or moved. Declared
  // before the Printer, it is also destroyed after it.
  ErrorLog() {
    errors.SetHandler([this](int number) {
      raised.push_back(number);
      return qd::ErrorAction::kResume;
    });
  }
  qd::RuntimeErrors errors;
  std::vector<int> raised;
};

TEST(Printer, FileSettingAppendsEachLine) {
  qdtest::TempDriveRoot dir;
  std::filesystem::path out = dir.Path() / "printed.txt";
  std::ofstream(out) << "EARLIER\n";
  ErrorLog log;
  qd::Printer printer("file:" + out.string(), log.errors);
  printer.PrintLine("ERROR LINE 12");
  printer.PrintLine("");
  EXPECT_EQ(ReadHostFile(out), "EARLIER\nERROR LINE 12\n\n");
  EXPECT_TRUE(log.raised.empty());
}

TEST(Printer, CommandGetsTheLineOnItsStandardInput) {
  qdtest::TempDriveRoot dir;
  std::filesystem::path out = dir.Path() / "lp.txt";
  ErrorLog log;
  // With notrunc and oflag=append, dd adds to the file instead of replacing it, so a job sent
  // twice would show as repeated lines.
  qd::Printer printer("dd status=none conv=notrunc oflag=append of=" + out.string(), log.errors);
  printer.PrintLine("FIRST");
  printer.PrintLine("SECOND");
  EXPECT_FALSE(std::filesystem::exists(out));  // one printout is one job
  printer.EndJob();
  EXPECT_EQ(ReadHostFile(out), "FIRST\nSECOND\n");
  printer.EndJob();  // nothing more to send
  EXPECT_EQ(ReadHostFile(out), "FIRST\nSECOND\n");
  EXPECT_TRUE(log.raised.empty());
}

TEST(Printer, APrinterThatCannotTakeTheLineIsADeviceFault) {
  // A command that runs and fails, one that cannot start, and a file in a missing folder.
  // PrintLine and EndJob together must raise exactly one fault, whichever of them meets it.
  for (std::string setting : {"false", "/nonexistent/lp", "file:/nonexistent-dir/out.txt"}) {
    ErrorLog log;
    qd::Printer printer(setting, log.errors);
    printer.PrintLine("LINE");
    printer.EndJob();
    EXPECT_EQ(log.raised, (std::vector<int>{qd::kDeviceFault})) << setting;
  }
  // Without a handler that resumes, the statement is left.
  qd::RuntimeErrors unhandled;
  qd::Printer printer("false", unhandled);
  // Outside the EXPECT_THROW because a command is run only at EndJob; a throw from here would fail
  // the test.
  printer.PrintLine("LINE");
  EXPECT_THROW(printer.EndJob(), qd::RuntimeError);
}

TEST(Printer, AJobThatFailedIsSentWholeWhenRetried) {
  qdtest::TempDriveRoot dir;
  const std::filesystem::path folder = dir.Path() / "spool";
  ErrorLog log;
  // dd does not create folders, so it fails until spool exists. The lines of the failed job have
  // to be kept for the second EndJob to send both.
  qd::Printer printer("dd status=none of=" + (folder / "job.txt").string(), log.errors);
  printer.PrintLine("ONE");
  printer.PrintLine("TWO");
  printer.EndJob();  // the folder is not there yet: the printer is not ready
  EXPECT_EQ(log.raised, (std::vector<int>{qd::kDeviceFault}));
  std::filesystem::create_directory(folder);
  printer.EndJob();
  EXPECT_EQ(ReadHostFile(folder / "job.txt"), "ONE\nTWO\n");
  EXPECT_EQ(log.raised.size(), 1u);
}

TEST(RunCommand, StatusInputAndCommandsThatCannotStart) {
  EXPECT_EQ(qd::RunCommand({"sh", "-c", "exit 3"}), 3);
  // $$ is the shell's own pid, so it kills itself; death by a signal is reported as 128 plus the
  // signal number, 143 for SIGTERM.
  EXPECT_EQ(qd::RunCommand({"sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
  EXPECT_EQ(qd::RunCommand({"/nonexistent/command"}), -1);
  EXPECT_EQ(qd::RunCommand({}), -1);
  std::string input = "ABC\n";
  EXPECT_EQ(qd::RunCommand({"grep", "-q", "ABC"}, &input), 0);
  // A command that leaves its input unread does not take the program down
  // with SIGPIPE; the input not taken is a failure.
  std::string lots(1 << 20, 'x');
  // 1 MiB is more than a Linux pipe holds by default, so the write cannot complete unless the
  // command reads.
  EXPECT_EQ(qd::RunCommand({"true"}, &lots), -1);
}

TEST(SplitWords, BlanksSeparateNothingElseIsSpecial) {
  EXPECT_EQ(qd::SplitWords("  code  --wait\t'a b' "),
            (std::vector<std::string>{"code", "--wait", "'a", "b'"}));
  EXPECT_TRUE(qd::SplitWords("   ").empty());
}

class EditorVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    // PATH is saved too: one test points it at a bare folder, where later tests would not find dd
    // or grep.
    for (const char* name : {"VISUAL", "EDITOR", "PATH"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  qdtest::TempDriveRoot dir_;
};

TEST_F(EditorVariables, VisualThenEditorSplitIntoAnArgumentVector) {
  std::filesystem::path file = dir_.Path() / "NOTE.TXT";
  std::filesystem::path source = dir_.Path() / "source.txt";
  std::ofstream(source) << "from visual";
  ::setenv("VISUAL", ("cp " + source.string()).c_str(), 1);
  ::setenv("EDITOR", "false", 1);
  // The file name is added after the words of VISUAL, so the command is "cp source.txt NOTE.TXT".
  // A result of 0 also shows that EDITOR was passed over, as false would give 1.
  EXPECT_EQ(qd::RunEditor(file.string()), 0);
  EXPECT_EQ(ReadHostFile(file), "from visual");

  ::unsetenv("VISUAL");
  EXPECT_EQ(qd::RunEditor(file.string()), 1);  // EDITOR=false ran and failed
}

TEST_F(EditorVariables, FirstDefaultEditorOnThePathOrNone) {
  ::unsetenv("VISUAL");
  ::unsetenv("EDITOR");
  std::filesystem::path bin = dir_.Path() / "bin";
  std::filesystem::create_directories(bin);
  ::setenv("PATH", bin.string().c_str(), 1);
  EXPECT_EQ(qd::RunEditor("/tmp/x"), -1);  // no editor anywhere

  std::filesystem::path vi = bin / "vi";
  // The script writes down its name and first argument. It works with the bare PATH because
  // /bin/sh is named in full and echo is built into the shell.
  std::ofstream(vi) << "#!/bin/sh\necho vi \"$1\" > " << (dir_.Path() / "ran").string() << "\n";
  std::filesystem::permissions(vi, std::filesystem::perms::owner_all);
  std::filesystem::path nano = bin / "nano";
  std::ofstream(nano) << "#!/bin/sh\necho nano \"$1\" > " << (dir_.Path() / "ran").string() << "\n";
  std::filesystem::permissions(nano, std::filesystem::perms::owner_all);
  // The blank checks that the file name is passed as one argument; split, $1 would be only
  // /tmp/file.
  EXPECT_EQ(qd::RunEditor("/tmp/file one"), 0);
  EXPECT_EQ(ReadHostFile(dir_.Path() / "ran"), "nano /tmp/file one\n");  // nano before vi
}

// A hand-over is prepared only for a sibling that is there to take it.
TEST(Programs, InstalledLooksBesideTheRunningProgram) {
  const qd::Programs real;
  EXPECT_TRUE(real.Installed("PLATFORM_TESTS"));  // this very program, by its DOS-style name
  EXPECT_FALSE(real.Installed("QDNOSUCH"));
  EXPECT_TRUE(qd::Programs(true).Installed("QDNOSUCH"));  // captured starts always go
}

}  // namespace
