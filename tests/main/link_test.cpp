// The link's port sequences, written against a recording port and a clock
// that notes every timer read in the same list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/services.h"
#include "common/programmer/link.h"
#include "tests/support/temp_drive_root.h"

namespace {

struct Event {
  char kind;  // 'W' write, 'R' read, 'T' timer read
  std::uint16_t address;
  std::uint8_t value;
};

class EventPort final : public qd::Port {
 public:
  EventPort(std::vector<Event>& events, std::vector<std::uint8_t>& answers)
      : events_(events), answers_(answers) {}
  void Out(std::uint16_t address, std::uint8_t value) override {
    events_.push_back({'W', address, value});
  }
  std::uint8_t In(std::uint16_t address) override {
    std::uint8_t value = next_ < answers_.size() ? answers_[next_++] : 0;
    events_.push_back({'R', address, value});
    return value;
  }

 private:
  std::vector<Event>& events_;
  std::vector<std::uint8_t>& answers_;
  std::size_t next_ = 0;
};

// A fake monotonic clock and sleeper: every timer read costs read_ns and is
// noted as T, every sleep is noted as S and wakes late_ns after its deadline.
class EventClock final : public qd::Clock {
 public:
  explicit EventClock(std::vector<Event>& events) : events_(events) {}
  double Timer() override {
    events_.push_back({'T', 0, 0});
    now_ns += read_ns;
    return static_cast<double>(now_ns) / 1e9;
  }
  std::string Date() override { return "01-02-2003"; }
  std::string Time() override { return "12:34:56"; }
  std::int64_t MonotonicNs() override { return now_ns; }
  void SleepUntilNs(std::int64_t deadline_ns) override {
    events_.push_back({'S', 0, 0});
    woke_ns = std::max(now_ns, deadline_ns + late_ns);
    now_ns = woke_ns;
  }

  std::int64_t now_ns = 0;
  std::int64_t read_ns = 1000;
  std::int64_t late_ns = 0;
  std::int64_t woke_ns = -1;  // when the last sleep ended

 private:
  std::vector<Event>& events_;
};

class Link : public ::testing::Test {
 protected:
  void SetUp() override { Start(""); }
  void Start(const std::string& keys) {
    services_ = qd::MakeTestServices("QDMAIN02", root_.Root(), keys,
                                     std::make_unique<EventPort>(events_, answers_));
    auto clock = std::make_unique<EventClock>(events_);
    clock_ = clock.get();
    services_->clock = std::move(clock);
  }
  int Count(char kind) const {
    int n = 0;
    for (const Event& e : events_) n += e.kind == kind;
    return n;
  }

  // Writes as two hexadecimal digits and timer reads as T, in order.
  std::string Trace() const {
    std::string text;
    for (const Event& e : events_) {
      if (!text.empty()) text += ' ';
      if (e.kind == 'T' || e.kind == 'S') {
        text += e.kind;
        continue;
      }
      char digits[16];
      std::snprintf(digits, sizeof digits, "%s%02X", e.kind == 'R' ? "R" : "", e.value);
      text += digits;
    }
    return text;
  }

  // The data bit of every rising clock edge as 0 or 1, and a W for every
  // programming wait (DA7 raised).
  std::string Clocked() const {
    std::string bits;
    std::uint8_t last = 0;
    for (const Event& e : events_) {
      if (e.kind != 'W') continue;
      if ((e.value & qd::pic::kLineWaitMarker) != 0 && (last & qd::pic::kLineWaitMarker) == 0) bits += 'W';
      if ((e.value & qd::pic::kLineClock) != 0 && (last & qd::pic::kLineClock) == 0) {
        bits += (e.value & qd::pic::kLineData) != 0 ? '1' : '0';
      }
      last = e.value;
    }
    return bits;
  }

  static std::string Bits(std::uint32_t value, int count) {
    std::string bits;
    for (int i = 0; i < count; ++i, value /= 2) bits += (value & 1) != 0 ? '1' : '0';
    return bits;
  }
  static std::string Command(std::uint32_t command) { return Bits(command, 6); }
  static std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  }

