#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "common/console/console.h"
#include "common/screen/screen.h"
#include "tests/console/scratch_dir.h"

namespace qd {
namespace {

using console_test::ReadWhole;
using console_test::ScratchDir;

// A type of its own, outside the std::exception family, so no library error can pass for the end
// of the keys.
struct KeysRanOut {};

// Declare dir before the console, so that the folder is still there for as long as the console may
// write to it.
ConsoleOptions Options(const ScratchDir& dir, bool png = false) {
  ConsoleOptions options;
  options.program_name = "QDSET06";
  options.screen_log = dir / "screen.log";
  if (png) options.screen_png = dir / "pictures";
  options.on_keys_ran_out = [] { throw KeysRanOut{}; };
  return options;
}

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(Headless, SnapshotsOnlyWhenTheScreenChanged) {
  ScratchDir dir;
  Screen screen;
  auto console = MakeHeadlessConsole(screen, Options(dir, true), "ab", false);
  EXPECT_EQ(console->WaitForKey(), "a");  // first wait: snapshot 1
  EXPECT_EQ(console->ReadKeyNow(), "b");  // nothing changed: none
  EXPECT_EQ(CountOf(ReadWhole(dir / "screen.log"), "@@ screen "), 1);

  screen.Print("HELLO");
  // One snapshot serves both reasons, the change and the end of the keys, so the count goes from 1
  // to 2 and not to 3.
  EXPECT_THROW(console->WaitForKey(), KeysRanOut);  // changed, and the final one
  const std::string log = ReadWhole(dir / "screen.log");
  EXPECT_EQ(CountOf(log, "@@ screen "), 2);
  EXPECT_NE(log.find("@@ screen 1 QDSET06 rows=25 cursor=1,1\n"), std::string::npos);
  EXPECT_NE(log.find("@@ screen 2 QDSET06 rows=25 cursor=2,1\nHELLO"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "pictures/0001.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "pictures/0002.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "pictures/0003.png"));
}

TEST(Headless, RunningOutWritesTheLastScreenEvenWhenUnchanged) {
  ScratchDir dir;
  Screen screen;
  screen.Print("MENU");
  auto console = MakeHeadlessConsole(screen, Options(dir), "1", false);
  EXPECT_EQ(console->WaitForKey(), "1");
  EXPECT_THROW(console->WaitForKey(), KeysRanOut);
  const std::string log = ReadWhole(dir / "screen.log");
  EXPECT_EQ(CountOf(log, "@@ screen "), 2);
  // Cutting from the second header to the end of the log makes the comparison also prove that
  // nothing follows the last snapshot.
  const std::string last = log.substr(log.find("@@ screen 2"));
  EXPECT_EQ(last, FormatSnapshot(screen, 2, "QDSET06"));
}

TEST(Headless, NumbersCarryOnInALogThatEarlierProgramsWrote) {
  ScratchDir dir;
  Screen screen;
  {
    // The inner scope destroys this console before the next one opens the same log. The second
    // must append and go on from 1 to 2, neither emptying the file nor starting at 1 again.
    auto first = MakeHeadlessConsole(screen, Options(dir), "", false);
    EXPECT_THROW(first->WaitForKey(), KeysRanOut);
  }
  auto second = MakeHeadlessConsole(screen, Options(dir), "", false);
  EXPECT_THROW(second->WaitForKey(), KeysRanOut);
  const std::string log = ReadWhole(dir / "screen.log");
  EXPECT_NE(log.find("@@ screen 1 "), std::string::npos);
  EXPECT_NE(log.find("@@ screen 2 "), std::string::npos);
}

// The log is a stream: the next number comes from its last snapshot, not
// from reading it whole, and a FIFO is written as it is read.
TEST(Headless, TheLogIsAStreamNeverReadBackWhole) {
  ScratchDir dir;
  Screen screen;
  {
    std::ofstream(dir / "screen.log", std::ios::binary) << "@@ screen 41 QDMAIN02 rows=25 cursor=1,1\nx\n";
    auto console = MakeHeadlessConsole(screen, Options(dir), "", false);
    EXPECT_THROW(console->WaitForKey(), KeysRanOut);
    EXPECT_NE(ReadWhole(dir / "screen.log").find("\n@@ screen 42 QDSET06 "), std::string::npos);
  }

  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ConsoleOptions options = Options(dir);
  options.screen_log = fifo;
  // Nothing reads it: refused at once, naming it.
  try {
    MakeHeadlessConsole(screen, options, "", false);
    ADD_FAILURE() << "a FIFO that nothing reads was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write the screen log " + fifo + ": it is a FIFO that nothing reads");
  }
  // Read: the snapshots come through it.
  std::string read;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    for (char c; in.get(c);) read += c;
  });
  std::unique_ptr<Console> console;
  while (!console) {
    try {
      console = MakeHeadlessConsole(screen, options, "", false);
    } catch (const std::runtime_error&) {  // the reader is not there yet
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  EXPECT_THROW(console->WaitForKey(), KeysRanOut);
  console.reset();
  reader.join();
  EXPECT_EQ(read.rfind("@@ screen 1 QDSET06 ", 0), 0u) << read.substr(0, 80);
}

// A log that takes no more is said once on standard error, not at every snapshot.
TEST(Headless, ALogThatTakesNoMoreIsSaidOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Screen screen;
  ConsoleOptions options;
  options.program_name = "QDSET06";
  options.screen_log = "/dev/full";
  options.on_keys_ran_out = [] { throw KeysRanOut{}; };
  std::ostringstream said;
  std::streambuf* old = std::cerr.rdbuf(said.rdbuf());
  {
    auto console = MakeHeadlessConsole(screen, options, "a", false);
    EXPECT_EQ(console->WaitForKey(), "a");
    screen.Print("CHANGED");
    EXPECT_THROW(console->WaitForKey(), KeysRanOut);
  }
  std::cerr.rdbuf(old);
  EXPECT_EQ(said.str(), "cannot write the screen log /dev/full: No space left on device\n");
}

TEST(Headless, PollingGivesUpAfterManyEmptyReads) {
  ScratchDir dir;
  Screen screen;
  auto console = MakeHeadlessConsole(screen, Options(dir), "k", false);
  EXPECT_EQ(console->ReadKeyNow(), "k");
  long empty_polls = 0;
  try {
    for (;;) {
      // The read that throws never reaches the increment, so the counter ends one below the limit.
      ASSERT_EQ(console->ReadKeyNow(), "");
      ++empty_polls;
    }
  } catch (const KeysRanOut&) {
  }
  EXPECT_EQ(empty_polls, 99999);  // the 100000th empty poll ends the program
  // Nothing was printed, so the long run of polls adds no snapshots beyond the final one.
  EXPECT_EQ(CountOf(ReadWhole(dir / "screen.log"), "@@ screen "), 2);
}

TEST(Headless, BeepsAreCountedAndLeaveTheScreenAlone) {
  Screen screen;
  auto console = MakeHeadlessConsole(screen, {}, "", false);
  const auto revision = screen.Revision();
  console->Beep();
  console->Beep();
  EXPECT_EQ(console->BeepCount(), 2);
  EXPECT_EQ(screen.Revision(), revision);
}

TEST(Headless, KeysFromStandardInput) {
  std::istringstream input("y{DOWN}\n");
  // The swap lasts only while the console is made, so the console must take in all of standard
  // input there. Restoring the buffer before the reads proves it, and std::cin must not keep a
  // pointer to a local stream.
  auto* saved = std::cin.rdbuf(input.rdbuf());
  Screen screen;
  auto console = MakeHeadlessConsole(screen, {}, "", true);
  std::cin.rdbuf(saved);
  EXPECT_EQ(console->ReadKey(), "Y");
  EXPECT_EQ(console->ReadKey(), std::string("\0P", 2));
  EXPECT_EQ(console->ReadKey(), "\r");
}

TEST(Headless, BadKeyScriptIsRejectedAtStart) {
  Screen screen;
  // The script is decoded while the console is made, so the error appears before any key is asked
  // for.
  EXPECT_THROW(MakeHeadlessConsole(screen, {}, "{NOPE}", false), std::invalid_argument);
}

}  // namespace
}  // namespace qd

