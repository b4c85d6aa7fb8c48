// Options S and R: the message compiler, the read-back file's lines, and both
// options against the simulated chip's EEPROM.
#include "main/eeprom/message.h"

#include <gtest/gtest.h>

#include "setup/samples.h"
#include "tests/main/chip_fixture.h"

namespace {

using chip_test::ChipRun;
using chip_test::ExpectScreen;
using files_test::Returns;

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

TEST(MessageCompiler, TheSetupsFirstMessageGivesItsBytes) {
  std::vector<int> expected;
  for (char c : std::string("Read ZUM monthly")) expected.push_back(c);
  for (int b : {65, 240, 51, 50, 0, 101, 67, 48, 49, 50, 109, 49, 48, 57, 32, 44, 59, 39, 48, 37, 36, 32, 32, 32}) {
    expected.push_back(b);
  }
  const qdmain::CompiledMessage message = qdmain::CompileMessage(CrLf(qdsetup::Message1Lines()));
  EXPECT_EQ(message.Bytes, expected);
  // Lines count from 1, so 0 is free to mean that no line overflowed.
  EXPECT_EQ(message.OverflowLine, 0);
}

struct LineCase {
  const char* line;
  std::vector<int> bytes;
};

TEST(MessageCompiler, EachLineByItsForm) {
  const LineCase cases[] = {
      {"0", {0}},                       // a decimal 0, not the character
      {"'0'", {48}},
      {"-5", {45, 53}},                 // not above 0: text
      {"'''", {39}},
      {"' '", {32}},
      {"';'", {59}},
      {"''", {0}},                      // nothing left: one byte 0
      {"Hi ; greeting", {72, 105}},     // cut at the comment, blanks dropped
      {"$41", {65}},
      {"$FF %11111111 255  \"x\"", {255}},  // a read-back line: the digits end at the blank
      {"%0101 ; five", {5}},
      {"%0101%", {5}},
      {"2.5", {2}},                     // halves to even
      {"300", {300}},                   // kept whole; only its low byte is sent
      {";comment", {}},
      {"", {}},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(qdmain::CompileMessage(c.line).Bytes, c.bytes) << c.line;
  }
}

TEST(MessageCompiler, EveryLineCountsWhateverItsEnd) {
  // The four texts differ in their line ends alone: CR LF, LF, no end after the last line, and
  // both kinds mixed. A CR left on a line would show up as an extra byte 13.
  for (const char* text : {"A\r\nB\r\nC\r\n", "A\nB\nC\n", "A\r\nB\r\nC", "A\nB\r\nC"}) {
    EXPECT_EQ(qdmain::CompileMessage(text).Bytes, (std::vector<int>{65, 66, 67})) << text;
  }
}

TEST(MessageCompiler, AValueBeyond16BitsStopsAtItsLine) {
  // The limit for a decimal is 32767, so 40000 is reported with its line, 2. The hex value $12345
  // is 74565 and does not fit in 16 bits at all. In the last text 32767 still fits and -5 is text,
  // so the result is 0.
  const qdmain::CompiledMessage message = qdmain::CompileMessage("1\r\n40000\r\n2\r\n");
  EXPECT_EQ(message.OverflowLine, 2);
  EXPECT_EQ(qdmain::CompileMessage("$12345").OverflowLine, 1);
  EXPECT_EQ(qdmain::CompileMessage("32767\r\n-5").OverflowLine, 0);
}

TEST(ReadBackFile, LinesInTheirLayout) {
  EXPECT_EQ(qdmain::ReadBackLine(65), "$41 %01000001  65  \"A\"");
  // 10 and 13 get no quoted character, since a raw LF or CR would break the line in two. 14 is
  // written raw, so this is not a rule for all control codes.
  EXPECT_EQ(qdmain::ReadBackLine(10), "$0A %00001010  10 ");
  EXPECT_EQ(qdmain::ReadBackLine(13), "$0D %00001101  13 ");
  EXPECT_EQ(qdmain::ReadBackLine(14), "$0E %00001110  14  \"\x0E\"");
  EXPECT_EQ(qdmain::ReadBackLine(255), "$FF %11111111 255  \"\xFF\"");
  // The header opens with a semicolon, so the compiler takes it for a comment and it adds no byte
  // when the file is sent again.
  EXPECT_EQ(qdmain::ReadBackHeader("16F84", "01-02-2003", "12:34:56"),
            ";PIC16F84 DECODED EEPROM MESSAGE 01-02-2003 12:34:56");
}

// The device selection's key for each chip: its row in the device table.
struct EepromChip {
  const char* chip;
  const char* device_key;
  int size;
};

class EepromOnChip : public ::testing::TestWithParam<EepromChip> {};

// A message sent fills the whole EEPROM; read back, the file sent again to a
// fresh chip makes the same EEPROM.
TEST_P(EepromOnChip, SendThenReadThenSendAgainReproducesTheEeprom) {
  const EepromChip& c = GetParam();
  std::string message;
  // Steps of 7 from 3 give 3, 10, 17 and so on. As 7 shares no factor with 256, no value repeats
  // within 256 bytes, and on the 256-byte chip the round trip carries every byte value, among them
  // 0, 10, 13 and both quote characters.
  auto byte = [](int n) { return (n * 7 + 3) % 256; };
  // Five lines more than the EEPROM holds, which have to be cut: for 64 bytes 69 lines go in, and
  // the last one kept is byte(63), 188.
  for (int n = 0; n < c.size + 5; ++n) message += std::to_string(byte(n)) + "\r\n";

  ChipRun send;
  send.StartOnChip(std::string("msg\n") + c.device_key + "Y ", c.chip);
  // The stream is a temporary, so it is closed at the end of this statement and the whole file is
  // on disk before SendMessage opens it.
  std::ofstream(send.root.Pic("MSG.MSG"), std::ios::binary) << message;
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(send.state, *send.services); }));
  const std::string verified = " 0 VERIFYING ERRORS FOUND OUT OF " + std::to_string(c.size) + " BYTES SENT";
  EXPECT_EQ(send.Text(16, 17, verified.size()), verified);
  const std::vector<std::uint8_t> eeprom = send.chip().eeprom;
  ASSERT_EQ(eeprom.size(), static_cast<std::size_t>(c.size));
  EXPECT_EQ(eeprom[0], byte(0));
  EXPECT_EQ(eeprom.back(), byte(c.size - 1));  // the rest is cut
  EXPECT_TRUE(send.board->Violations().empty());

  ChipRun read;
  read.root.WriteDefaultSet();
  std::filesystem::create_directories(read.root.path() / "board");
  // Puts the first run's chip into the second run's board directory before StartOnChip, so that
  // ReadMessage finds the EEPROM just sent and not an erased one.
  std::filesystem::copy_file(send.board->ChipFile(),
                             read.root.path() / "board" / (std::string(c.chip) + ".hex"));
  read.StartOnChip(std::string(c.device_key) + "Y ", c.chip);
  ASSERT_TRUE(Returns([&] { qdmain::ReadMessage(read.state, *read.services); }));
  const auto lines = read.root.Lines("DECODE.MSG");
  // A header and an empty line come before the one line for each byte, so 64 bytes make 66 lines
  // and byte 0 stands at index 2.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.size + 2));
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], qdmain::ReadBackLine(eeprom[0]));

  ChipRun again;
  again.StartOnChip(std::string("decode\n") + c.device_key + "Y ", c.chip);
  std::ofstream(again.root.Pic("DECODE.MSG"), std::ios::binary) << read.root.Bytes("DECODE.MSG");
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(again.state, *again.services); }));
  EXPECT_EQ(again.chip().eeprom, eeprom);
}

