// The setup program's whole pass, its speed measurement and its error screen.
#include "setup/qdset06.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "tests/support/golden.h"
#include "tests/support/temp_drive_root.h"

namespace {

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

// Every file under the drive root's C drive, by its path there.
std::map<std::string, std::string> DriveFiles(const qdtest::TempDriveRoot& root) {
  std::map<std::string, std::string> files;
  const std::filesystem::path drive = root.Path() / "C";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), drive).string();
    files[name] = root.Read("C:\\" + name);
  }
  return files;
}

class SetupTest : public ::testing::Test {
 protected:
  // Runs setup with the keys; the ACK answers go to a recording port.
  qd::ProgramExit RunSetup(const std::string& keys, const std::vector<std::uint8_t>& reads = {},
                           const std::string& clock_start = "", long clock_step_us = 1) {
    auto port = std::make_unique<qd::RecordingPort>();
    port->reads = reads;
    recording_ = port.get();
    services_ = qd::MakeTestServices("QDSET06", root_.Root(), keys, std::move(port));
    services_->clock = qd::MakeVirtualClock(clock_start, clock_step_us);
    try {
      qdsetup::Run(*services_);
    } catch (const qd::ProgramExit& exit) {
      return exit;
    }
    ADD_FAILURE() << "setup returned";
    return {};
  }
  std::string Row(int row) { return services_->screen.RowText(row); }
  std::string Text(int row, int column, std::size_t length) {
    return Row(row).substr(static_cast<std::size_t>(column - 1), length);
  }
  int Colour(int row, int column) { return services_->screen.CellAt(row, column).colour; }
  void ExpectText(int row, int column, const std::string& text) {
    EXPECT_EQ(Text(row, column, text.size()), text) << "row " << row << ", column " << column;
  }
  std::vector<std::string> Lines(const std::string& dos_path) {
    return SplitLines(root_.Read(dos_path));
  }
  bool ErrorScreenShown() { return Row(4).find("A MAIN PROGRAM ERROR") != std::string::npos; }

  qdtest::TempDriveRoot root_;
  std::unique_ptr<qd::Services> services_;
  qd::RecordingPort* recording_ = nullptr;
};

// Welcome page key, the port test ended at once, the summary's key.
constexpr char kStraightThrough[] = "x\nx";

TEST_F(SetupTest, FirstRunWritesEveryFileAndStartsTheMainProgram) {
  const qd::ProgramExit exit = RunSetup(kStraightThrough);
  EXPECT_EQ(exit.started, "QDMAIN02");
  for (const char* file :
       {"QDTABLE.TXT",  "QDERRORS.TXT", "QDSETLOG.TXT", "QD.BAT",      "QD2.BAT",
        "QDSETUP.TXT",  "QDDEFALT.TXT", "QDREG.TXT",    "QDFILE.TXT",  "QDTEST1.TXT",
        "QDTEST1.ASM",  "QDTEST2.TXT",  "QDTEST2.ASM",  "QDTEST3.TXT", "QDTEST3.ASM",
        "QDMESSG1.MSG", "QDMESSG2.MSG", "QDMESSG3.MSG", "QDTEST4.TXT", "QDTEST4.ASM",
        "QDNOTES.TXT",  "QDFACTS.TXT",  "QDAUTHOR.TXT"}) {
    EXPECT_TRUE(root_.Exists(std::string("C:\\PIC\\") + file)) << file;
  }
  EXPECT_EQ(root_.Read(qdsetup::kNilTestFile), "NOP\r\n");
  EXPECT_EQ(root_.Read(qd::kTableFile).size(), 335u);
  EXPECT_EQ(
      Lines(qd::kSetupLogFile),
      std::vector<std::string>{"PIC QUARDEN MK2 VERSION V2.4 SETUP DATE 01-01-2000 12:00:00"});
  const std::vector<std::string> facts = Lines(qd::kFactsFile);
  ASSERT_EQ(facts.size(), 13u);
  EXPECT_EQ(facts[10], " 1");
  EXPECT_EQ(facts[11], " 0");
  EXPECT_EQ(facts[12], " 1");
  EXPECT_EQ(root_.Read(qd::kAuthorFile), root_.Read(qd::kFactsFile));
  // A 1 µs clock makes about a million reads a second.
  const std::string speed = Lines(qd::kSetupFile).at(0);
  EXPECT_EQ(speed[0], ' ');
  EXPECT_NEAR(qd::ParseNumber(speed), 10000, 1);
  // The board is left switched off.
  EXPECT_EQ(recording_->accesses.back(), (qd::RecordingPort::Access{true, 0x378, 0}));
}

