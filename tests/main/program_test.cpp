// Options 2 and 3 against the simulated chip: the image, the statistics, the
// confirmation, programming and verifying, and the reports.
#include "main/program/program.h"

#include <gtest/gtest.h>

#include "common/pic/intel_hex.h"

#include <filesystem>
#include <fstream>

#include "common/port/port.h"
#include "common/sim/board.h"
#include "tests/main/select_fixture.h"

namespace {

using files_test::MainRun;
using files_test::Data;
using files_test::ObjBytes;
using files_test::Returns;
using spine_test::InColour;

// A run on the simulated board, its chip file in ROOT/board.
struct ChipRun : MainRun {
  // A borrowed pointer: `Start` receives the board itself, so this is null before `StartOnChip`
  // and must not be used once `services` is gone.
  qd::SimBoard* board = nullptr;
  // Puts a simulated chip behind the console script in `keys`. The read-back flag passed on is 1,
  // so programming is followed by a verify pass. Each run has its own root, so no chip file
  // carries over from another run.
  void StartOnChip(const std::string& keys, const std::string& fault = "",
                   const std::string& chip = "16F84") {
    qd::SimOptions options;
    options.fault = fault;
    options.chip = chip;
    options.board_dir = (root.path() / "board").string();
    std::filesystem::create_directories(options.board_dir);
    auto sim = std::make_unique<qd::SimBoard>(options);
    // Taken before the move below, which leaves `sim` empty.
    board = sim.get();
    Start(keys, 1, std::move(sim));
  }
  // Copies the chip's words from address 0. `count` must not exceed the chip's program memory,
  // since the end iterator is computed without a check.
  std::vector<std::uint16_t> Words(std::size_t count) const {
    return {board->Chip()->program.begin(),
            board->Chip()->program.begin() + static_cast<long>(count)};
  }
  // Writes the records as PROG.HEX, which the pages show as C:\ASMCNV\PROG.HEX and the scripts
  // name by typing "prog". Lines are given without endings; binary mode keeps the CR LF added here
  // the same on every platform. A second call replaces the file.
  void WriteHex(const std::vector<std::string>& lines) const {
    std::filesystem::create_directories(root.path() / "C" / "ASMCNV");
    std::ofstream out(root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary);
    for (const auto& line : lines) out << line << "\r\n";
  }
};

// `file` is the raw .OBJ, high byte of each word first. `count` is the number the page reports,
// which includes the four start words, and `programmed` is what the chip must hold from address 0.
struct ObjCase {
  const char* name;
  std::string file;
  int count;
  std::vector<std::uint16_t> programmed;
};

class ProgramFromObj : public ::testing::TestWithParam<ObjCase> {};

TEST_P(ProgramFromObj, SendsStartWordsThenTheFileAndVerifies) {
  const ObjCase& c = GetParam();
  ChipRun run;
  // The keys in order: the file name and Enter, Y to the question, and a space for the closing
  // "any key" prompt. `Returns` is true only if this script is enough to bring the function back.
  run.StartOnChip("x\nY ");
  std::ofstream(run.root.Pic("X.OBJ"), std::ios::binary) << c.file;
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));

  const std::string count = std::to_string(c.count);
  // The arguments are row, column and length, and the comparison is exact, so a changed message
  // needs its length changed too.
  EXPECT_EQ(run.Text(2, 11, 58), "********* PROGRAM PIC 84/87 FROM TASM BINARY CODE ********");
  EXPECT_EQ(run.Text(7, 21, 32), "C:\\PIC\\X.OBJ LOADED WITH " + count + " BYTES");
  EXPECT_EQ(run.Text(11, 21, 41), "DO YOU WISH TO PROCESS THIS PROGRAM Y/N ?");
  EXPECT_EQ(run.Text(15, 18, 31), "SENDING C:\\PIC\\X.OBJ TO PIC AT ");
  // The error count is printed with a blank before it, so this text starts at column 17 while its
  // neighbours start at 18. The length is taken from the string because it grows with the digits
  // of `count`.
  const std::string verified = " 0 VERIFYING ERRORS FOUND OUT OF " + count + " BYTES SENT";
  EXPECT_EQ(run.Text(16, 17, verified.size()), verified);
  EXPECT_TRUE(InColour(run.screen(), 16, 17, verified.size(), 11));
  EXPECT_EQ(run.Text(17, 18, 33), "FINISHED SENDING C:\\PIC\\X.OBJ AT ");
  EXPECT_TRUE(InColour(run.screen(), 17, 18, 33, 14));
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");

  // One word more than the image is read. For OneWord that is address 5, which must still be
  // erased, 3FFFh.
  EXPECT_EQ(run.Words(c.programmed.size() + 1), [&] {
    auto words = c.programmed;
    words.push_back(0x3FFF);  // nothing beyond
    return words;
  }());
  EXPECT_FALSE(run.board->Chip()->InProgrammingMode());
  EXPECT_TRUE(run.board->Violations().empty());
  // The chip file holds the words, as other tools read them.
  std::ifstream chip_file(run.board->ChipFile());
  // The lines are joined so that one search covers the file. The pattern is the four start words
  // with the low byte first: 2805h appears as 0528, then three zero words. The file is read while
  // the board still exists, so the job itself must have caused the save.
  std::string chip_text;
  for (std::string line; std::getline(chip_file, line);) chip_text += line;
  EXPECT_NE(chip_text.find("0528000000000000"), std::string::npos);

  // Option 2 records its file in the second and fifth lines. The third belongs to option 3 and
  // must stay untouched; the HEX test below checks the reverse.
  const auto defaults = run.root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[1], "C:\\PIC\\X.OBJ");
  EXPECT_EQ(defaults[4], "C:\\PIC\\X.OBJ");
  EXPECT_EQ(defaults[2], "NONE YET");
}