  // ACK answers for a 16-clock read of `frame`.
  void AnswerFrame(std::uint32_t frame) {
    for (int i = 0; i < 16; ++i) answers_.push_back((frame >> i) & 1 ? qd::pic::kStatusAck : 0);
  }

  qdtest::TempDriveRoot root_;
  std::vector<Event> events_;
  std::vector<std::uint8_t> answers_;
  std::unique_ptr<qd::Services> services_;
  EventClock* clock_ = nullptr;
  qd::programmer::LinkState link_;
};

// The data held after each falling edge, and the gap before the next command
// or frame, are one timer read each on a clock that moves a microsecond a read.
TEST_F(Link, SendBitsRaisesTheClockOverEachDataBitForOneTimerRead) {
  qd::programmer::PortSendBits(link_, *services_, 2, 6);
  EXPECT_EQ(Trace(), "12 T 10 T 13 T 11 T 12 T 10 T 12 T 10 T 12 T 10 T 12 T 10");
  EXPECT_EQ(link_.LastOutput, 0x10);
  events_.clear();
  qd::programmer::PortSendBits(link_, *services_, 1, 1);
  EXPECT_EQ(Trace(), "T 13 T 11");
  // A gap that has passed already costs nothing.
  events_.clear();
  clock_->now_ns += 1000;
  qd::programmer::PortReadWord(link_, *services_);
  EXPECT_EQ(Trace().substr(0, 17), "12 T 10 T R00 12 ");
}

