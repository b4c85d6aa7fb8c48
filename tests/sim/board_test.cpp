// The simulated board's lines and the simulated chip's serial programming
// mode, driven bit by bit as a programmer would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/sim/board.h"
#include "tests/sim/wire.h"
#include "tests/support/temp_drive_root.h"

namespace {

using sim_test::kData;
using sim_test::kStatus;
using sim_test::Wire;

qd::SimOptions Options(const std::string& chip = "16F84", const std::string& fault = "") {
  qd::SimOptions options;
  options.chip = chip;
  options.fault = fault;
  return options;
}


// Bit 0 of the data port is the data line and bit 4 the programming voltage. Only with both set
// does ACK, bit 6 of the status, rise: 11h and 19h turn 3Fh into 7Fh, while 18h lacks the data and
// 09h the voltage. The same must hold with no chip in the socket.
TEST(SimBoardLines, AckIsTheDataLineOnlyWhileTheProgrammingVoltageIsOn) {
  for (const std::string chip : {"16F84", "none"}) {
    SCOPED_TRACE(chip);
    qd::SimBoard board(Options(chip));
    struct Case {
      std::uint8_t out;
      std::uint8_t status;
    };
    // DA3 holds the reset pin low but the data line still reaches ACK.
    for (const Case c : {Case{0x00, 0x3F}, Case{0x01, 0x3F}, Case{0x10, 0x3F}, Case{0x11, 0x7F},
                         Case{0x19, 0x7F}, Case{0x18, 0x3F}, Case{0x09, 0x3F}}) {
      board.Out(kData, c.out);
      EXPECT_EQ(board.In(kStatus), c.status) << "after " << int(c.out);
    }
    EXPECT_EQ(board.In(0x279), qd::kEmptyPortReading);  // no board on the other registers
    // The value that raises ACK when written to the board's own data port. Sent to another port it
    // must have no effect, so the status still shows ACK low.
    board.Out(0x278, 0x11);
    board.Out(kData, 0x00);
    EXPECT_EQ(board.In(kStatus), 0x3F);
  }
  // With this fault the board ignores the 11h that gave 7Fh above.
  qd::SimBoard deaf(Options("16F84", "noack"));
  deaf.Out(kData, 0x11);
  EXPECT_EQ(deaf.In(kStatus), 0x3F);
}

// Each case is a series of data port values. Entry needs bit 3 (reset held) just before and then
// bit 4 alone: 00h, 10h fails for want of the reset, 11h has data high and 12h has the clock high.
// Once in the mode, a change of the data line keeps it, while dropping the voltage ends it.
TEST(SimBoardLines, ProgrammingModeOnlyFromResetHeldToTheVoltageWithClockAndDataLow) {
  struct Case {
    std::vector<std::uint8_t> outs;
    bool in_mode;
  };
  const Case cases[] = {
      {{0x18, 0x10}, true},  {{0x08, 0x10}, true},  {{0x00, 0x10}, false},
      {{0x18, 0x11}, false}, {{0x18, 0x12}, false}, {{0x18, 0x10, 0x08}, false},
      {{0x18, 0x10, 0x00}, false}, {{0x18, 0x10, 0x11, 0x10}, true},
  };
  for (const Case& c : cases) {
    // A new board for each case, so that no mode or line level carries over from the one before.
    qd::SimBoard board(Options());
    for (std::uint8_t out : c.outs) board.Out(kData, out);
    EXPECT_EQ(board.Chip()->InProgrammingMode(), c.in_mode) << ::testing::PrintToString(c.outs);
  }
}

TEST(SimChip, ProgramsReadsAndStepsThroughProgramMemory) {
  qd::SimBoard board(Options());
  Wire wire{board};
  wire.Enter();
  for (std::uint16_t word : {0x2805, 0x0000, 0x3FFF, 0x1234}) wire.ProgramWord(word);
  // ProgramWord steps the address after each word, so it stands at 4 here. Entering again first
  // ends the open session, then starts a new one at the beginning of program memory.
  wire.Enter();  // back to address 0
  // A frame is 16 bits: a start bit of 0, the 14 bits of the word from the lowest up, and a stop
  // bit of 0. Read as a number it is twice the word, so 2805h comes back as 500Ah.
  EXPECT_EQ(wire.Read(4), 2u * 0x2805);
  wire.Increment();
  EXPECT_EQ(wire.Read(4), 0u);
  wire.Increment();
  EXPECT_EQ(wire.Read(4), 2u * 0x3FFF);
  wire.Increment();
  EXPECT_EQ(wire.Read(4), 2u * 0x1234);
  wire.Increment();
  EXPECT_EQ(wire.Read(4), 2u * 0x3FFF);  // erased
  wire.Leave();
  EXPECT_EQ(board.Chip()->program[3], 0x1234);
  EXPECT_TRUE(board.Violations().empty());
}

TEST(SimChip, ProgramMemoryIsAliasedByItsSize) {
  qd::SimBoard board(Options("16F873"));
  Wire wire{board};
  wire.Enter();
  // This chip has 4096 words of program memory, so address 4101 reaches word 5. The increment
  // inside ProgramWord then leaves the address on word 6, which is still erased.
  wire.Increment(4096 + 5);
  wire.ProgramWord(0x0ABC);
  EXPECT_EQ(board.Chip()->program[5], 0x0ABC);
  EXPECT_EQ(wire.Read(4), 2u * 0x3FFF);  // word 6
}

TEST(SimChip, AddressWrapsInProgramMemoryAndInTheConfigurationArea) {
  qd::SimBoard board(Options("16F877"));
  Wire wire{board};
  wire.Enter();
  wire.Increment(0x2000);  // 1FFFh wraps to 0
  EXPECT_EQ(board.Chip()->Address(), 0x0000);
  // Command 0 moves the address to 2000h as well as loading a word. From there 1FFFh increments
  // reach 3FFFh, and one more wraps within the configuration area.
  wire.Load(0, 0x3FFF);
  EXPECT_EQ(board.Chip()->Address(), 0x2000);
  wire.Increment(0x1FFF);
  EXPECT_EQ(board.Chip()->Address(), 0x3FFF);
  wire.Increment();
  EXPECT_EQ(board.Chip()->Address(), 0x2000);  // never back to program memory
  EXPECT_TRUE(board.Violations().empty());
}

TEST(SimChip, DataMemoryTakesTheLoadedByte) {
  qd::SimBoard board(Options("16F876"));
  Wire wire{board};
  wire.Enter();
  // 0141h loses its bit 8 and is stored as 41h, which reads back as the frame 82h.
  wire.Load(3, 0x0141);  // only the 8 data bits count
  wire.Command(8);
  wire.Increment();
  wire.Load(3, 0x00);
  wire.Command(8);
  wire.Enter();
  EXPECT_EQ(wire.Read(5), 2u * 0x41);
  wire.Increment();
  EXPECT_EQ(wire.Read(5), 0u);
  wire.Increment();
  // The third byte was never written and shows the erased value, which tells it apart from the 00h
  // written to the second.
  EXPECT_EQ(wire.Read(5), 2u * 0xFF);
  // Data and program memory share the address counter, so a data write at address 0 must leave
  // program word 0 alone.
  EXPECT_EQ(board.Chip()->program[0], qd::pic::kErasedWord);
  EXPECT_TRUE(board.Violations().empty());
}

TEST(SimChip, TheEraseSequenceClearsEverythingAndKeepsTheLoadedConfiguration) {
  qd::SimBoard board(Options("16F84"));
  Wire wire{board};
  wire.Enter();
  wire.ProgramWord(0x0123);
  wire.Load(3, 0x55);
  wire.Command(8);
  // Fills the configuration latch and steps seven times to 2007h, then sends the 1, 7, 8, 1, 7
  // sequence that erases the chip. The program word and data byte written before it must be gone,
  // while the configuration loaded for it survives.
  wire.SendConfig(0x3FF1);
  wire.Enter();
  EXPECT_EQ(wire.Read(4), 2u * 0x3FFF);
  EXPECT_EQ(wire.Read(5) / 2, 0xFFu);
  // The only way into the configuration area is command 0, which loads a word too. No Begin
  // Programming follows, so that word is not written.
  wire.Load(0, 0x3FFF);
  wire.Increment(7);
  EXPECT_EQ(wire.Read(4) / 2, 0x3FF1u);
  EXPECT_TRUE(board.Violations().empty());
}

// The 16C84 holds bits 4..0 of its configuration word; by its data sheet the
// unimplemented bits 13..5 read as 1. The others hold all fourteen.
TEST(SimChip, TheConfigurationWordReadsAsEachChipHoldsIt) {
  // 0011h has bits 4 and 0 set. The 16C84 keeps those five low bits and reads the upper nine as 1,
  // which gives 3FE0h + 11h = 3FF1h.
  for (const auto& [chip, read] : {std::pair{"16C84", 0x3FF1u}, std::pair{"16F84", 0x0011u},
                                   std::pair{"16F877", 0x0011u}}) {
    SCOPED_TRACE(chip);
    qd::SimBoard board(Options(chip));
    Wire wire{board};
    wire.Enter();
    wire.SendConfig(0x0011);
    wire.Enter();
    wire.Load(0, 0x3FFF);
    wire.Increment(7);
    EXPECT_EQ(wire.Read(4) / 2, read);
  }
}

// Protection is judged word by word from the configuration. Each case reads and writes one program
// word, reads a data byte, tries to lift the protection with an ordinary write, and then lifts it
// with the erase.
TEST(SimChip, CodeProtectionReadsZeroAndRefusesWritesUntilErased) {
  struct Case {
    const char* chip;
    std::uint16_t config;
    int word;        // a program word to try
    bool protected_; // whether that word is protected
    bool data_protected;
    std::uint16_t after_write;  // the word after an ordinary write of 3FFFh
  };
  // The boundary cases come in pairs. With 8192 words, protecting the upper 256 starts at 8192 -
  // 256 = 7936, so 7935 is still open. With 4096 words the upper half starts at 2048, so 2047 is
  // still open.
  const Case cases[] = {
      {"16F84", 0x000F, 0, true, false, 0x000F},     // all CP bits 0
      {"16F84", 0x3FEF, 0, false, false, 0x3FEF},    // bit 4 alone does not protect a 16F84
      {"16C84", 0x3FEF, 0, true, false, 0x3FEF},     // on a 16C84 it does
      {"16F877", 0x3F31, 8191, false, false, 0x3FFF},
      {"16F877", 0x2F21, 7935, false, false, 0x2FEF}, // CP 10: upper 256 words
      {"16F877", 0x2F21, 7936, true, false, 0x2FEF},
      {"16F873", 0x1F11, 2047, false, false, 0x1FDF}, // CP 01: upper half
      {"16F873", 0x1F11, 2048, true, false, 0x1FDF},
      {"16F873", 0x0F01, 0, true, false, 0x0FCF},     // CP 00: all
      {"16F874", 0x3E31, 0, false, true, 0x3EFF},     // CPD 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chip) + " config " + std::to_string(c.config) + " word " +
                 std::to_string(c.word));
    qd::SimBoard board(Options(c.chip));
    // Set directly in the chip, not over the wire: a word under protection would refuse the write,
    // and the test needs a known value beneath it.
    board.Chip()->program[static_cast<std::size_t>(c.word)] = 0x0AAA;
    board.Chip()->eeprom[0] = 0x5A;
    board.Chip()->config[7] = c.config;
    Wire wire{board};
    wire.Enter();
    wire.Increment(c.word);
    EXPECT_EQ(wire.Read(4) / 2, c.protected_ ? 0u : 0x0AAAu);
    wire.Load(2, 0x0555);
    wire.Command(8);
    // Checked in the chip itself, because over the wire a protected word reads 0 whether or not
    // the write went through.
    EXPECT_EQ(board.Chip()->program[static_cast<std::size_t>(c.word)], c.protected_ ? 0x0AAA : 0x0555);
    wire.Enter();
    EXPECT_EQ(wire.Read(5) / 2, c.data_protected ? 0u : 0x5Au);
    // An ordinary configuration write cannot lift protection; the erase can.
    wire.Load(0, 0x3FFF);
    // Command 0 has moved the address to 2000h, so seven steps reach the configuration word at
    // 2007h. Protection bits that are 0 stay 0 while the other bits take the 1s of 3FFFh: 2F21h
    // becomes 2FEFh, with bits 12 and 4 still clear.
    wire.Increment(7);
    wire.Command(8);
    EXPECT_EQ(board.Chip()->config[7], c.after_write);
    wire.Enter();
    // The erase restores the configuration to 3FFFh, but at the price of the program word, which
    // is blank afterwards.
    wire.SendConfig(0x3FFF);
    EXPECT_EQ(board.Chip()->config[7], 0x3FFF);
    EXPECT_EQ(board.Chip()->program[static_cast<std::size_t>(c.word)], qd::pic::kErasedWord);
    EXPECT_TRUE(board.Violations().empty());
  }
}