// The file's words land from address 4, behind 2805h (GOTO 5) and three zeros, so one word gives a
// count of 1 + 4 = 5. If the final CR LF were kept, it would become a sixth word, 0D0Ah.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramFromObj,
    ::testing::Values(
        ObjCase{"OneWord", ObjBytes({0x1234}), 5, {0x2805, 0, 0, 0, 0x1234}},
        ObjCase{"TheFinalCrLfIsDropped", ObjBytes({0x1234}) + "\r\n", 5, {0x2805, 0, 0, 0, 0x1234}},
        // Counted nowhere, but programmed with a low byte of 0.
        ObjCase{"AnOddLastByte", std::string("\x12", 1), 4, {0x2805, 0, 0, 0, 0x1200}}),
    [](const auto& test) { return std::string(test.param.name); });

// A program whose last word is 0D0Ah (RLF 0x0A,W), converted by option 4 and
// programmed by option 2: the word reaches the chip, since option 4 ends its
// .OBJ with the CR LF that option 2 drops, as the assembler's .OBJ does.
TEST(ProgramFromObjAfterConversion, AProgramEndingIn0D0AhKeepsItsLastWord) {
  ChipRun run;
  // One script serves both calls: the first "prog" and the space are used up by the conversion,
  // the second "prog", Y and space by the programming.
  run.StartOnChip("prog\n prog\nY ");
  // HEX data has the low byte first, so 0A 0D is the word 0D0Ah at address 5. Option 2 adds four
  // start words itself, so a total of 6 means the .OBJ gave it two words, 1234h and 0D0Ah. Losing
  // the last would show 5.
  run.WriteHex({Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0, 0x34, 0x12, 0x0A, 0x0D}), qd::pic::kEndOfFileLine});
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));
  EXPECT_EQ(run.Text(7, 21, 35), "C:\\PIC\\PROG.OBJ LOADED WITH 6 BYTES");
  EXPECT_EQ(run.Words(7), (std::vector<std::uint16_t>{0x2805, 0, 0, 0, 0x1234, 0x0D0A, 0x3FFF}));
}