TEST_F(SetupTest, WelcomePageWaitsForAKey) {
  const qd::ProgramExit exit = RunSetup("");  // the keys run out on the first page
  EXPECT_EQ(exit.status, qd::kKeysRanOutStatus);
  EXPECT_EQ(services_->screen.Rows(), 25);
  ExpectText(2, 18, "ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN V2.4");
  EXPECT_EQ(Colour(2, 18), 11);
  ExpectText(4, 29, "QUARDEN MK2 - for short!");
  EXPECT_EQ(Colour(4, 29), 10);
  ExpectText(5, 32, "*** GREETINGS! ***");
  EXPECT_EQ(Colour(5, 32), 14);
  ExpectText(7, 3, "From the next page we offer you the opportunity to check that your computer");
  ExpectText(15, 3, "examination. But fear not, even if your computer cannot READ data back, but");
  ExpectText(21, 3, "though, you fully read the text published in ZUM/WEX May/June '99.");
  EXPECT_EQ(Colour(15, 3), 11);
  ExpectText(23, 3, "Now press any key to start setting up. ");
  EXPECT_EQ(Colour(23, 3), 14);
  EXPECT_NE(Text(23, 42, 1), " ");
  EXPECT_EQ(Colour(23, 42), 10);
  // The double boxes round the title and the greeting: white outlines, grey band.
  const qd::Screen& screen = services_->screen;
  EXPECT_EQ(screen.Pixel(126, 20), 15);
  EXPECT_EQ(screen.Pixel(130, 20), 15);
  EXPECT_EQ(screen.Pixel(128, 20), 7);
  EXPECT_EQ(screen.Pixel(300, 38), 7);
  EXPECT_EQ(screen.Pixel(436, 60), 15);
  // The character table was captured first.
  EXPECT_EQ(root_.Read(qd::kTableFile).size(), 335u);
  EXPECT_TRUE(root_.Exists(qd::kErrorsFile));
}

TEST_F(SetupTest, SummaryShowsTimePortAndReadBack) {
  RunSetup(kStraightThrough);
  EXPECT_EQ(services_->screen.Rows(), 25);
  ExpectText(3, 15, "SETUP ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN V2.4");
  ExpectText(7, 22, "THE AUTHOR'S TAKES 1.984375 SECONDS");
  const std::string finished = Row(8).substr(21);
  EXPECT_EQ(finished.rfind("YOURS HAS FINISHED IN ", 0), 0u) << finished;
  EXPECT_NE(finished.find(" SECONDS!"), std::string::npos) << finished;
  EXPECT_EQ(Colour(8, 22), 15);
  ExpectText(10, 22, "SELECTED PORT REGISTER = 378");
  ExpectText(12, 22, "VERIFYING IS UNAVAILABLE ON THIS PORT");
  EXPECT_EQ(Colour(12, 22), 14);
  ExpectText(14, 22, "PRESS ANY KEY TO RUN MAIN PROGRAM");
  EXPECT_EQ(Colour(14, 22), 10);
  ExpectText(17, 6, "there press <ENTER> to select default of C:\\PIC\\QDTEST1.ASM to make");
  EXPECT_EQ(Colour(17, 6), 15);
  EXPECT_EQ(Colour(17, 18), 14);  // <ENTER>
  EXPECT_EQ(Colour(17, 47), 14);  // the file name
  EXPECT_EQ(Colour(17, 66), 15);
  ExpectText(18, 6, "C:\\PIC\\QDTEST1.OBJ which can then be sent to PIC via Main Menu option 2");
  EXPECT_EQ(Colour(18, 76), 14);  // the option's key
  ExpectText(20, 4, "For more information read original text published in ZUM/WEX May/June '99");
  EXPECT_EQ(Colour(20, 57), 14);
  // The frame is still round the page.
  EXPECT_EQ(services_->screen.Pixel(3, 3), 7);
  EXPECT_EQ(services_->screen.Pixel(636, 346), 7);
}

