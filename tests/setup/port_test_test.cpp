// The port register test, over a recording port and over the simulated board.
#include "setup/port_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/services.h"
#include "common/sim/board.h"
#include "tests/support/temp_drive_root.h"

namespace {

using Access = qd::RecordingPort::Access;

// An expected write to a port register, in the form the recording port keeps its accesses, so a
// whole exchange can be compared as one list.
Access Out(std::uint16_t address, std::uint8_t value) {
  return {true, address, value};
}
// An expected read. Its value is 0, which suits the tests that compare reads, as they queue no
// answers.
Access In(std::uint16_t address) {
  return {false, address, 0};
}

// Runs the whole register test once per call, from the opening pulse to the keys' final Enter, and
// leaves the screen, the state and the recorded port traffic to be examined. A test may run it
// several times: each run gets new services and a cleared state, and only the drive root is
// shared.
class PortTestTest : public ::testing::Test {
 protected:
  // Runs the test to its Enter with the keys given and ACK answers for the reads.
  void RunWithRecording(const std::string& keys, const std::vector<std::uint8_t>& reads = {}) {
    auto port = std::make_unique<qd::RecordingPort>();
    port->reads = reads;
    // The raw pointer has to be taken before the port is moved away. The services own the port
    // from then on, so the pointer is good until the next run replaces them.
    recording_ = port.get();
    Start(keys, std::move(port));
  }
  void RunWithBoard(const std::string& keys) { Start(keys, qd::MakeSimBoard({})); }

  std::string Text(int row, int column, std::size_t length) {
    return services_->screen.RowText(row).substr(static_cast<std::size_t>(column - 1), length);
  }
  int Colour(int row, int column) { return services_->screen.CellAt(row, column).colour; }
  // The accesses after the opening pulse (FFh then 00h to 378h).
  std::vector<Access> AccessesAfterPulse() {
    // Checking and dropping the pulse here lets the tests list just the traffic their keys cause.
    const auto& all = recording_->accesses;
    EXPECT_GE(all.size(), 2u);
    EXPECT_EQ(all[0], Out(0x378, 0xFF));
    EXPECT_EQ(all[1], Out(0x378, 0x00));
    return {all.begin() + 2, all.end()};
  }

  qdtest::TempDriveRoot root_;
  std::unique_ptr<qd::Services> services_;
  qd::RecordingPort* recording_ = nullptr;
  qdsetup::PortTestState state_;