// A damaged speed factor would make every wait wrong and every word fail as
// if the board did: the menu still stands, but a chip function stops at the
// error screen naming QDSETUP.TXT and saying to run setup, the board never on.
TEST(ProgramFromObjTiming, ADamagedSpeedFactorIsAnErrorScreenThatSaysToRunSetup) {
  for (const char* line : {"-5", "abc", "-1E+38"}) {
    SCOPED_TRACE(line);
    spine_test::DriveRoot root;
    root.WriteDefaultSet(1);
    auto setup = root.Lines("QDSETUP.TXT");
    // Only the first line is spoiled, so the rest of the setup cannot be the cause of the error
    // screen.
    setup[0] = line;
    root.Write("QDSETUP.TXT", setup);
    std::ofstream(root.Pic("X.OBJ"), std::ios::binary) << ObjBytes({0x1234});
    auto port = std::make_unique<qd::RecordingPort>();
    qd::RecordingPort* recording = port.get();
    // This run starts at the menu: 2 chooses the option, then come the file name and the Y that
    // would normally start programming.
    auto services = root.Services("2x\nY", std::move(port));
    spine_test::RunMain(*services);
    const qd::Screen& screen = services->screen;
    EXPECT_NE(screen.RowText(4).find("KORVEL NUMBER 13"), std::string::npos) << screen.RowText(4);
    EXPECT_EQ(spine_test::TextAt(screen, 5, 16, 23), "FILE C:\\PIC\\QDSETUP.TXT");
    EXPECT_EQ(spine_test::TextAt(screen, 38, 16, 65),
              "ITS SPEED FACTOR (LINE 1) IS DAMAGED: RUN SETUP (Z) FROM THE MENU");
    // Writes of 0 are allowed, since 00h is the board switched off. Any other value written at any
    // time fails the test.
    for (const auto& access : recording->accesses) {
      if (access.is_write) {
        EXPECT_EQ(access.value, 0) << "the board was switched on";
      }
    }
  }
}

// The access count is taken after `Start`, so only what the option does is measured, reads as well
// as writes. The script ends with the answer, so the function must return without asking for
// another key.
TEST(ProgramFromObjConfirmation, AnythingButYOrEnterLeavesPortAndChipAlone) {
  for (const char* answer : {"N", "{ESC}", "q"}) {
    SCOPED_TRACE(answer);
    MainRun run;
    auto port = std::make_unique<qd::RecordingPort>();
    qd::RecordingPort* recording = port.get();
    run.Start(std::string("x\n") + answer, 1, std::move(port));
    std::ofstream(run.root.Pic("X.OBJ"), std::ios::binary) << ObjBytes({0x1234, 0x0008}) << "\r\n";
    const std::size_t accesses = recording->accesses.size();
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));
    // Two file words and four start words make 6; the CR LF is not counted. This line appears
    // before the question, so a refusal still shows it.
    EXPECT_EQ(run.Text(7, 21, 32), "C:\\PIC\\X.OBJ LOADED WITH 6 BYTES");
    EXPECT_EQ(recording->accesses.size(), accesses);
  }
}

TEST(ProgramFromObjConfirmation, EnterProgramsAndWithoutReadbackThereIsNoVerify) {
  MainRun run;
  auto port = std::make_unique<qd::RecordingPort>();
  qd::RecordingPort* recording = port.get();
  run.Start("x\n{ENTER} ", /*readback_flag=*/0, std::move(port));
  std::ofstream(run.root.Pic("X.OBJ"), std::ios::binary) << ObjBytes({0x1234});
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));
  // With the read-back flag at 0 the port may only be written. One read anywhere in the job would
  // mean that a verify or a chip check had slipped in.
  bool read = false;
  for (const auto& access : recording->accesses) read = read || !access.is_write;
  EXPECT_FALSE(read);
  // The row where the verify result would stand stays blank.
  EXPECT_EQ(run.Text(16, 17, 30), std::string(30, ' '));
  EXPECT_EQ(run.Text(17, 18, 33), "FINISHED SENDING C:\\PIC\\X.OBJ AT ");
  EXPECT_EQ(recording->accesses.back().value, 0x00);
}

