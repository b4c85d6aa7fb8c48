/*
 * Checks the port backends: one that records, one that answers as an empty port, one that traces
 * accesses to a file, and one that drives parallel ports through Linux ppdev. The ppdev tests need
 * no hardware, because the backend makes its system calls through FakePpdev, which logs them and
 * fails on request; tests then compare the log, the values read and the messages. The trace tests
 * share one temporary path per process, removed before and after each test. A device that cannot
 * be used reads as kEmptyPortReading, the same value the empty port gives.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "common/port/port.h"
#include "common/port/ppdev.h"

namespace {

using Access = qd::RecordingPort::Access;

TEST(RecordingPort, RecordsAccessesAndAnswersReadsFromItsQueueThenZero) {
  qd::RecordingPort port;
  port.reads = {0x40, 0x00};
  port.Out(0x378, 0x1A);
  EXPECT_EQ(port.In(0x379), 0x40);
  EXPECT_EQ(port.In(0x379), 0x00);
  EXPECT_EQ(port.In(0x379), 0x00);  // queue exhausted
  EXPECT_EQ(port.accesses, (std::vector<Access>{{true, 0x378, 0x1A},
                                                {false, 0x379, 0x40},
                                                {false, 0x379, 0x00},
                                                {false, 0x379, 0x00}}));
}

TEST(NullPort, ReadsTheSameWithAckHighWhateverIsWritten) {
  qd::NullPort port;
  port.Out(0x378, 0x11);
  std::uint8_t first = port.In(0x379);
  port.Out(0x378, 0x10);
  EXPECT_EQ(port.In(0x379), first);
  EXPECT_EQ(first, qd::kEmptyPortReading);
  // Bit 6 (40h) of the status register is the ACK line, so it has to be set in the empty reading.
  EXPECT_EQ(first & 0x40, 0x40);
}

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run side by side out of each other's
    // file.
    path_ = std::filesystem::temp_directory_path() /
            ("qd-port-trace-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(path_);
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // Opens the file afresh at each call, so it shows what the writer has already written out and
  // not what still waits in memory. A missing file gives an empty string.
  std::string Contents() const {
    std::ifstream in(path_);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path path_;
};

TEST_F(TraceFile, AppendsOneUpperCaseLinePerAccessAndPassesItOn) {
  std::ofstream(path_) << "OUT 278 00\n";  // an earlier run's trace is kept
  auto inner = std::make_unique<qd::RecordingPort>();
  // The tracing port takes ownership of inner, so this pointer is good only while port lives.
  qd::RecordingPort* recorder = inner.get();
  recorder->reads = {0x4F};
  auto port = qd::MakeTracingPort(std::move(inner), path_.string());
  port->Out(0x378, 0x1A);
  EXPECT_EQ(port->In(0x379), 0x4F);
  port->Out(0x3BC, 0x00);
  EXPECT_EQ(Contents(), "OUT 278 00\nOUT 378 1A\nIN 379 4F\nOUT 3BC 00\n");
  EXPECT_EQ(recorder->accesses.size(), 3u);
}

// Timed, each line ends with the nanoseconds since the first access; the
// lines wait in memory until the board is switched off (00h), the writer goes
// or a block is full, and whoever shares the writer is traced in order.
TEST_F(TraceFile, TimedLinesWaitInMemoryUntilTheBoardIsOff) {
  // The clock starts at 5 s and not at 0, so the 0 on the first line shows that times count from
  // the first access.
  std::int64_t now_ns = 5'000'000'000;
  auto trace = std::make_shared<qd::TraceWriter>(path_.string(), true);
  qd::TraceOptions options;
  options.times = true;
  options.monotonic_ns = [&] { return now_ns; };
  auto port = qd::MakeTracingPort(std::make_unique<qd::RecordingPort>(), trace, options);
  port->Out(0x378, 0x18);
  now_ns += 1234;
  port->In(0x379);
  // 28 is the length of the text with its newline. It goes straight to the shared writer, so it
  // must land between the port's own lines, and it carries no time.
  trace->Append("SIM protocol violation 1: x\n", 28);
  now_ns += 98'765'432'100;
  port->Out(0x378, 0x10);
  EXPECT_EQ(Contents(), "");
  port->Out(0x378, 0x00);
  // 98765433334 is 1234 + 98765432100: the time since the first access, not since the line before,
  // and too large for 32 bits.
  const std::string first = "OUT 378 18 0\nIN 379 00 1234\nSIM protocol violation 1: x\nOUT 378 10 98765433334\n";
  EXPECT_EQ(Contents(), first + "OUT 378 00 98765433334\n");
  for (int i = 0; i < 5000; ++i) port->In(0x379);  // more than a block
  // 5000 lines of 22 bytes are 110000 bytes, more than one block of 65536, so a part must be in
  // the file while the rest may still wait. Hence a lower bound and not an exact size.
  EXPECT_GT(Contents().size(), first.size() + 65536 / 2);
  // The port and the test share the writer, so both must let go of it before the last lines are
  // sure to be in the file.
  port.reset();
  trace.reset();
  // 23 bytes are the OUT 378 00 line with its 11-digit time and newline; an IN line is one letter
  // shorter, so 22.
  EXPECT_EQ(Contents().size(), first.size() + 23 + 5000 * 22);
}

// A directory that does not exist makes the open fail for root too, which missing permissions
// would not.
TEST_F(TraceFile, AFileThatCannotBeOpenedIsAnError) {
  EXPECT_THROW(qd::MakeTracingPort(std::make_unique<qd::NullPort>(), "/nonexistent-dir/trace.txt"),
               std::runtime_error);
}

// The trace is a stream: a FIFO that nothing reads is refused at once
// rather than waited on, and a trace that takes no more is said once.
TEST_F(TraceFile, AFifoNothingReadsIsRefusedAndAFullOneSaidOnce) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // Caught by hand because the text of the message is compared too, not just the type.
  try {
    qd::MakeTracingPort(std::make_unique<qd::NullPort>(), path_.string());
    ADD_FAILURE() << "a FIFO that nothing reads was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot open the port trace " + path_.string() + ": it is a FIFO that nothing reads");
  }
  // Writes to /dev/full fail with ENOSPC, the error text expected at the end. The FIFO half has
  // already run when this skips.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The FIFO must go first: opening it for writing below would block, as nothing reads it.
  std::filesystem::remove(path_);
  // Standard error into the file for the while.
  const int saved = ::dup(STDERR_FILENO);
  const int said = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(said, 0);
  ::dup2(said, STDERR_FILENO);
  {
    // The port ends inside this block, so anything it says on its way out still goes to the file.
    auto port = qd::MakeTracingPort(std::make_unique<qd::NullPort>(), "/dev/full");
    port->Out(0x378, 0x1A);
    port->Out(0x378, 0x00);
  }
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(said);
  EXPECT_EQ(Contents(), "cannot write the port trace /dev/full: No space left on device\n");
}

// The kernel's side of ppdev, as far as the backend uses it.
class FakePpdev final : public qd::PpdevSystem {
 public:
  // One entry of the log. An open has fd -1, as there is no descriptor yet, and a request that is
  // refused is logged as well.
  struct Call {
    std::string what;  // "open PATH", "EXCL", "CLAIM", "WDATA 1A", "RSTATUS", "RELEASE", "close"
    int fd;
    bool operator==(const Call&) const = default;
  };

  // Logs the attempt before looking the path up, so failed opens can be counted. A path in missing
  // fails with its errno; others succeed without touching the file system.
  int Open(const std::string& path) override {
    calls.push_back({"open " + path, -1});
    if (missing.count(path) != 0) {
      errno = missing[path];
      return -1;
    }
    // Numbers are given out in order and not reused: the first successful open gets 10, the next
    // 11. A failed open uses none up.
    int fd = next_fd++;
    paths[fd] = path;
    return fd;
  }
  // The order of the checks matters. EXCL, CLAIM and RELEASE are answered before unplugged is
  // looked at, so a device that has gone can still be claimed and released; register accesses then
  // fail with ENODEV, or with EINVAL when the claim is lacking.
  int Ioctl(int fd, unsigned long request, void* argument) override {
    std::string what;
    bool claimed = claimed_fds.count(fd) != 0;
    if (request == PPEXCL) {
      calls.push_back({"EXCL", fd});
      if (refuse_excl) {
        errno = EBUSY;
        return -1;
      }
      return 0;
    }
    if (request == PPCLAIM) {
      calls.push_back({"CLAIM", fd});
      if (refuse_claim) {
        errno = EBUSY;
        return -1;
      }
      claimed_fds.insert(fd);
      return 0;
    }
    if (request == PPRELEASE) {
      calls.push_back({"RELEASE", fd});
      claimed_fds.erase(fd);
      return 0;
    }
    // Register ioctls fail before the port is claimed, as the kernel's do,
    // and on a device that has gone.
    if (unplugged) {
      calls.push_back({"gone", fd});
      errno = ENODEV;
      return -1;
    }
    if (!claimed) {
      calls.push_back({"unclaimed", fd});
      errno = EINVAL;
      return -1;
    }
    if (request == PPWDATA) {
      char text[16];
      std::snprintf(text, sizeof text, "WDATA %02X", *static_cast<unsigned char*>(argument));
      calls.push_back({text, fd});
      return 0;
    }
    if (request == PPRSTATUS) {
      calls.push_back({"RSTATUS", fd});
      *static_cast<unsigned char*>(argument) = status;
      return 0;
    }
    calls.push_back({"other", fd});
    errno = EINVAL;
    return -1;
  }
  // Leaves claimed_fds alone, so only the log shows whether RELEASE came first. As numbers are not
  // reused, an old entry cannot pass for the claim of a later open.
  int Close(int fd) override {
    calls.push_back({"close", fd});
    return 0;
  }

  std::vector<Call> calls;
  std::map<std::string, int> missing;  // path -> errno of its open
  // Kept after Close, so a test can ask which device got which descriptor.
  std::map<int, std::string> paths;
  std::set<int> claimed_fds;
  bool refuse_excl = false;
  bool refuse_claim = false;
  bool unplugged = false;
  unsigned char status = 0;
  int next_fd = 10;
};

using Call = FakePpdev::Call;

TEST(PpdevPort, ClaimsOnFirstUseWritesDataAndReleasesAtTheEnd) {
  auto kernel = std::make_shared<FakePpdev>();
  std::ostringstream messages;
  {
    qd::PpdevPort port("", kernel, messages);
    EXPECT_TRUE(kernel->calls.empty());  // nothing opened before it is used
    port.Out(0x378, 0x1A);
    port.Out(0x378, 0x00);
    EXPECT_EQ(kernel->calls, (std::vector<Call>{{"open /dev/parport0", -1},
                                                {"EXCL", 10},
                                                {"CLAIM", 10},
                                                {"WDATA 1A", 10},
                                                {"WDATA 00", 10}}));
    // Emptied so that the check after the block sees only what the destructor does.
    kernel->calls.clear();
  }
  EXPECT_EQ(kernel->calls, (std::vector<Call>{{"RELEASE", 10}, {"close", 10}}));
  EXPECT_EQ(messages.str(), "");
}

TEST(PpdevPort, StatusIsTheRegisterAsReadWithBusyStillInverted) {
  auto kernel = std::make_shared<FakePpdev>();
  std::ostringstream messages;
  qd::PpdevPort port("", kernel, messages);
  // BUSY is bit 7 (80h), which the hardware inverts. A backend that turned it back would answer
  // 00h for 80h and fail here.
  for (unsigned char status : {0x00, 0x40, 0x80, 0xC7, 0x7F}) {
    kernel->status = status;
    EXPECT_EQ(port.In(0x379), status) << int(status);
  }
}

TEST(PpdevPort, EachRegisterHasItsDeviceFromTheList) {
  auto kernel = std::make_shared<FakePpdev>();
  std::ostringstream messages;
  qd::PpdevPort port("/dev/first,/dev/second", kernel, messages);
  port.Out(0x278, 0x05);
  kernel->status = 0x40;
  EXPECT_EQ(port.In(0x279), 0x40);
  // 3BDh is the status register of the third port, for which the list has no entry, so the default
  // /dev/parport2 is opened.
  port.In(0x3BD);
  port.Out(0x37A, 0x04);  // a control register: not the board's, nothing opened
  std::vector<std::string> opened;
  for (const Call& call : kernel->calls) {
    if (call.what.rfind("open ", 0) == 0) opened.push_back(call.what.substr(5));
  }
  // /dev/first is absent because neither 378h nor 379h was used, and /dev/second appears once
  // because 278h and 279h share one open.
  EXPECT_EQ(opened, (std::vector<std::string>{"/dev/second", "/dev/parport2"}));
  EXPECT_EQ(kernel->paths[10], "/dev/second");
}

TEST(PpdevPort, DefaultDevicesAreParport0To2) {
  auto kernel = std::make_shared<FakePpdev>();
  std::ostringstream messages;
  qd::PpdevPort port("", kernel, messages);
  port.Out(0x378, 1);
  port.Out(0x278, 1);
  port.Out(0x3BC, 1);
  // Descriptors follow the order of first use, so 10, 11 and 12 belong to 378h, 278h and 3BCh.
  EXPECT_EQ(kernel->paths[10], "/dev/parport0");
  EXPECT_EQ(kernel->paths[11], "/dev/parport1");
  EXPECT_EQ(kernel->paths[12], "/dev/parport2");
}

TEST(PpdevPort, AMissingDeviceReadsEmptyWithOneMessage) {
  auto kernel = std::make_shared<FakePpdev>();
  kernel->missing["/dev/parport0"] = EACCES;
  std::ostringstream messages;
  qd::PpdevPort port("", kernel, messages);
  for (int i = 0; i < 5; ++i) {
    port.Out(0x378, 0x11);
    EXPECT_EQ(port.In(0x379), qd::kEmptyPortReading);
  }
  std::string text = messages.str();
  EXPECT_NE(text.find("/dev/parport0"), std::string::npos) << text;
  EXPECT_NE(text.find("lp"), std::string::npos) << text;
  EXPECT_NE(text.find("ermission denied"), std::string::npos) << text;
  // The first mention of the path and the last one followed by a colon are at the same place only
  // if there is one such message.
  EXPECT_EQ(text.find("/dev/parport0"), text.rfind("/dev/parport0: "));  // said once
  int opens = 0;
  for (const Call& call : kernel->calls) opens += call.what.rfind("open", 0) == 0;
  EXPECT_EQ(opens, 1);  // not tried again at every access
}

TEST(PpdevPort, AClaimRefusedClosesTheDeviceAndReadsEmpty) {
  auto kernel = std::make_shared<FakePpdev>();
  kernel->refuse_claim = true;
  // Differs from kEmptyPortReading, which has 40h set, so a read that still reached the device
  // would show.
  kernel->status = 0x00;
  std::ostringstream messages;
  {
    qd::PpdevPort port("", kernel, messages);
    EXPECT_EQ(port.In(0x379), qd::kEmptyPortReading);
    port.Out(0x378, 0x11);
  }
  // No RELEASE, since the claim was not granted, and no second open for the Out: the device has
  // been given up.
  EXPECT_EQ(kernel->calls, (std::vector<Call>{{"open /dev/parport0", -1},
                                              {"EXCL", 10},
                                              {"CLAIM", 10},
                                              {"close", 10}}));
  EXPECT_NE(messages.str().find("claim"), std::string::npos);
}

TEST(PpdevPort, ExclusiveUseRefusedStillClaims) {
  auto kernel = std::make_shared<FakePpdev>();
  kernel->refuse_excl = true;
  std::ostringstream messages;
  qd::PpdevPort port("", kernel, messages);
  port.Out(0x378, 0x08);
  // The fake logs a write without a claim as "unclaimed", so WDATA here proves that the claim
  // followed the refused EXCL.
  EXPECT_EQ(kernel->calls.back(), (Call{"WDATA 08", 10}));
  EXPECT_EQ(messages.str(), "");
}

// A device that stops answering after its claim is a device fault, raised
// once; the programs other than setup take a device that cannot be opened at
// all for one too, so nothing is reported as sent that never left.
TEST(PpdevPort, FaultsAreRaisedOnceThroughTheHandler) {
  struct Fault {};
  auto kernel = std::make_shared<FakePpdev>();
  std::ostringstream messages;
  qd::PpdevPort port("", kernel, messages);
  int faults = 0;
  // The second argument tells whether a device that cannot be opened counts as a fault too: not
  // here, but from the second OnFault on. The handler throws, so the access that failed does not
  // return normally.
  port.OnFault([&faults] { ++faults; throw Fault{}; }, false);
  port.Out(0x378, 0x01);
  kernel->unplugged = true;
  EXPECT_THROW(port.Out(0x378, 0x02), Fault);
  EXPECT_EQ(port.In(0x379), qd::kEmptyPortReading);  // let go: reads as nothing, no second fault
  port.Out(0x378, 0x00);
  EXPECT_EQ(faults, 1);
  EXPECT_NE(messages.str().find("/dev/parport0 stopped answering"), std::string::npos)
      << messages.str();

  kernel->missing["/dev/parport1"] = ENOENT;
  EXPECT_EQ(port.In(0x279), qd::kEmptyPortReading);  // a register setup may merely try
  EXPECT_EQ(faults, 1);
  port.OnFault([&faults] { ++faults; throw Fault{}; }, true);
  // 3BCh has not been used yet, so its first open happens under the new handler.
  kernel->missing["/dev/parport2"] = ENOENT;
  EXPECT_THROW(port.Out(0x3BC, 0x01), Fault);
  EXPECT_THROW(port.Out(0x3BC, 0x01), Fault);  // tried again at each use, said once
  // One from the unplugged device and two from the failed opens of /dev/parport2.
  EXPECT_EQ(faults, 3);
  const std::string said = messages.str();
  EXPECT_EQ(said.find("/dev/parport2:"), said.rfind("/dev/parport2:"));
  kernel->missing.erase("/dev/parport2");  // plugged in since: taken
  // The flag holds for all descriptors, so without this the write to the newly opened device would
  // fail with ENODEV.
  kernel->unplugged = false;
  port.Out(0x3BC, 0x01);
  EXPECT_EQ(kernel->calls.back().what, "WDATA 01");
  EXPECT_EQ(faults, 3);
}

// What the launcher says about a device before anything starts.
TEST(PpdevPort, ProblemOfTheRegisterInUse) {
  FakePpdev kernel;
  // Registers count from 1, so 2 picks the second device of the list. The probe releases and
  // closes what it claimed, leaving the device free for the program that starts next.
  EXPECT_EQ(qd::PpdevProblem("/dev/a,/dev/b", 2, kernel), "");
  EXPECT_EQ(kernel.calls, (std::vector<Call>{{"open /dev/b", -1},
                                             {"EXCL", 10},
                                             {"CLAIM", 10},
                                             {"RELEASE", 10},
                                             {"close", 10}}));
  kernel.missing["/dev/b"] = EACCES;
  const std::string refused = qd::PpdevProblem("/dev/a,/dev/b", 2, kernel);
  for (const char* part : {"cannot open /dev/b (port register 2, 278h)", "ermission denied",
                           "adduser $USER lp", "modprobe", "QD_PARPORT", "--board sim"}) {
    EXPECT_NE(refused.find(part), std::string::npos) << part << " in\n" << refused;
  }
  kernel.refuse_claim = true;
  // Only /dev/b is missing, so the default device of register 1 opens and the refusal comes from
  // the claim.
  const std::string busy = qd::PpdevProblem("", 1, kernel);
  EXPECT_NE(busy.find("cannot claim /dev/parport0"), std::string::npos) << busy;
  EXPECT_NE(busy.find("Another program"), std::string::npos) << busy;
  std::istringstream lines(refused + busy);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