INSTANTIATE_TEST_SUITE_P(ThreeSizes, EepromOnChip,
                         ::testing::Values(EepromChip{"16F84", "2", 64}, EepromChip{"16F873", "3", 128},
                                           EepromChip{"16F877", "6", 256}),
                         [](const auto& test) { return std::string("PIC") + test.param.chip; });

TEST(SendMessage, ATenByteMessageSends64BytesTheRestZero) {
  ChipRun run;
  run.StartOnChip("msg\n2Y ", "16F84", "", /*readback_flag=*/0);
  std::ofstream(run.root.Pic("MSG.MSG"), std::ios::binary) << "ABCDEFGHIJ";  // no line end
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(run.state, *run.services); }));
  // The zeros are bytes really sent: an EEPROM left alone would hold FFh, as the test with answer
  // N expects.
  std::vector<std::uint8_t> expected(64, 0);
  for (int n = 0; n < 10; ++n) expected[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>('A' + n);
  EXPECT_EQ(run.chip().eeprom, expected);
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[9], "C:\\PIC\\MSG.MSG");
  // This index counts from 1 and the vector above from 0, so 10 and [9] mean the same line of the
  // defaults.
  EXPECT_EQ(run.state.ActiveEditIndex, 10);
  ExpectScreen(run.screen(), "eeprom_sent");
}