namespace qd {
namespace {

// A key after {WAIT:ms} comes that long after the key before it, on the
// program's clock: polls find nothing until then, a wait for a key sleeps.
TEST(Headless, AWaitHoldsTheNextKeyBackInTheProgramsTime) {
  ScratchDir dir;
  Screen screen;
  std::int64_t now = 0;
  ConsoleOptions options = Options(dir);
  // Both callbacks share now: sleeping jumps straight to the deadline, so the test takes no real
  // time. The max keeps the clock from going back when a deadline has already passed.
  options.monotonic_ns = [&] { return now; };
  options.sleep_until_ns = [&](std::int64_t deadline) { now = std::max(now, deadline); };
  auto console = MakeHeadlessConsole(screen, options, "a{WAIT:2500}{ESC}b{WAIT:10}c", false);
  EXPECT_EQ(console->WaitForKey(), "a");
  now = 2'499'999'999;
  // Twice the 100000 empty polls that otherwise end a program: a key still held back by a wait
  // must keep that limit from applying.
  for (int i = 0; i < 200000; ++i) ASSERT_EQ(console->ReadKeyNow(), "");  // never runs out
  EXPECT_FALSE(console->PollStop());
  now = 2'500'000'000;
  EXPECT_TRUE(console->PollStop());   // Esc, now
  EXPECT_FALSE(console->PollStop());  // b is no stop: it stays for the prompt
  EXPECT_EQ(console->WaitForKey(), "b");
  EXPECT_EQ(console->WaitForKey(), "c");  // slept the 10 ms
  // b was taken at 2,500,000,000 ns and c is due 10,000,000 ns after it, so the sleep ends at
  // exactly this value.
  EXPECT_EQ(now, 2'510'000'000);
  EXPECT_FALSE(console->PollStop());  // no keys left: a poll never ends the program
  EXPECT_THROW(console->WaitForKey(), KeysRanOut);
}

// Ctrl-C is a stop key as Esc is; progress snapshots only when asked for.
TEST(Headless, CtrlCStopsAndProgressSnapshotsOnlyWhenAsked) {
  for (const bool asked : {false, true}) {
    ScratchDir dir;
    Screen screen;
    ConsoleOptions options = Options(dir);
    options.progress_snapshots = asked;
    // The escape ends before x because x is no hex digit; a letter from a to f there would become
    // part of the code.
    auto console = MakeHeadlessConsole(screen, options, "\x03x", false);
    screen.Print("SENDING 1 OF 2");
    console->ShowProgress();
    screen.Print("SENDING 2 OF 2");
    console->ShowProgress();
    EXPECT_TRUE(console->PollStop());
    EXPECT_EQ(console->WaitForKey(), "x");
    // When asked, both progress calls write and the key wait finds nothing new, giving 2.
    // Otherwise they write nothing and the key wait logs the changed screen once, giving 1.
    EXPECT_EQ(CountOf(ReadWhole(dir / "screen.log"), "@@ screen "), asked ? 2 : 1);  // the key wait saw no change
  }
}

}  // namespace
}  // namespace qd
