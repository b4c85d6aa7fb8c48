// qd run --cycles on a real board: the chip is read back through the port
// first, as qd read reads it, with the board held, and then run. A simulated
// board stands behind a ppdev board's settings, so that what is read is known.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/port/port.h"
#include "common/run/run.h"
#include "common/sim/board.h"
#include "launcher/run_command.h"
#include "tests/support/temp_drive_root.h"

namespace {

namespace fs = std::filesystem;

// Passes every access on, and raises SIGINT at the Nth read (0: never).
class InterruptingPort final : public qd::Port {
 public:
  InterruptingPort(std::unique_ptr<qd::Port> inner, int interrupt_at)
      : inner_(std::move(inner)), interrupt_at_(interrupt_at) {}
  void Out(std::uint16_t address, std::uint8_t value) override { inner_->Out(address, value); }
  std::uint8_t In(std::uint16_t address) override {
    if (++reads_ == interrupt_at_) ::raise(SIGINT);
    return inner_->In(address);
  }
  void BeginJob() override { inner_->BeginJob(); }

 private:
  std::unique_ptr<qd::Port> inner_;
  int interrupt_at_;
  int reads_ = 0;
};

// The count on PORTB every four cycles (see the engine's tests), behind the
// head option 2 writes.
qd::run::ChipImage CountingLoop(std::uint16_t config) {
  qd::run::ChipImage image = qd::run::ErasedImage(*qd::pic::FindDevice("16F84"));
  const std::uint16_t words[] = {0x2805, 0,      0,      0,      0x2805, 0x0186,
                                 0x1683, 0x0186, 0x1283, 0x0A86, 0x0000, 0x2809};
  std::copy(std::begin(words), std::end(words), image.Program.begin());
  image.Config = config;
  return image;
}

// EEPROM byte 0 copied to PORTB: 5 bsf STATUS,RP0, 6 clrf TRISB, 7 bcf
// STATUS,RP0, 8 clrf EEADR, 9 bsf STATUS,RP0, A bsf EECON1,RD, B bcf
// STATUS,RP0, C movf EEDATA,W, D movwf PORTB, E goto E.
qd::run::ChipImage CopyEepromByte(std::uint8_t byte) {
  qd::run::ChipImage image = qd::run::ErasedImage(*qd::pic::FindDevice("16F84"));
  const std::uint16_t words[] = {0x2805, 0,      0,      0,      0x2805, 0x1683, 0x0186, 0x1283,
                                 0x0189, 0x1683, 0x1408, 0x1283, 0x0808, 0x0086, 0x280E};
  std::copy(std::begin(words), std::end(words), image.Program.begin());
  image.Config = 0x3FF9;
  image.Eeprom[0] = byte;
  return image;
}

class RunOnABoard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
    fs::create_directories(behind_);
  }

  // The chip behind the port: its file where the simulated board keeps it.
  void PutChip(const qd::run::ChipImage& image) {
    std::ofstream(behind_ / "16F84.hex", std::ios::binary) << qd::run::ImageHex(image);
  }

  struct Result {
    int status;
    std::string out, err;
  };
  Result Run(std::vector<std::string> args, const std::string& fault = "", int interrupt_at = 0) {
    std::vector<std::string> argv = {"qd",      "run",    "--root",    root_.Root(),
                                     "--board", "ppdev",  "--parport", device_.string(),
                                     "--clock", "virtual"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<const char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(argument.c_str());
    std::ostringstream out, err;
    const auto port = [this, fault, interrupt_at]() -> std::unique_ptr<qd::Port> {
      qd::SimOptions options;
      options.board_dir = behind_.string();
      options.fault = fault;
      return std::make_unique<InterruptingPort>(
          qd::MakeTracingPort(std::make_unique<qd::SimBoard>(options), trace_.string()),
          interrupt_at);
    };
    const int status =
        qdlaunch::RunCommand(static_cast<int>(pointers.size()), pointers.data(), out, err, port);
    return {status, out.str(), err.str()};
  }

  std::vector<std::string> TraceLines() const {
    std::ifstream in(trace_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  qdtest::TempDriveRoot root_;
  fs::path behind_ = root_.Path() / "behind-the-port";
  fs::path device_ = root_.Path() / "parport0";  // the file the board lock holds
  fs::path trace_ = root_.Path() / "trace.txt";
};

TEST_F(RunOnABoard, TheChipIsReadBackThenRun) {
  const struct {
    const char* what;
    qd::run::ChipImage image;
    std::uint64_t cycles;
    const char* portb;  // worked out by hand
  } cases[] = {
      // ((3000003 - 3) / 4) mod 256: the configuration word read keeps the
      // watchdog off, which would have restarted the count after 2.3 s
      // (18 ms times the prescaler's 128).
      {"counting loop", CountingLoop(0x3FF9), 3'000'003, "PORTB=B0"},
      {"EEPROM byte 0 on PORTB", CopyEepromByte(0xA5), 100, "PORTB=A5"},
  };
  for (const auto& c : cases) {
    PutChip(c.image);
    fs::remove(trace_);
    const Result run = Run({"--cycles", std::to_string(c.cycles), "--chip", "16F84"});
    ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    const auto engine = qd::run::StartGpsim(qd::run::FindGpsim(), c.image, 4'000'000);
    EXPECT_EQ(run.out, qd::run::StateLine(*c.image.Device, engine->Advance(c.cycles)) + "\n")
        << c.what;
    EXPECT_NE(run.out.find(c.portb), std::string::npos) << c.what << "\n" << run.out;
    // Read through the port, and the board off at the end.
    const std::vector<std::string> trace = TraceLines();
    ASSERT_GT(trace.size(), 1000u) << c.what;
    EXPECT_EQ(trace.back(), "OUT 378 00") << c.what;
  }
  // Nothing of the simulated board's own folder was used.
  EXPECT_FALSE(fs::exists(root_.Path() / "board" / "16F84.hex"));
}

TEST_F(RunOnABoard, RefusalsSayWhyAndRunNothing) {
  PutChip(CountingLoop(0x3FF9));
  // Another process holding the board (here another open file of it).
  const auto held = [this](const std::function<Result()>& run) {
    const int fd = ::open(device_.c_str(), O_RDWR | O_CREAT, 0644);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    const Result result = run();
    ::close(fd);
    return result;
  };
  const struct {
    const char* what;
    std::function<Result()> run;
    int status;
    std::string says;
    bool board_driven;  // something reached the port (then it ends off)
  } cases[] = {
      {"no read-back",
       [&] {
         return Run({"--cycles", "10", "--chip", "16F84"}, "noack");
       },
       3, "qd run: the board gives no read-back", true},
      {"no device chosen",
       [&] {
         return Run({"--cycles", "10"});
       },
       2, "qd run: which chip is in the programmer? Name it with --chip", false},
      {"a pin the chip lacks",
       [&] {
         return Run({"--cycles", "10", "--chip", "16F84", "--set", "RC0=1"});
       },
       2, "qd run: --set needs PIN=0, PIN=1 or PIN=open with an I/O pin of the PIC16F84", false},
      {"a bad wait",
       [&] {
         return Run({"--cycles", "10", "--chip", "16F84", "--wait", "soon"});
       },
       2, "qd run: --wait needs a number of seconds", false},
      {"a wait without --cycles",
       [&] {
         return Run({"--wait", "5"});
       },
       2, "qd run: --wait goes with --cycles", false},
      {"the board held",
       [&] { return held([&] {
               return Run({"--cycles", "10", "--chip", "16F84"});
             }); }, 3,
       "qd run: the board is in use by process " + std::to_string(::getpid()), false},
      {"Ctrl-C in the read",
       [&] {
         return Run({"--cycles", "10", "--chip", "16F84"}, "", 300);
       },
       130, "qd run: stopped by Ctrl-C after ", true},
  };
  for (const auto& c : cases) {
    fs::remove(trace_);
    const Result run = c.run();
    EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << "\n" << run.err;
    const std::vector<std::string> trace = TraceLines();
    EXPECT_EQ(!trace.empty(), c.board_driven) << c.what;
    if (!trace.empty()) {
      EXPECT_EQ(trace.back(), "OUT 378 00") << c.what;
    }
  }
  EXPECT_NE(Run({"--cycles", "10", "--chip", "16F84"}, "", 300)
                .err.find("; nothing was run; the board is off"),
            std::string::npos);
}

}  // namespace