TEST(SendMessage, AnswerNSendsNothing) {
  ChipRun run;
  run.StartOnChip("msg\n2N", "16F84");
  std::ofstream(run.root.Pic("MSG.MSG"), std::ios::binary) << "ABC\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(run.state, *run.services); }));
  EXPECT_EQ(run.chip().eeprom, std::vector<std::uint8_t>(64, 0xFF));
  EXPECT_EQ(run.Text(7, 21, 42), "OUTPUT IS TO PIC 16F84 (64 EEPROM BYTES)  ");
}

TEST(SendMessage, MOrQAtTheDeviceChoiceReturnsToTheMenu) {
  for (const char* key : {"M", "Q"}) {
    SCOPED_TRACE(key);
    ChipRun run;
    run.StartOnChip(std::string("msg\n") + key + "Y ", "16F84");
    std::ofstream(run.root.Pic("MSG.MSG"), std::ios::binary) << "ABC\r\n";
    // Read before the call and compared after it: leaving at the device choice must not store the
    // file name that was typed.
    const std::string defaults = run.root.Bytes("QDDEFALT.TXT");
    ASSERT_TRUE(Returns([&] { qdmain::SendMessage(run.state, *run.services); }));
    EXPECT_EQ(run.Text(4, 21, 32), "   DEVICE     SIZE  PINS  EEPROM");
    EXPECT_EQ(run.chip().eeprom, std::vector<std::uint8_t>(64, 0xFF));
    EXPECT_EQ(run.root.Bytes("QDDEFALT.TXT"), defaults);
  }
}

// A 16F877 whose EEPROM is protected (CPD 0) keeps its bytes and reads 0:
// each byte sent as anything else is counted, and the advice screen follows
// with the board off.
TEST(SendMessage, AVerifyThatReadsWrongCountsEachDifferenceAndGivesAdvice) {
  ChipRun run;
  std::filesystem::create_directories(run.root.path() / "board");
  // The bytes FFh 3Eh are the word 3EFFh, low byte first, in which only bit 8 of the 14 is clear.
  // Byte address 400Eh is twice location 2007h, where the configuration word lies.
  std::ofstream(run.root.path() / "board" / "16F877.hex", std::ios::binary)
      << files_test::Data(0x400E, {0xFF, 0x3E}) << "\r\n:00000001FF\r\n";
  run.StartOnChip("msg\n6Y", "16F877");
  // These lines compile to 65, 66, 67, 0 and 68. Read back as 0, four of them differ; the 0 sent
  // as byte 3 matches, and so do the zeros that fill the rest.
  std::ofstream(run.root.Pic("MSG.MSG"), std::ios::binary) << "ABC\r\n0\r\n$44\r\n";
  EXPECT_FALSE(Returns([&] { qdmain::SendMessage(run.state, *run.services); }));
  ExpectScreen(run.screen(), "eeprom_not_verified");
  EXPECT_EQ(run.services->console->BeepCount(), 1);
  EXPECT_EQ(run.chip().eeprom[4], 0xFF);  // protected
  EXPECT_FALSE(run.chip().InProgrammingMode());
}

