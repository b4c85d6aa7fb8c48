/*
 * Checks that leaving a program switches the board off and keeps its files, how a simulated board
 * is made from settings, and what is said of a drive root that cannot be written. The first cases
 * put the services on a temporary root with a port that records, leave through End, Start or
 * destruction, and compare what the port saw. End and Start leave by throwing ProgramExit, so a
 * catch block reads the exit's fields. The later cases lay out folders or settings first and call
 * MakePort or DriveRootProblem directly.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/platform/services.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/test_services.h"

namespace {

using Access = qd::RecordingPort::Access;

// Keeps reads as well as writes, so a match with a list of writes also shows that no read came
// between. The index must not exceed the number of accesses.
std::vector<Access> WritesAfter(const qd::RecordingPort& port, std::size_t first) {
  return {port.accesses.begin() + static_cast<long>(first), port.accesses.end()};
}

TEST(BoardOffGuard, EndWritesZeroToEveryDataRegisterWritten) {
  auto t = qdtest::MakeTestServicesOnTempRoot("QDMAIN02");
  qd::Port& port = *t->services->port;
  port.Out(0x378, 0x1A);
  port.Out(0x3BC, 0x10);
  port.Out(0x37A, 0x04);  // a control register is left alone
  // Counted after the three writes above, so the comparison covers only what End adds.
  std::size_t before = t->port->accesses.size();
  try {
    t->services->programs.End(3);
    FAIL() << "End returned";
  } catch (const qd::ProgramExit& exit) {
    EXPECT_EQ(exit.started, "");
    EXPECT_EQ(exit.status, 3);
  }
  EXPECT_EQ(WritesAfter(*t->port, before),
            (std::vector<Access>{{true, 0x378, 0x00}, {true, 0x3BC, 0x00}}));
}

TEST(BoardOffGuard, StartOfAnotherProgramSwitchesOffFirst) {
  auto t = qdtest::MakeTestServicesOnTempRoot("QDMAIN02");
  t->services->port->Out(0x278, 0x18);
  std::size_t before = t->port->accesses.size();
  try {
    // Given in lower case on purpose: the exit below carries the name in capitals.
    t->services->programs.Start("qdset06");
    FAIL() << "Start returned";
  } catch (const qd::ProgramExit& exit) {
    EXPECT_EQ(exit.started, "QDSET06");
    EXPECT_EQ(exit.status, 0);
  }
  EXPECT_EQ(WritesAfter(*t->port, before), (std::vector<Access>{{true, 0x278, 0x00}}));
}

// The first End finds nothing to switch off, the second has 0x378 to clear, and the third finds it
// at 0 already and adds no access.
TEST(BoardOffGuard, NothingWrittenWhenTheBoardWasNeverUsedOrIsOffAlready) {
  auto t = qdtest::MakeTestServicesOnTempRoot("QDMAIN02");
  EXPECT_THROW(t->services->programs.End(0), qd::ProgramExit);
  EXPECT_TRUE(t->port->accesses.empty());
  t->services->port->Out(0x378, 0x08);
  EXPECT_THROW(t->services->programs.End(0), qd::ProgramExit);
  std::size_t after_first = t->port->accesses.size();
  EXPECT_THROW(t->services->programs.End(0), qd::ProgramExit);
  EXPECT_EQ(t->port->accesses.size(), after_first);
}

// Records into a list that outlives it, so what the port saw while the
// services were destroyed can be looked at.
class OutlivedRecorder final : public qd::Port {
 public:
  // Holds the list by reference, so the list must be declared before the services that own this
  // port.
  explicit OutlivedRecorder(std::vector<Access>& log) : log_(log) {}
  void Out(std::uint16_t address, std::uint8_t value) override { log_.push_back({true, address, value}); }
  std::uint8_t In(std::uint16_t address) override {
    log_.push_back({false, address, 0});
    return 0;
  }

 private:
  std::vector<Access>& log_;
};

TEST(BoardOffGuard, DestroyingTheServicesSwitchesOff) {
  std::vector<Access> log;
  qdtest::TempDriveRoot root;
  auto services =
      qd::MakeTestServices("QDMAIN02", root.Root(), "", std::make_unique<OutlivedRecorder>(log));
  services->port->Out(0x378, 0x1A);
  services.reset();
  EXPECT_EQ(log, (std::vector<Access>{{true, 0x378, 0x1A}, {true, 0x378, 0x00}}));
}

// The file is left open with no Close, so the text can be read back only if Start closes it before
// throwing.
TEST(ExitHooks, FilesAreClosedAndKeptOnTheWayOut) {
  auto t = qdtest::MakeTestServicesOnTempRoot("QDMAIN02");
  t->services->files.Open(1, "C:\\PIC\\OUT.TXT", qd::FileMode::kOutput);
  t->services->files.Write(1, "KEPT");
  EXPECT_THROW(t->services->programs.Start("QDDIR03"), qd::ProgramExit);
  EXPECT_EQ(t->root.Read("C:\\PIC\\OUT.TXT"), "KEPT\r\n");
}

TEST(TestServices, KeysRunningOutEndTheProgramWithItsStatus) {
  auto t = qdtest::MakeTestServicesOnTempRoot("QDMAIN02", "A");
  EXPECT_EQ(t->services->console->ReadKey(), "A");
  try {
    t->services->console->ReadKey();
    FAIL() << "a key came from nowhere";
  } catch (const qd::ProgramExit& exit) {
    EXPECT_EQ(exit.started, "");
    EXPECT_EQ(exit.status, qd::kKeysRanOutStatus);
  }
}

// The trace setting reaches the simulated board: its protocol violations
// stand in the trace beside the port accesses.
TEST(MakePort, SimulatedBoardWritesItsViolationsIntoThePortTrace) {
  qdtest::TempDriveRoot root;
  qd::Settings settings;
  settings.root = root.Root();
  settings.board = "sim";
  settings.port_trace = (root.Path() / "trace.txt").string();
  std::unique_ptr<qd::Port> port = qd::MakePort(settings);
  port->Out(0x378, 0x08);  // reset held at 0 V
  port->Out(0x378, 0x10);  // programming voltage: programming mode
  // Each pass sends one bit: 0x13 and 0x11 differ only in bit 1, which goes high and then low,
  // while bit 0 stays 1 and 0x10 holds the programming voltage. Six ones make 63.
  for (int bit = 0; bit < 6; ++bit) {  // command 63, which no chip knows
    port->Out(0x378, 0x13);
    port->Out(0x378, 0x11);
  }
  port->Out(0x378, 0x00);
  // The port still exists here, so both lines must have reached the file without waiting for its
  // destruction.
  std::ifstream in(settings.port_trace);
  std::string trace, line;
  while (std::getline(in, line)) trace += line + "\n";
  EXPECT_NE(trace.find("OUT 378 10"), std::string::npos);
  EXPECT_NE(trace.find("SIM protocol violation 1: undefined command 63"), std::string::npos) << trace;
}

// The board folder, where the chip file is written and temporaries are swept,
// may be a link within the drive root, never one out of it.
TEST(MakePort, ABoardFolderLinkedOutOfTheRootIsRefused) {
  qdtest::TempDriveRoot root, outside;
  for (const bool out : {true, false}) {
    SCOPED_TRACE(out ? "out of the root" : "within the root");
    // On the second pass this takes away the first pass's link, not the folder it points to. A
    // path that does not exist is no error.
    std::filesystem::remove(root.Path() / "board");
    const std::filesystem::path target = (out ? outside.Path() : root.Path()) / "elsewhere";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, root.Path() / "board");
    qd::Settings settings;
    settings.root = root.Root();
    settings.board = "sim";
    if (out) {
      try {
        qd::MakePort(settings);
        ADD_FAILURE() << "the link was followed";
      } catch (const std::runtime_error& error) {
        // The message has to name the link inside the root, not the folder it leads to.
        EXPECT_NE(std::string(error.what()).find("the board folder " + (root.Path() / "board").string()),
                  std::string::npos)
            << error.what();
      }
      // Still empty, so nothing was written through the link before the refusal.
      EXPECT_TRUE(std::filesystem::is_empty(target));
    } else {
      EXPECT_NE(qd::MakePort(settings), nullptr);
    }
  }
}

// A C:\PIC that cannot be written is named as the folder it is, not as the
// drive root. Root may write anywhere: the check runs as nobody then.
TEST(DriveRootProblem, NamesTheFolderThatCannotBeWritten) {
  qdtest::TempDriveRoot root;
  const std::filesystem::path pic = root.Path() / "C" / "PIC";
  std::filesystem::create_directories(pic);
  // The parents stay open to other users whatever mode they were created with; otherwise the child
  // running as nobody could fail at one of them instead of at PIC.
  std::filesystem::permissions(root.Path(), std::filesystem::perms(0755));
  std::filesystem::permissions(root.Path() / "C", std::filesystem::perms(0755));
  std::filesystem::permissions(pic, std::filesystem::perms(0555));
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // Giving up root cannot be undone, so a child process does it and sends the answer back through
  // the pipe.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. Leaving by
    // _exit skips destructors, so the child does not delete the folder the parent still uses.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
    const std::string problem = qd::DriveRootProblem(root.Root());
    [[maybe_unused]] const ssize_t n = ::write(report[1], problem.data(), problem.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string problem;
  char buffer[512];
  // The read gives 0 only once every write end is closed: the parent's was closed above, and the
  // child's goes when it exits.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Restored before the assertion below, which would return early and leave the folder read-only
  // for the cleanup.
  std::filesystem::permissions(pic, std::filesystem::perms(0755));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(problem, "the folder " + pic.string() +
                         " (C:\\PIC) cannot be written (Permission denied); make it writable, or choose "
                         "another drive root with --root or QD_ROOT");
}

}  // namespace