// A program refused as larger than the chip leaves no file prompt's legend
// behind on row 23.
TEST(ProgramFromObjConfirmation, AProgramLargerThanTheChipIsRefusedOnAPageOfItsOwn) {
  ChipRun run;
  run.StartOnChip("big\nY2 ");
  // 2200 bytes are 1100 words, and the four start words bring them to 1104, above the 1024 of the
  // 16F84 that the key 2 chooses.
  std::ofstream(run.root.Pic("BIG.OBJ"), std::ios::binary) << std::string(2 * 1100, '\x01');
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));
  EXPECT_EQ(run.Text(20, 3, 58), "THE PROGRAM'S 1104 WORDS ARE MORE THAN THE PIC16F84'S 1024");
  EXPECT_EQ(run.Text(23, 2, 78), std::string(78, ' '));
}

// Errors are counted per word against the image 2805h, 0, 0, 0, 1234h, 0008h. With "stuck:4" only
// address 4 stays at 3FFFh, giving 1; with "slow:20" all six stay erased, giving 6.
TEST(ProgramFromObjVerify, WordsThatDoNotProgramShowTheCountAndTheAdvice) {
  struct Case {
    const char* fault;
    std::string count;
    std::vector<std::uint16_t> words;
  };
  // A programming cycle longer than the link's wait loses every word.
  for (const Case& c : {Case{"stuck:4", " 1", {0x2805, 0, 0, 0, 0x3FFF, 0x0008}},
                        Case{"slow:20", " 6", std::vector<std::uint16_t>(6, 0x3FFF)}}) {
    SCOPED_TRACE(c.fault);
    ChipRun run;
    // No key follows the Y, so the advice screen is still up when its text is checked.
    run.StartOnChip("x\nY", c.fault);
    std::ofstream(run.root.Pic("X.OBJ"), std::ios::binary) << ObjBytes({0x1234, 0x0008});
    // The keys run out on the advice screen.
    EXPECT_FALSE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));
    EXPECT_EQ(run.Text(2, 15, 45), c.count + " VERIFYING ERRORS FOUND OUT OF 6 BYTES SENT");
    EXPECT_EQ(run.Text(24, 25, 31), "PRESS ANY OTHER KEY TO CONTINUE");
    EXPECT_EQ(run.services->console->BeepCount(), 1);
    // The chip must be out of programming mode while the advice screen waits for a key, not only
    // after the page is left.
    EXPECT_FALSE(run.board->Chip()->InProgrammingMode());
    EXPECT_EQ(run.Words(6), c.words);
  }
}