 private:
  void Start(const std::string& keys, std::unique_ptr<qd::Port> port) {
    // New services also mean a new console, so BeepCount starts from nothing in each run.
    services_ = qd::MakeTestServices("QDSET06", root_.Root(), keys, std::move(port));
    state_ = {};
    qdsetup::RunPortTest(state_, *services_);
  }
};

// Key 2 sets bit 1, so the pattern is 0x02. Each P carries it to the next register, 378, 278, 3BC
// and round to 378 again, with a write followed by a read one address above. Enter adds a lone
// write of 0.
TEST_F(PortTestTest, PStepsThroughTheRegistersWritingThePatternAtOnce) {
  RunWithRecording("2PPP\n");
  EXPECT_EQ(AccessesAfterPulse(),
            (std::vector<Access>{Out(0x378, 0x02), In(0x379), Out(0x278, 0x02), In(0x279),
                                 Out(0x3BC, 0x02), In(0x3BD), Out(0x378, 0x02), In(0x379),
                                 Out(0x378, 0x00)}));
  EXPECT_EQ(state_.PortRegisterIndex, 1);
  EXPECT_EQ(state_.PortAddress, 0x378);
  EXPECT_EQ(Text(20, 53, 17), "PORT REGISTER 378");
  EXPECT_EQ(Colour(20, 67), 15);
}

// Every key makes one read, P included. The count is cleared before P's own read, so that read
// (0x00 to 0x40) and the one for the last 1 (0x40 to 0x00) give 2. Without the clearing, the count
// would have passed five and found read-back.
TEST_F(PortTestTest, PClearsTheChangeCountAndTheReadBack) {
  // Four changes, then P: two more changes are not five since P.
  RunWithRecording("1111P1\n", {0x40, 0x00, 0x40, 0x00, 0x40, 0x00});
  EXPECT_EQ(state_.AckChangeCount, 2);
  EXPECT_EQ(state_.ReadbackFlag, 0);
  EXPECT_EQ(services_->console->BeepCount(), 0);
  EXPECT_EQ(Text(21, 53, 24), "VERIFYING NOT YET ACTIVE");
}

// The fifth 1 finds read-back, then P's read repeats 0x40. The count stays 0 only because the last
// ACK level is remembered across P; forgotten, the 0x40 would count as a change.
TEST_F(PortTestTest, PAfterReadBackWasFoundForgetsIt) {
  RunWithRecording("11111P\n", {0x40, 0x00, 0x40, 0x00, 0x40, 0x40});
  EXPECT_EQ(state_.ReadbackFlag, 0);
  EXPECT_EQ(state_.AckChangeCount, 0);
  EXPECT_EQ(state_.PortAddress, 0x278);
  EXPECT_EQ(Text(21, 53, 24), "VERIFYING NOT YET ACTIVE");
  EXPECT_EQ(Colour(21, 53), 11);
}

// Ignored keys cause no port access at all, not even a read, so only p and Enter show in the list.
TEST_F(PortTestTest, LowerCasePActsAsPAndOtherKeysAreIgnored) {
  RunWithRecording("p{UP}{DOWN}x6 0\n");
  EXPECT_EQ(AccessesAfterPulse(),
            (std::vector<Access>{Out(0x278, 0x00), In(0x279), Out(0x278, 0x00)}));
  EXPECT_EQ(state_.PortRegisterIndex, 2);
}

TEST_F(PortTestTest, EnterSwitchesEveryLineOff) {
  RunWithRecording("1245\n");
  const std::vector<Access> accesses = AccessesAfterPulse();
  ASSERT_GE(accesses.size(), 2u);
  // Third from the end is the last key's write, before its status read and Enter's 0. Keys 1, 2, 4
  // and 5 give 0x01 + 0x02 + 0x08 + 0x10 = 0x1B.
  EXPECT_EQ(accesses[accesses.size() - 3], Out(0x378, 0x1B));
  EXPECT_EQ(accesses.back(), Out(0x378, 0x00));
  // The flags stay as they were; only the port is switched off.
  EXPECT_EQ(qdsetup::OutputPattern(state_), 0x1B);
}

TEST_F(PortTestTest, PinTextsFollowTheLines) {
  struct Case {
    const char* keys;
    const char* pin4;
    int pin4_colour;
    const char* pin13;
    int pin13_colour;
    const char* pin12;
    int pin12_colour;
    const char* expected_response;
  };
  const Case cases[] = {
      {"", "5V ", 14, " 0V", 10, " 0V", 10, " 0 "},
      {"4", "0V ", 10, " 0V", 10, " 0V", 10, " 0 "},
      {"45", "0V ", 10, " 0V", 10, " 0V", 10, " 0 "},
      {"145", "0V ", 10, " 5V", 14, " 0V", 10, " 1 "},
      {"5", "12V", 12, " 0V", 10, " 0V", 10, " 0 "},
      {"15", "12V", 12, " 5V", 14, " 0V", 10, " 1 "},
      {"25", "12V", 12, " 0V", 10, " 5V", 14, " 0 "},
      {"12", "5V ", 14, " 0V", 10, " 0V", 10, " 0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    RunWithRecording(std::string(c.keys) + "\n");
    EXPECT_EQ(Text(21, 39, 3), c.pin4);
    EXPECT_EQ(Colour(21, 39), c.pin4_colour);
    EXPECT_EQ(Text(21, 21, 3), c.pin13);
    // The text begins with a blank in column 21, so the colour is taken from the digit in column
    // 22.
    EXPECT_EQ(Colour(21, 22), c.pin13_colour);
    EXPECT_EQ(Text(21, 26, 3), c.pin12);
    EXPECT_EQ(Colour(21, 27), c.pin12_colour);
    EXPECT_EQ(Text(16, 75, 3), c.expected_response);
    // Each line's level on the EXPECTED OUTPUT row.
    const std::string keys = c.keys;
    for (int line = 0; line < 5; ++line) {
      const bool on = keys.find(static_cast<char>('1' + line)) != std::string::npos;
      EXPECT_EQ(Text(18, 22 + 5 * line, 2), on ? "5V" : "0V") << line;
      EXPECT_EQ(Colour(18, 22 + 5 * line), on ? 14 : 10) << line;
    }
  }
}

TEST_F(PortTestTest, PageShowsItsTableAndNoReadingBeforeTheFirstKey) {
  RunWithRecording("\n");
  EXPECT_EQ(services_->screen.RowText(3).find("TEST AND SET OUTPUT PORT REGISTER"),
            22u);  // column 23
  EXPECT_EQ(Text(2, 6, 67), "****** SETUP ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN V2.4 ******");
  EXPECT_EQ(Text(14, 3, 41), "KEYBOARD KEY        1    2    3    4    5");
  EXPECT_EQ(Colour(23, 3), 10);
  EXPECT_EQ(Text(17, 75, 3), " 0 ");  // ACTUAL CPU RESPONSE
  EXPECT_EQ(Text(21, 53, 24), "VERIFYING NOT YET ACTIVE");
}

TEST_F(PortTestTest, TheSimulatedBoardIsFoundToReadBackOnTheFifthChange) {
  RunWithBoard("51111\n");
  EXPECT_EQ(state_.AckChangeCount, 4);
  EXPECT_EQ(state_.ReadbackFlag, 0);
  EXPECT_EQ(services_->console->BeepCount(), 0);
  EXPECT_EQ(Text(21, 53, 24), "VERIFYING NOT YET ACTIVE");

  RunWithBoard("511111\n");
  EXPECT_EQ(state_.ReadbackFlag, 1);
  EXPECT_EQ(services_->console->BeepCount(), 1);
  EXPECT_EQ(Text(21, 51, 28), "* VERIFYING OK ON PORT 378 *");
  EXPECT_EQ(Colour(21, 53), 14);
  EXPECT_EQ(Text(17, 75, 3), " 1 ");

  // Read-back stays found as changes go on, and the sixth change beeps once more.
  RunWithBoard("5111111\n");  // a sixth change: ACK low, blanks for markers
  EXPECT_EQ(state_.ReadbackFlag, 1);
  EXPECT_EQ(services_->console->BeepCount(), 2);
  EXPECT_EQ(Text(21, 51, 28), "  VERIFYING OK ON PORT 378  ");
}

// Without a board to meter, a newcomer learns from one line which keys show
// the simulated board reading back; a real port's page has no such line.
TEST_F(PortTestTest, TheSimulatedBoardNamesTheKeysThatFindReadBack) {
  for (const char* board : {"sim", "ppdev"}) {
    auto services = qd::MakeTestServices("QDSET06", root_.Root(), "\n");
    services->settings.board = board;
    services->settings.parport = (root_.Path() / "parport0").string();  // never a path in /dev
    qdsetup::PortTestState state;
    qdsetup::RunPortTest(state, *services);
    const std::string row = services->screen.RowText(22);
    if (std::string(board) == "sim") {
      EXPECT_EQ(row.substr(2, 64), "SIMULATED BOARD: PRESS 5, THEN 1 FIVE TIMES, TO DETECT READ-BACK");
      EXPECT_EQ(services->screen.CellAt(22, 3).colour, 10);
    } else {
      EXPECT_EQ(row, std::string(80, ' '));
    }
  }
}

TEST_F(PortTestTest, WithoutProgrammingVoltageAckDoesNotFollow) {
  RunWithBoard("11111\n");
  EXPECT_EQ(state_.ReadbackFlag, 0);
}

}  // namespace

namespace {

// While another process holds the board the test drives nothing and says who
// holds it; any key tries again.
TEST(PortTestBoardHeld, WaitsForTheBoardWithNothingSent) {
  qdtest::TempDriveRoot root;
  auto port = std::make_unique<qd::RecordingPort>();
  qd::RecordingPort* recording = port.get();
  auto services = qd::MakeTestServices("QDSET06", root.Root(), " ", std::move(port));
  // The lock is held until the end of the test, so it is still taken when the page runs. Holding
  // it from this same process is enough to keep the page out.
  auto other = qd::BoardLock::Take(qd::BoardLock::PathFor(services->settings, 1), 0);
  ASSERT_NE(other, nullptr);
  qdsetup::PortTestState state;
  // The single space is used up on one more try, which finds the board still held; the next wait
  // has no key left and ends the program.
  EXPECT_THROW(qdsetup::RunPortTest(state, *services), qd::ProgramExit);  // the keys ran out
  EXPECT_EQ(services->screen.RowText(8).substr(24, 30), "THE PROGRAMMER BOARD IS IN USE");
  EXPECT_EQ(services->screen.RowText(10).substr(3, 31), "THE BOARD IS IN USE BY PROCESS ");
  // Not even the opening pulse may go out before the board is obtained.
  EXPECT_TRUE(recording->accesses.empty());
}

}  // namespace