TEST_F(SetupTest, ElapsedTimeAcrossMidnightStaysPositive) {
  // The clock passes midnight during the speed measurement.
  RunSetup(kStraightThrough, {}, "2000-01-01T23:59:59", 1);
  const std::string finished = Row(8).substr(21);
  ASSERT_EQ(finished.rfind("YOURS HAS FINISHED IN ", 0), 0u) << finished;
  const double elapsed = qd::ParseNumber(finished.substr(21));
  EXPECT_GT(elapsed, 0) << finished;
  EXPECT_LT(elapsed, 5) << finished;
}

TEST_F(SetupTest, RunTwiceChangesOnlyLogSpeedTableAndPortResults) {
  RunSetup(kStraightThrough);
  const auto first = DriveFiles(root_);
  // The main program has moved on meanwhile, and C:\asmcnv is there now.
  root_.Write(qd::kHandOffFile, "C:\\PIC\\OTHER.ASM\r\nQDMAIN02\r\n2\r\n");
  root_.Write(qdsetup::kNilTestFile, "changed\r\n");
  // Third register with read-back: P twice, 5, then five changes on key 1.
  const qd::ProgramExit exit =
      RunSetup("xPP511111\nx", {0, 0, 0, 0x40, 0, 0x40, 0, 0x40}, "2001-02-03T04:05:06", 3);
  EXPECT_EQ(exit.started, "QDMAIN02");
  EXPECT_FALSE(ErrorScreenShown());
  const auto second = DriveFiles(root_);
  ASSERT_EQ(first.size(), second.size());
  for (const auto& [name, bytes] : first) {
    ASSERT_EQ(second.count(name), 1u) << name;
    std::vector<std::string> a = SplitLines(bytes), b = SplitLines(second.at(name));
    if (name == "PIC/QDSETLOG.TXT" || name == "PIC/QDTABLE.TXT") continue;
    if (name == "PIC/QDSETUP.TXT") {
      a.erase(a.begin());
      b.erase(b.begin());
    }
    if (name == "PIC/QDFACTS.TXT" || name == "PIC/QDAUTHOR.TXT") {
      ASSERT_EQ(b.size(), 13u);
      EXPECT_EQ(std::vector<std::string>(b.begin() + 10, b.end()),
                (std::vector<std::string>{" 3", " 1", " 1"}));
      a.erase(a.begin() + 10, a.begin() + 12);
      b.erase(b.begin() + 10, b.begin() + 12);
    }
    EXPECT_EQ(a, b) << name;
  }
  EXPECT_EQ(
      Lines(qd::kSetupLogFile),
      std::vector<std::string>{"PIC QUARDEN MK2 VERSION V2.4 SETUP DATE 02-03-2001 04:05:06"});
  ExpectText(10, 22, "SELECTED PORT REGISTER = 3BC");
  ExpectText(12, 22, "VERIFYING IS ACTIVE ON THIS PORT");
  EXPECT_EQ(recording_->accesses.back(), (qd::RecordingPort::Access{true, 0x3BC, 0}));
}