// Each case breaks one rule of the serial protocol in a fresh session and must be recorded exactly
// once. The drivers are lambdas without captures, so they fit a plain function pointer.
TEST(SimChip, CountsProtocolViolations) {
  struct Case {
    const char* what;
    void (*drive)(Wire&);
    const char* expected;  // the start of the one violation recorded
  };
  const Case cases[] = {
      {"a read then Begin Programming",
       [](Wire& w) {
         // A read fills no latch, so the Begin Programming after it has nothing to write.
         w.Read(4);
         w.Command(8);
       },
       "Begin Programming with no Load since the last one at address 0000"},
      {"two Begin Programming after one Load",
       [](Wire& w) {
         w.Load(2, 1);
         w.Command(8);
         // The first Begin Programming used up the load, and stepping the address does not renew
         // it. The message therefore names address 1.
         w.Increment();
         w.Command(8);
       },
       "Begin Programming with no Load since the last one at address 0001"},
      {"an undefined command", [](Wire& w) { w.Command(31); }, "undefined command 31"},
      {"a command left half sent",
       [](Wire& w) {
         // A command takes six clocks; dropping the voltage after three leaves it incomplete.
         w.Bits(2, 3);
         w.Leave();
       },
       "programming mode ended inside a command (3 of 6 clocks)"},
      {"a frame left half sent",
       [](Wire& w) {
         w.Command(2);
         w.Bits(0, 10);
         w.Leave();
       },
       "programming mode ended inside the data frame of command 2 (10 of 16 clocks)"},
      {"a read frame left half read",
       [](Wire& w) {
         w.Command(4);
         w.Bits(0, 5);
         // Entering again begins by holding the reset pin low, which ends the mode just as Leave
         // does.
         w.Enter();
       },
       "programming mode ended inside the data frame of command 4"},
      {"a command sent inside a frame",
       [](Wire& w) {
         // Command 2 expects a 16-bit frame, so the next 6 + 6 + 4 bits are taken as data. Command
         // 1 sets bit 0, and command 6, sent from bit 6 on, sets bits 7 and 8, which makes 0181h.
         // Its start bit is 1, hence the complaint.
         w.Command(2);
         w.Command(1);
         w.Command(6);
         w.Bits(0, 4);
       },
       "the data frame of command 2 (0181) lacks its start or stop bit 0"},
      {"a programming wait inside a frame",
       [](Wire& w) {
         w.Command(2);
         w.Bits(0, 8);
         // Bit 7 marks the start of a programming wait. Bit 4 stays on, so the mode itself does
         // not end, and 8 of the frame's 16 bits have gone.
         w.Out(0x90);
       },
       "a programming wait began inside a data frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qd::SimBoard board(Options());
    Wire wire{board};
    wire.Enter();
    c.drive(wire);
    // Exactly one, so that a single mistake does not set off a chain of others. It also guards the
    // access to the first element below.
    ASSERT_EQ(board.Violations().size(), 1u) << ::testing::PrintToString(board.Violations());
    // rfind with position 0 tests for a prefix, so an expected text may leave off the tail, such
    // as the clock count of the read frame.
    EXPECT_EQ(board.Violations()[0].rfind(c.expected, 0), 0u) << board.Violations()[0];
  }
}

TEST(SimChip, ThePortTestsTogglingOfSingleLinesIsNoViolation) {
  qd::SimBoard board(Options());
  // Keys 1 to 5 of the port test, one line at a time; DA3 gives way to DA4
  // once with the clock high (no entry) and once with clock and data low.
  for (std::uint8_t out : {0x01, 0x03, 0x02, 0x06, 0x0E, 0x1E, 0x16, 0x17, 0x1F, 0x1D, 0x1C, 0x18,
                           0x10, 0x11, 0x10, 0x11, 0x19, 0x09, 0x00}) {
    board.Out(kData, out);
  }
  EXPECT_TRUE(board.Violations().empty());
  EXPECT_EQ(board.Chip()->program[0], qd::pic::kErasedWord);
}

TEST(SimChip, AStuckWordKeepsItsOldValue) {
  qd::SimBoard board(Options("16F84", "stuck:2"));
  Wire wire{board};
  wire.Enter();
  // Words 0 to 3 in turn. Word 2 ignores its programming, while the address still steps past it,
  // so word 3 gets its value.
  for (int i = 0; i < 4; ++i) wire.ProgramWord(0x0100);
  EXPECT_EQ(board.Chip()->program[1], 0x0100);
  EXPECT_EQ(board.Chip()->program[2], qd::pic::kErasedWord);
  EXPECT_EQ(board.Chip()->program[3], 0x0100);
}

TEST(SimBoardOptions, UnknownChipsAndFaultsAreClearErrors) {
  // A fault is checked even with no chip in the socket, and a stuck word must lie inside the
  // chip's memory. The slow fault takes whole milliseconds: 0, fractions, negative values and
  // 60001 are refused.
  for (const auto& [chip, fault] : std::vector<std::pair<std::string, std::string>>{
           {"16F85", ""}, {"", "sticky"}, {"16F84", "stuck:"}, {"16F84", "stuck:x"},
           {"16F84", "stuck:9000"}, {"none", "stuck:x"}, {"16F84", "slow:"}, {"16F84", "slow:0"},
           {"16F84", "slow:2.5"}, {"16F84", "slow:60001"}, {"none", "slow:-1"}}) {
    EXPECT_THROW(qd::SimBoard board(Options(chip, fault)), std::runtime_error) << chip << fault;
  }
  // Chip names are accepted in either case, and the stuck word may be given in hexadecimal.
  EXPECT_NO_THROW(qd::SimBoard board(Options("16f877", "stuck:0x10")));
  EXPECT_NO_THROW(qd::SimBoard board(Options("None", "noack")));
  EXPECT_NO_THROW(qd::SimBoard board(Options("16F84", "slow:20")));
}

// Gives each test its own temporary folder for chip files. Boards made one after the other with
// Persisted and the same chip name share a file, which is how a test checks what survives from one
// board to the next.
class ChipFile : public ::testing::Test {
 protected:
  ChipFile() { std::filesystem::create_directories(root_.Path() / "board"); }
  qd::SimOptions Persisted(const std::string& chip) {
    qd::SimOptions options = Options(chip);
    options.board_dir = (root_.Path() / "board").string();
    return options;
  }
  // Opened as binary so that CR LF endings stay visible. A file that cannot be opened gives an
  // empty string.
  std::string Read(const std::string& name) {
    std::ifstream in(root_.Path() / "board" / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  qdtest::TempDriveRoot root_;
};

TEST_F(ChipFile, IsWrittenWhenProgrammingModeIsLeftAndReadByTheNextBoard) {
  {
    qd::SimBoard board(Persisted("16F84"));
    Wire wire{board};
    wire.Enter();
    wire.SendConfig(0x3FF1);
    wire.Enter();
    wire.ProgramWord(0x2805);
    wire.ProgramWord(0x0000);
    wire.Enter();
    wire.Load(3, 0x11);
    wire.Command(8);
    wire.Increment();
    wire.Load(3, 0x22);
    wire.Command(8);
    // Each entry above left the session before it; this one is still open.
    EXPECT_EQ(Read("16F84.hex").rfind(":1000000005280000", 0), 0u);
    EXPECT_EQ(Read("16F84.hex").find(":1042000011002200"), std::string::npos);
    wire.Leave();
    EXPECT_EQ(board.ChipFile(), (root_.Path() / "board" / "16F84.hex").string());
  }
  const std::string hex = Read("16F84.hex");
  // Sixteen bytes at address 0. The checksum makes the sum of all bytes a multiple of 256: they
  // add up to 7B1h, so it is 100h - B1h = 4Fh.
  EXPECT_EQ(hex.rfind(":1000000005280000FF3FFF3FFF3FFF3FFF3FFF3F4F\r\n", 0), 0u)
      << hex.substr(0, 60);
  // Addresses in the file count bytes, twice the word address: 400Eh is the configuration word at
  // 2007h, and 4200h is data memory, where each byte takes a word with a zero high half.
  EXPECT_NE(hex.find("\r\n:08400000FF3FFF3FFF3FFF3FC0\r\n:02400E00F13F80\r\n"
                     ":1042000011002200FF00FF00FF00FF00FF00FF00"),
            std::string::npos);
  EXPECT_EQ(hex.substr(hex.size() - 13), ":00000001FF\r\n");

  qd::SimBoard again(Persisted("16F84"));
  EXPECT_EQ(again.Chip()->program[0], 0x2805);
  EXPECT_EQ(again.Chip()->program[1], 0x0000);
  EXPECT_EQ(again.Chip()->program[2], qd::pic::kErasedWord);
  EXPECT_EQ(again.Chip()->config[7], 0x3FF1);
  EXPECT_EQ(again.Chip()->eeprom[1], 0x22);
  EXPECT_EQ(again.Chip()->eeprom[2], 0xFF);
  qd::SimBoard other(Persisted("16F877"));  // each type has its own chip
  EXPECT_EQ(other.Chip()->program[0], qd::pic::kErasedWord);
}

TEST_F(ChipFile, ReadsWhatOtherToolsWriteAndRefusesADamagedFile) {
  // Differs from what the board writes: bare LF endings, an extended address record first, and
  // short records that leave the rest of the chip unmentioned.
  std::ofstream(root_.Path() / "board" / "16F84.hex", std::ios::binary)
      << ":020000040000FA\n:020000000428D2\n:084000000100020003000400AE\n"
         ":02400E00F13F80\n:0642000011002200330052\n:00000001FF\n";
  {
    qd::SimBoard board(Persisted("16F84"));
    EXPECT_EQ(board.Chip()->program[0], 0x2804);
    EXPECT_EQ(board.Chip()->config[1], 0x0002);
    EXPECT_EQ(board.Chip()->config[7], 0x3FF1);
    EXPECT_EQ(board.Chip()->eeprom[2], 0x33);
  }
  // The checksum of the second record should be 80h, as in the file above; 81h must be refused
  // with the line named. A try block is used because the test has to look at the message.
  std::ofstream(root_.Path() / "board" / "16F84.hex", std::ios::binary)
      << ":020000000428D2\n:02400E00F13F81\n";
  try {
    qd::SimBoard board(Persisted("16F84"));
    ADD_FAILURE() << "a damaged file was taken";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("16F84.hex is damaged, line 2: incorrect checksum"),
              std::string::npos)
        << error.what();
  }
}

TEST_F(ChipFile, AFileThatCannotBeReplacedLeavesNoTemporaryBehind) {
  // A folder where the chip file belongs: the rename over it fails.
  std::filesystem::create_directories(root_.Path() / "board" / "16F84.hex" / "in-the-way");
  {
    qd::SimBoard board(Persisted("16F84"));
    Wire wire{board};
    wire.Enter();
    wire.ProgramWord(0x2805);
    // Capture has to start before Leave, because leaving the mode is what saves the file and
    // reports the failure.
    testing::internal::CaptureStderr();
    wire.Leave();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the simulated chip's file"),
              std::string::npos);
    // The program is told too, once, so it can show it.
    EXPECT_EQ(board.TakeProblem().rfind("CHIP FILE NOT SAVED: rename: ", 0), 0u);
    EXPECT_EQ(board.TakeProblem(), "");
  }
  // Runs after the board is gone, so a temporary left by its destruction would be found as well.
  for (const auto& entry : std::filesystem::directory_iterator(root_.Path() / "board")) {
    EXPECT_EQ(entry.path().filename(), "16F84.hex") << "left behind: " << entry.path();
  }
  EXPECT_TRUE(std::filesystem::is_directory(root_.Path() / "board" / "16F84.hex" / "in-the-way"));
}

TEST_F(ChipFile, ASaveFollowsNoPlantedLink) {
  // Links planted under the names a save could use, leading out of the board folder.
  const auto outside = root_.Path() / "outside.txt";
  std::ofstream(outside) << "precious";
  const auto board_dir = root_.Path() / "board";
  std::filesystem::create_symlink(outside, board_dir / "16F84.hex.tmp");
  // The names hold this process's number because the board runs inside the test. A save that wrote
  // through one of these links would change the outside file.
  for (int n = 1; n <= 5; ++n) {
    std::filesystem::create_symlink(
        outside, board_dir / (".16F84.hex.qd-" + std::to_string(::getpid()) + "-" + std::to_string(n)));
  }
  {
    qd::SimBoard board(Persisted("16F84"));
    Wire wire{board};
    wire.Enter();
    wire.ProgramWord(0x2805);
    wire.Leave();
    EXPECT_EQ(board.TakeProblem(), "");
  }
  std::ifstream in(outside);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "precious");
  // symlink_status looks at the entry itself. Without it a link to a regular file would pass too.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(board_dir / "16F84.hex")));
  qd::SimBoard again(Persisted("16F84"));
  EXPECT_EQ(again.Chip()->program[0], 0x2805);
}

TEST_F(ChipFile, ViolationsGoToTheTraceFile) {
  qd::SimOptions options = Options();
  options.trace_path = (root_.Path() / "trace.txt").string();
  qd::SimBoard board(options);
  Wire wire{board};
  wire.Enter();
  wire.Command(8);
  // Read while the board still exists, so the line must have reached the file when the violation
  // happened and not when the board closes.
  std::ifstream in(options.trace_path);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "SIM protocol violation 1: Begin Programming with no Load since the last one at address 0000");
}

}  // namespace