TEST(ProgramFromHex, SendsWhatPrecedesARecordBeyondTheAreasAndReportsThatLine) {
  ChipRun run;
  run.StartOnChip("prog\nY ");
  // HEX addresses count bytes, so the record at 8 fills words 4 and 5. 4100h would be word 2080h,
  // and the message shows the record's own byte address.
  const std::string config = Data(0x4100, {0xF1, 0x3F});
  run.WriteHex({Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0}), Data(8, {0x83, 0x16, 0x86, 0x01}), config,
                ":00000001FF"});
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));

  EXPECT_EQ(run.Text(2, 11, 58), "********* PROGRAM PIC 84/87 FROM MPASM HEX CODE ********* ");
  EXPECT_EQ(run.Text(13, 4, 74),
            "Sends HEX files in their entirity unless/until Config values found in code");
  EXPECT_TRUE(InColour(run.screen(), 13, 4, 74, 10));
  EXPECT_EQ(run.Text(7, 21, 38), "C:\\ASMCNV\\PROG.HEX LOADED WITH 6 BYTES");
  EXPECT_EQ(run.Text(16, 17, 45), " 0 VERIFYING ERRORS FOUND OUT OF 6 BYTES SENT");
  EXPECT_EQ(run.Text(18, 7, 68),
            "Unacceptably high address value $4100 found in HEX code line reading");
  EXPECT_TRUE(InColour(run.screen(), 18, 7, 68, 10));
  EXPECT_EQ(run.Text(19, 17, config.size()), config);
  EXPECT_EQ(run.Text(20, 4, 74),
            "Code sent until this point. It may only be an embedded MPASM Config value.");
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
  // The beep belongs to the address warning, as the verify found no errors.
  EXPECT_EQ(run.services->console->BeepCount(), 1);

  EXPECT_EQ(run.Words(7), (std::vector<std::uint16_t>{0x2805, 0, 0, 0, 0x1683, 0x0186, 0x3FFF}));
  EXPECT_EQ(run.board->Chip()->config[7], 0x3FFF);  // configuration is option 1's
  // The work file holds the words sent, start words included, high byte first, with no CR LF at
  // its end.
  EXPECT_EQ(run.root.Bytes("TEMPFILE.OBJ"), ObjBytes({0x2805, 0, 0, 0, 0x1683, 0x0186}));
  const auto defaults = run.root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[2], "C:\\ASMCNV\\PROG.HEX");
  EXPECT_EQ(defaults[1], "NONE YET");
  EXPECT_EQ(defaults[4], "NONE YET");
}

TEST(ProgramFromHex, Inhx8mAndInhx32GiveTheSameChip) {
  const std::vector<std::string> inhx8m = {Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0}),
                                           Data(8, {0x83, 0x16, 0x86, 0x01, 0xFF, 0x00}),
                                           ":00000001FF"};
  std::vector<std::string> inhx32 = inhx8m;
  // An extended linear address record with upper half 0. It leaves every address as it was, so the
  // data that follows must land on the same words.
  inhx32.insert(inhx32.begin(), ":020000040000FA");
  std::vector<std::uint16_t> chips[2];
  for (int i = 0; i < 2; ++i) {
    ChipRun run;
    run.StartOnChip("prog\nY ");
    run.WriteHex(i == 0 ? inhx8m : inhx32);
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
    EXPECT_EQ(run.Text(16, 17, 45), " 0 VERIFYING ERRORS FOUND OUT OF 7 BYTES SENT");
    // Sixteen words are compared though only seven are sent, so a stray word just past the program
    // would show too.
    chips[i] = run.Words(16);
  }
  // Fixed values are checked first, because two chips left equally wrong would still match each
  // other.
  EXPECT_EQ(chips[0][4], 0x1683);
  EXPECT_EQ(chips[0][6], 0x00FF);
  EXPECT_EQ(chips[1], chips[0]);
}

// The whole program memory of a 16F877, then its EEPROM data and its
// configuration word.
TEST(ProgramFromHex, AllOf8192WordsAreSentAndVerified) {
  std::vector<std::uint16_t> expected;
  for (int word : files_test::WholeProgramWords()) expected.push_back(static_cast<std::uint16_t>(word));
  for (const bool inhx32 : {false, true}) {
    SCOPED_TRACE(inhx32 ? "INHX32" : "INHX8M");
    ChipRun run;
    // The first Y confirms the program, the second goes on with the chip found in the socket, and
    // the space closes the page.
    run.StartOnChip("prog\nYY ", "", "16F877");
    run.state.link.DeviceType = 6;
    run.WriteHex(files_test::WholeProgramHex(inhx32));
    ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
    // The HEX supplies all 8192 words itself, so nothing is added for start words. EEPROM bytes
    // are counted and reported apart from them.
    EXPECT_EQ(run.Text(16, 17, 48), " 0 VERIFYING ERRORS FOUND OUT OF 8192 BYTES SENT");
    EXPECT_EQ(run.Text(17, 17, 52), " 0 VERIFYING ERRORS FOUND OUT OF 2 EEPROM BYTES SENT");
    EXPECT_EQ(run.Text(19, 18, 22), "CONFIGURATION VERIFIED");
    EXPECT_EQ(run.Words(8192), expected);
    EXPECT_EQ(run.board->Chip()->config[7], 0x3F31);
    EXPECT_EQ(run.board->Chip()->eeprom[1], 0x22);
    EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
  }
}