// Setup again over samples the user has changed: each is kept first, the
// summary says how many, and a sample as setup wrote it keeps no copy.
TEST_F(SetupTest, ChangedSamplesAreKeptAndCounted) {
  RunSetup(kStraightThrough);
  root_.Write("C:\\PIC\\QDTEST1.ASM", "; my program\r\n");
  root_.Write("C:\\PIC\\QDMESSG2.MSG", "'mine'\r\n");
  RunSetup(kStraightThrough);
  EXPECT_EQ(root_.Read("C:\\PIC\\QDTEST1.~AS"), "; my program\r\n");
  EXPECT_EQ(root_.Read("C:\\PIC\\QDMESSG2.~MS"), "'mine'\r\n");
  EXPECT_EQ(root_.Read("C:\\PIC\\QDTEST1.ASM"), root_.Read("C:\\PIC\\QDTEST1.TXT"));
  for (const char* name : {"QDTEST1.~TX", "QDTEST2.~AS", "QDMESSG1.~MS"}) {
    EXPECT_FALSE(root_.Exists(std::string("C:\\PIC\\") + name)) << name;
  }
  ExpectText(22, 6, "KEPT 2 OLD SAMPLES IN C:\\PIC AS NAME.~EX");
  EXPECT_EQ(Colour(22, 6), 10);

  RunSetup(kStraightThrough);  // nothing changed since: nothing kept, nothing said
  ExpectText(22, 6, std::string(40, ' '));
  EXPECT_EQ(root_.Read("C:\\PIC\\QDTEST1.~AS"), "; my program\r\n");
}

TEST_F(SetupTest, SpeedFromPassesInOneWholeSecond) {
  struct Case {
    long step_us;
    double expected;
  };
  // About 99 passes, 987 passes, a million.
  for (const Case& c : {Case{10101, 0}, Case{1013, 9}, Case{1, 10000}}) {
    auto clock = qd::MakeVirtualClock("", c.step_us);
    EXPECT_EQ(qdsetup::MeasureTimingCount(*clock), c.expected) << c.step_us;
  }
  // Starting just before a whole second changes nothing: a whole second is counted.
  auto clock = qd::MakeVirtualClock("2000-01-01T23:59:58", 1013);
  EXPECT_EQ(qdsetup::MeasureTimingCount(*clock), 9);
}

TEST_F(SetupTest, SlowMachineWritesSpeedZero) {
  RunSetup(kStraightThrough, {}, "", 10101);
  EXPECT_EQ(Lines(qd::kSetupFile).at(0), " 0");
}