// A wait of TimingCount + 1 reads is the time those reads stood for when setup
// counted them, however long a read takes now and however late a sleep wakes.
TEST_F(Link, DelaysAreDeadlinesThatSleepThenSpin) {
  struct Case {
    double timing_count;
    std::int64_t read_ns, late_ns;
    std::int64_t wait_ns;  // (TimingCount + 1) / (100 x TimingCount) seconds
  };
  for (const Case& c : {Case{10000, 1000, 0, 10'001'000}, Case{10000, 30, 60'000, 10'001'000},
                        Case{1, 1000, 0, 20'000'000}, Case{3, 2500, 5'000'000, 13'333'334},
                        Case{2.5, 700, 0, 16'000'000}, Case{123456, 45'000, 0, 10'000'082}}) {
    SCOPED_TRACE(::testing::Message() << "TimingCount " << c.timing_count << ", reads of "
                                      << c.read_ns << " ns, waking " << c.late_ns << " ns late");
    events_.clear();
    clock_->now_ns = 5'000'000'000;
    clock_->read_ns = c.read_ns;
    clock_->late_ns = c.late_ns;
    link_.TimingCount = c.timing_count;
    qd::programmer::LinkDelay(link_, *services_);
    const std::int64_t deadline = 5'000'000'000 + c.wait_ns;
    EXPECT_GE(clock_->now_ns, deadline);                         // never early
    EXPECT_LE(clock_->now_ns, std::max(clock_->woke_ns, deadline) + c.read_ns);  // nor read on past it
    EXPECT_EQ(Trace().substr(0, 2), "S ");                       // one sleep, first
    EXPECT_EQ(Count('S'), 1);
    const std::int64_t spun = clock_->now_ns - clock_->woke_ns;
    EXPECT_LE(spun, qd::kSpinMarginNs + c.read_ns);
  }

  // Short waits only spin; a TimingCount of 0 is one timer read.
  for (std::int64_t wait_ns : {0L, 1L, 150'000L, qd::kSleepThresholdNs}) {
    events_.clear();
    clock_->now_ns = 0;
    clock_->read_ns = 1000;
    qd::WaitUntil(*clock_, wait_ns);
    EXPECT_EQ(Count('S'), 0) << wait_ns;
    EXPECT_EQ(Count('T'), std::max<std::int64_t>(1, (wait_ns + 999) / 1000)) << wait_ns;
  }
  events_.clear();
  link_.TimingCount = 0;
  qd::programmer::LinkDelay(link_, *services_);
  EXPECT_EQ(Trace(), "T");

  link_.TimingCount = 0;
  qd::programmer::PortSendBits(link_, *services_, 1, 1);
  events_.clear();
  qd::programmer::ProgramPulseDelay(link_, *services_);
  EXPECT_EQ(Trace(), "91 T 11");
  EXPECT_EQ(link_.LastOutput, 0x11);
}

// On the virtual clock a wait sleeps through all but its last reads and ends
// where the counted reads used to: virtual time runs as it always has.
TEST_F(Link, OnTheVirtualClockAWaitEndsWhereItsCountedReadsDid) {
  services_->clock = qd::MakeVirtualClock();  // 12:00:00, a microsecond a read
  link_.TimingCount = 10000;
  qd::programmer::LinkDelay(link_, *services_);
  EXPECT_DOUBLE_EQ(services_->clock->Timer(), 43200.010001);
  link_.TimingCount = 0;
  qd::programmer::LinkDelay(link_, *services_);
  EXPECT_DOUBLE_EQ(services_->clock->Timer(), 43200.010003);
}

TEST_F(Link, EntersAndLeavesProgrammingMode) {
  qd::programmer::EnterProgramMode(link_, *services_);
  EXPECT_EQ(Trace(), "18 T 10");
  // The first clock after the longest Thld0, 5 us.
  qd::programmer::PortSendBits(link_, *services_, 0, 1);
  EXPECT_EQ(Trace(), "18 T 10 T T T T T 12 T 10");
  Start("x");
  link_ = {};  // a program of its own, on a clock of its own
  events_.clear();
  services_->screen.SetColour(14);
  qd::programmer::LeaveProgramMode(link_, *services_);
  EXPECT_EQ(Trace(), "08 T T 00");
  EXPECT_EQ(services_->screen.RowText(21).substr(23, 27), "ANY KEY PRESS RESTORES MENU");
  EXPECT_EQ(services_->screen.CellAt(21, 24).colour, 14);
  // The key was taken: the next wait finds none.
  EXPECT_THROW(services_->console->ReadKey(), qd::ProgramExit);
}

TEST_F(Link, SendsWordsDoubledWithoutReadingWhenReadbackIsOff) {
  link_.ReadbackFlag = 0;
  link_.VerifyErrorCount = 3;
  // An odd byte count: the last word has 0 as its low byte.
  qd::programmer::SendProgramBlock(link_, *services_, std::string("\x3F\xFF\x12", 3), "C:\\PIC\\A.OBJ", "PIC");
  const std::string word = Command(2) + "%" + Command(8) + "W" + Command(6);
  auto with = [&](std::uint32_t frame) {
    std::string text = word;
    text.replace(text.find('%'), 1, Bits(frame, 16));
    return text;
  };
  EXPECT_EQ(Clocked(), with(0x7FFE) + with(2 * 0x1200));
  for (const Event& e : events_) EXPECT_NE(e.kind, 'R');
  EXPECT_EQ(link_.VerifyErrorCount, 0);
  EXPECT_EQ(services_->screen.RowText(15).substr(17, 41), "SENDING C:\\PIC\\A.OBJ TO PIC AT 12:34:56  ");
  EXPECT_EQ(services_->screen.CellAt(15, 18).colour, 14);
}

TEST_F(Link, VerifyReEntersProgrammingModeAndReadsWithoutProgramming) {
  link_.ReadbackFlag = 1;
  const std::string bytes("\x3F\xFF\x00\x00\x12\x34", 6);
  AnswerFrame(2 * 0x3FFF);
  AnswerFrame(2 * 0x0001);  // the second word reads wrong
  AnswerFrame(2 * 0x1234);
  qd::programmer::SendProgramBlock(link_, *services_, bytes, "A", "PIC");
  EXPECT_EQ(link_.VerifyErrorCount, 1);
  const std::string trace = Clocked();
  const std::string read = Command(4) + std::string(16, '0') + Command(6);
  EXPECT_EQ(trace.substr(trace.size() - 3 * read.size() - 1), "W" + Repeat(read, 3));
  // The re-entry into programming mode between the wait and the first read.
  std::string writes;
  for (const Event& e : events_) {
    if (e.kind == 'W') writes += std::to_string(e.value) + ",";
  }
  EXPECT_NE(writes.find("144,16,24,16,18,16,"), std::string::npos);
}

TEST_F(Link, ConfigurationGoesOutByTheEraseSequenceThenThePublishedWrite) {
  qd::programmer::SendConfigWord(link_, *services_, 0x3FF1);
  const std::string load = Command(0) + Bits(2 * 0x3FF1, 16) + Repeat(Command(6), 7);
  EXPECT_EQ(Clocked(), load + Command(1) + Command(7) + Command(8) + "W" + Command(1) + Command(7) +
                           load + Command(8) + "W");
}

TEST_F(Link, IdWordsGoToTheConfigurationAreaAndReadBackFromIt) {
  qd::programmer::SendIdWords(link_, *services_, {1, 2, 3, 0x3FFF});
  auto word = [&](int command, int id) {
    return Command(command) + Bits(2 * static_cast<std::uint32_t>(id), 16) + Command(8) + "W" + Command(6);
  };
  EXPECT_EQ(Clocked(), word(0, 1) + word(2, 2) + word(2, 3) + word(2, 0x3FFF));
  events_.clear();
  for (int id : {5, 6, 7, 8}) AnswerFrame(2 * static_cast<std::uint32_t>(id));
  EXPECT_EQ(qd::programmer::ReadIdWords(link_, *services_), (std::array<int, 4>{5, 6, 7, 8}));
  EXPECT_EQ(Clocked(), Command(0) + Bits(2 * 0x3FFF, 16) +
                           Repeat(Command(4) + std::string(16, '0') + Command(6), 4));
}

TEST_F(Link, ConfigurationIsReadBackFrom2007h) {
  AnswerFrame(2 * 0x3FF1);
  EXPECT_EQ(qd::programmer::ReadBackConfig(link_, *services_), 0x3FF1);
  // The settle after entering, then the rest of the Thld0 before the first clock.
  EXPECT_EQ(Trace().rfind("18 T 10 T T T T T 12", 0), 0u);
  EXPECT_EQ(Clocked(), Command(0) + Bits(2 * 0x3FFF, 16) + Repeat(Command(6), 7) + Command(4) +
                           std::string(16, '0'));
}

TEST_F(Link, ReadsDataBytesFromFrameBits1To8) {
  AnswerFrame(0x01FE);
  EXPECT_EQ(qd::programmer::ReadDataByte(link_, *services_), 255);
  EXPECT_EQ(Clocked(), Command(5) + std::string(16, '0') + Command(6));
  AnswerFrame(0xFE01 & 0x7FFF);  // start and stop bits and bits 9.. do not count
  EXPECT_EQ(qd::programmer::ReadDataByte(link_, *services_), 0);
  EXPECT_EQ(link_.FrameRegister, 0x7E01u);
}

TEST_F(Link, SendsDataBytesAsLoadFrameProgramAndStep) {
  qd::programmer::SendDataByte(link_, *services_, 0x41);
  EXPECT_EQ(Clocked(), Command(3) + Bits(2 * 0x41, 16) + Command(8) + "W" + Command(6));
}

TEST_F(Link, TheSecondPortRegisterWrites278hAndReads279h) {
  link_.PortRegisterIndex = 2;
  link_.PortBase = 0x278;
  link_.StatusPort = 0x279;
  link_.ReadbackFlag = 1;
  qd::programmer::EnterProgramMode(link_, *services_);
  qd::programmer::SendProgramBlock(link_, *services_, "ab", "A", "PIC");
  qd::programmer::ReadDataByte(link_, *services_);
  qd::programmer::SwitchBoardOff(link_, *services_);
  int reads = 0;
  for (const Event& e : events_) {
    if (e.kind == 'T' || e.kind == 'S') continue;
    EXPECT_EQ(e.address, e.kind == 'W' ? 0x278 : 0x279);
    reads += e.kind == 'R';
  }
  EXPECT_EQ(reads, 32);
}

}  // namespace