TEST(ProgramFromHex, ALastWordOf0D0AIsCodeNotALineEnd) {
  // 0A 0D in the record is the word 0D0Ah, whose high-byte-first form is the same two bytes as a
  // CR LF. Dropping them here, as option 2 does with an .OBJ, would give 4 words instead of 5.
  ChipRun run;
  run.StartOnChip("prog\nY ");
  run.WriteHex({Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0}), Data(8, {0x0A, 0x0D}), ":00000001FF"});
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  EXPECT_EQ(run.Text(16, 17, 45), " 0 VERIFYING ERRORS FOUND OUT OF 5 BYTES SENT");
  EXPECT_EQ(run.Words(5), (std::vector<std::uint16_t>{0x2805, 0, 0, 0, 0x0D0A}));
}

// The second record's bytes add up to 8Bh, so its checksum should be 75h, not 6Fh. The first
// record is sound but must not be sent either: the whole file is checked before the port is
// touched.
TEST(ProgramFromHex, ADamagedRecordIsReportedAndNothingIsSent) {
  MainRun run;
  auto port = std::make_unique<qd::RecordingPort>();
  qd::RecordingPort* recording = port.get();
  run.Start("prog\n ", 1, std::move(port));
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << Data(0, {0x05, 0x28}) << "\r\n:0200020086016F\r\n:00000001FF\r\n";
  const std::size_t accesses = recording->accesses.size();
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  EXPECT_EQ(recording->accesses.size(), accesses);
  // The blank after the 2 keeps a line number such as 20 from matching.
  EXPECT_NE(run.Text(20, 3, 76).find("line 2 "), std::string::npos) << run.Text(20, 3, 76);
  EXPECT_EQ(run.Text(21, 3, 15), ":0200020086016F");
  EXPECT_EQ(run.Text(22, 3, 33), "Nothing has been sent to the PIC.");
  EXPECT_EQ(run.Text(11, 21, 41), std::string(41, ' '));  // never asked
  EXPECT_EQ(run.services->console->BeepCount(), 1);
}

}  // namespace

namespace {

TEST(ChipFileProblem, AChipFileThatCannotBeSavedIsShownOnTheScreen) {
  ChipRun run;
  // A folder where the simulated chip's file belongs: its save cannot replace it.
  std::filesystem::create_directories(run.root.path() / "board" / "16F84.hex" / "in-the-way");
  // The board folder already exists by now, which `create_directories` accepts, so the obstacle
  // stays in place.
  run.StartOnChip("x\nY ");
  std::ofstream(run.root.Pic("X.OBJ"), std::ios::binary) << files_test::ObjBytes({0x1234});
  // Standard error is captured only to keep the failed save out of the test output; the text is
  // thrown away, and the screen is what counts.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromObj(run.state, *run.services); }));
  testing::internal::GetCapturedStderr();
  // A failed save does not stop the job: the page still reaches its normal closing prompt, with
  // the warning on the row below.
  EXPECT_EQ(run.Text(21, 24, 27), "ANY KEY PRESS RESTORES MENU");
  // Only the fixed start is compared, as the system's own error text may follow it.
  EXPECT_EQ(run.Text(22, 3, 28), "CHIP FILE NOT SAVED: rename:");
  EXPECT_TRUE(InColour(run.screen(), 22, 3, 28, 10));
}

}  // namespace