// A board that never shows ACK reads the ID as 0000h: nothing answers, and
// nothing is sent.
TEST(SendMessage, NothingAnsweringInTheSocketSendsNothing) {
  ChipRun run;
  run.StartOnChip("msg\n2Y ", "16F84", "noack");
  std::ofstream(run.root.Pic("MSG.MSG"), std::ios::binary) << "ABC\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(run.state, *run.services); }));
  EXPECT_EQ(run.Text(11, 3, 77), "NOTHING ANSWERS IN THE SOCKET: IS IT EMPTY? NOTHING HAS BEEN SENT TO THE PIC.");
  EXPECT_EQ(run.chip().eeprom, std::vector<std::uint8_t>(64, 0xFF));
  EXPECT_FALSE(run.chip().InProgrammingMode());
}

TEST(SendMessage, ADecimalThatOverflowsIsARunTimeErrorWithTheBoardOff) {
  spine_test::DriveRoot root;
  root.WriteDefaultSet(0);  // a port that reads nothing back, so no ID is read
  std::ofstream(root.Pic("MSG.MSG"), std::ios::binary) << "12\r\n99999\r\n";
  auto port = std::make_unique<qd::RecordingPort>();
  // The raw pointer is taken before the move. From then on services owns the port, so recording is
  // valid only while services lives.
  qd::RecordingPort* recording = port.get();
  auto services = root.Services("Smsg\n2Y", std::move(port));
  spine_test::RunMain(*services);
  EXPECT_EQ(spine_test::TextAt(services->screen, 4, 16, 51), "A MAIN PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER 6 ");
  // The last access to the port must carry 0: wherever the error broke in, the board ends with its
  // lines off.
  EXPECT_EQ(recording->accesses.back().value, 0x00);
}

TEST(ReadMessage, TheScreenAndTheDefaultsItChanges) {
  ChipRun run;
  run.StartOnChip("2Y ", "16F84");
  ASSERT_TRUE(Returns([&] { qdmain::ReadMessage(run.state, *run.services); }));
  const auto defaults = run.root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[9], "C:\\PIC\\DECODE.MSG");
  EXPECT_EQ(defaults[10], "C:\\PIC\\DECODE.MSG");
  EXPECT_EQ(run.state.ActiveEditIndex, 11);
  EXPECT_EQ(run.root.Lines("DECODE.MSG")[2], "$FF %11111111 255  \"\xFF\"");
  ExpectScreen(run.screen(), "eeprom_read");
}

TEST(ReadMessage, AnEarlierReadBackIsKeptAndThePageSaysSo) {
  ChipRun run;
  run.StartOnChip("2Y ", "16F84");
  run.root.Write("DECODE.MSG", {"'my own message'"});
  ASSERT_TRUE(Returns([&] { qdmain::ReadMessage(run.state, *run.services); }));
  // The earlier file keeps its base name and takes an extension made of ~ and the first two
  // letters of its own.
  EXPECT_EQ(run.root.Lines("DECODE.~MS"), std::vector<std::string>{"'my own message'"});
  const std::string kept = "OLD C:\\PIC\\DECODE.MSG KEPT AS DECODE.~MS";
  EXPECT_EQ(spine_test::TextAt(run.screen(), 16, 7, kept.size()), kept);
  EXPECT_TRUE(spine_test::InColour(run.screen(), 16, 7, kept.size(), 10));
}

}  // namespace