// A work file that cannot be written is no longer passed over as the
// existing C:\asmcnv is: the error screen names it, and Q leaves an empty
// QD2.BAT, so the launcher does not carry on with an earlier run's batch.
TEST_F(SetupTest, AWriteFailureShowsTheErrorScreenNamingTheFile) {
  for (const char* name : {"C:\\PIC\\QDSETUP.TXT", "C:\\PIC\\QDFACTS.TXT"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directories(root_.HostPath(name));
    root_.Write("C:\\PIC\\QD2.BAT", "cd\\pic\r\nedit C:\\PIC\\QDTEST1.ASM\r\nqd.bat\r\n");
    const qd::ProgramExit exit = RunSetup("x\nQ");
    EXPECT_EQ(exit.started, "");
    ASSERT_TRUE(ErrorScreenShown());
    ExpectText(4, 64, " 75 ");
    ExpectText(5, 16, std::string("FILE ") + name);
    EXPECT_EQ(Colour(5, 16), 10);
    EXPECT_EQ(root_.Read("C:\\PIC\\QD2.BAT"), "");
    EXPECT_FALSE(root_.Exists("C:\\PIC\\QDSETLOG.TXT"));
    std::filesystem::remove(root_.HostPath(name));
  }
}

// Setup cut short at any point (here by a disk that fills up, at every work
// file in turn) leaves no setup log, so the next start runs setup again;
// a log is there only when every work file is.
TEST_F(SetupTest, ASetupCutShortLeavesNoLog) {
  RunSetup(kStraightThrough);
  const std::map<std::string, std::string> complete = DriveFiles(root_);
  long long total = 0;
  for (const auto& [name, bytes] : complete) total += static_cast<long long>(bytes.size());
  for (long long budget = 0; budget < total; budget += 400) {
    qdtest::TempDriveRoot root;
    auto services = qd::MakeTestServices("QDSET06", root.Root(), "Q\nQQ");
    services->files.SimulateDiskSpace(budget);
    try {
      qdsetup::Run(*services);
    } catch (const qd::ProgramExit&) {
    }
    if (!root.Exists("C:\\PIC\\QDSETLOG.TXT")) continue;
    const std::map<std::string, std::string> written = DriveFiles(root);
    for (const auto& [name, bytes] : complete) {
      if (name == "PIC/QDSETLOG.TXT" || name == "PIC/QDSETUP.TXT") continue;  // date, speed
      EXPECT_EQ(written.count(name) ? written.at(name) : "(missing)", bytes)
          << name << " with the disk full after " << budget << " bytes";
    }
  }
}

// Setup run again (Z) and killed at any rename before its last: the old log
// must not outlive it, so the next start runs setup again rather than going
// to the menu with half of the defaults reset.
TEST_F(SetupTest, ASetupRunAgainAndKilledLeavesNoLog) {
  RunSetup(kStraightThrough);
  const auto copy_of_first_setup = [this](const qdtest::TempDriveRoot& root) {
    for (const auto& [name, bytes] : DriveFiles(root_)) {
      std::filesystem::create_directories((root.Path() / "C" / name).parent_path());
      std::ofstream(root.Path() / "C" / name, std::ios::binary) << bytes;
    }
  };
  int renames = 0;
  {
    qdtest::TempDriveRoot root;
    copy_of_first_setup(root);
    auto services = qd::MakeTestServices("QDSET06", root.Root(), kStraightThrough);
    services->files.OnReplace([&renames](const std::filesystem::path&) { ++renames; });
    try {
      qdsetup::Run(*services);
    } catch (const qd::ProgramExit&) {
    }
  }
  ASSERT_GT(renames, 10);
  for (int kill_at = 1; kill_at < renames; kill_at += 3) {
    qdtest::TempDriveRoot root;
    copy_of_first_setup(root);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto services = qd::MakeTestServices("QDSET06", root.Root(), kStraightThrough);
      int seen = 0;
      services->files.OnReplace([&seen, kill_at](const std::filesystem::path&) {
        if (++seen == kill_at) ::_exit(9);
      });
      try {
        qdsetup::Run(*services);
      } catch (const qd::ProgramExit&) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "kill point " << kill_at;
    EXPECT_FALSE(root.Exists("C:\\PIC\\QDSETLOG.TXT")) << "killed before rename " << kill_at;
  }
}

TEST_F(SetupTest, ErrorScreenRestartsOrQuits) {
  // A file where the folder C:\asmcnv should be: the folder cannot be made
  // (passed over) and niltest.asm cannot be written there.
  root_.Write("C:\\asmcnv", "in the way\r\n");
  const qd::ProgramExit exit = RunSetup("x\nRx\nQ");
  EXPECT_EQ(exit.started, "");
  EXPECT_EQ(exit.status, 0);
  ASSERT_TRUE(ErrorScreenShown());
  // Restarted from the beginning once: the opening pulse of the port test twice.
  const auto& accesses = recording_->accesses;
  EXPECT_EQ(
      std::count(accesses.begin(), accesses.end(), qd::RecordingPort::Access{true, 0x378, 0xFF}),
      2);
  EXPECT_EQ(services_->screen.Rows(), 43);
  // The number, the table as setup wrote it from row 8, column 3, and Q or restart.
  qdtest::ExpectScreen(services_->screen, "setup_error", "QDSET06");
  EXPECT_EQ(services_->screen.Pixel(3, 3), 0);  // no frame
}

TEST_F(SetupTest, ErrorScreenWithoutItsTable) {
  auto services = qd::MakeTestServices("QDSET06", root_.Root(), "q");
  EXPECT_EQ(qdsetup::ShowSetupErrorScreen(11, *services), "Q");
  qdtest::ExpectScreen(services->screen, "setup_error_without_table", "QDSET06");
}

}  // namespace
