// Intel HEX to the .OBJ image and back: the record reader in both modes, the
// record writer, and options 4 and 5 on the selection screen.
#include <gtest/gtest.h>

#include "tests/support/gpasm.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>

#include "common/pic/intel_hex.h"
#include "main/hex/hexconv.h"
#include "tests/main/select_fixture.h"

namespace {

using files_test::MainRun;
using files_test::Data;
using files_test::ObjBytes;
using files_test::Record;
using files_test::TwoHex;
using files_test::Returns;
using spine_test::InColour;

// The paths as the program sees them. On the host the tests reach the same two files as
// Pic("IN.HEX") and Pic("OUT.OBJ"), so the names must stay in step.
constexpr char kHex[] = "C:\\PIC\\IN.HEX";
constexpr char kImage[] = "C:\\PIC\\OUT.OBJ";

// One HEX file, the mode it is read in, and what must come out of it. A case states every result,
// because a stop must leave no image and a finish no damaged line.
struct ReaderCase {
  const char* name;
  qd::programmer::HexMode mode;
  std::vector<std::string> lines;
  qd::programmer::HexOutcome outcome;
  // The expected bytes without the CR LF that closes an .OBJ; empty for an outcome that writes no
  // file.
  std::string image;
  // The text of the record that ended the reading because its address lies in no area the reader
  // knows, exactly as it stood in the file; empty when no such record came.
  std::string high_address_line;
  // Counts from 1. A 0 means that no line was damaged, and the default lets cases that expect none
  // leave the field out.
  int damaged_line_number = 0;
};

class HexReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(HexReader, MakesTheImage) {
  const ReaderCase& c = GetParam();
  MainRun run;
  // One key press lies ready for the page that waits for a key when a conversion stops.
  run.Start(" ");
  std::string text;
  for (const auto& line : c.lines) text += line + "\r\n";
  std::ofstream(run.root.Pic("IN.HEX"), std::ios::binary) << text;

  // Declared outside the lambda so that it can be checked after the call. The ASSERT ends the test
  // if the call did not return, since the result would then never have been set.
  qd::programmer::HexResult result;
  ASSERT_TRUE(Returns(
      [&] { result = qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, c.mode); }));
  EXPECT_EQ(result.Outcome, c.outcome);
  // An .OBJ ends in the CR LF the assembler puts after its own; the
  // temporary image has none.
  const bool obj = c.mode == qd::programmer::HexMode::kConversion && c.outcome == qd::programmer::HexOutcome::kFinished;
  // Bytes gives an empty string for a file that is not there, so a stopped conversion matches an
  // empty image.
  EXPECT_EQ(run.root.Bytes("OUT.OBJ"), c.image + (obj ? "\r\n" : ""));
  EXPECT_EQ(result.HighAddressLine, c.high_address_line);
  EXPECT_EQ(result.DamagedLineNumber, c.damaged_line_number);
  if (c.outcome == qd::programmer::HexOutcome::kFinished) {
    // The counter is a byte address and not a length. A conversion starts at 8, which is location
    // 4, so the two words of StartRecordDropped bring it to 12; a temporary image starts at 0. The
    // closing CR LF is not counted.
    const int start = c.mode == qd::programmer::HexMode::kConversion ? 8 : 0;
    EXPECT_EQ(result.PositionCounter, start + static_cast<int>(c.image.size()));
  }
}

using qd::programmer::HexMode;
using qd::programmer::HexOutcome;
const std::string kEnd = qd::pic::kEndOfFileLine;
// Eight data bytes at address 0: the word 2805h, GOTO 5, and three zero words, NOP. The writer
// puts this record first, and a conversion drops the same words again, because an .OBJ holds the
// program from location 4 on.
const std::string kStart = qdmain::kStartRecord;

// Record addresses count bytes, so address 8 is location 4. A word comes low byte first in a
// record and high byte first in the image: Data(8, {0xFF, 0x3F}) becomes 3F FF. The six-word gap
// is addresses 10 to 21, locations 5 to 10. In the record at address 9, 01 is the high half of
// location 4, and 02 and 03 are the low and high halves of location 5, so the image is 01 00 03
// 02. A conversion takes locations 0-3 only as 2805h and three zero words, or without any data.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexReader,
    ::testing::Values(
        ReaderCase{"StartRecordDropped",
                   HexMode::kConversion,
                   {kStart, Data(8, {0xFF, 0x3F, 0x05, 0x28}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x3FFF, 0x2805}),
                   ""},
        ReaderCase{"EndRecordAloneConvertsNothing",
                   HexMode::kConversion,
                   {kEnd},
                   HexOutcome::kNoProgramWords,
                   "",
                   ""},
        ReaderCase{"SixteenBytesAtZeroStop",
                   HexMode::kConversion,
                   {Data(0, std::vector<int>(16, 0x11)), Data(16, {1, 0}), kEnd},
                   HexOutcome::kLowLocations,
                   "",
                   ""},
        // Locations 0-3 by their words, however the records split them.
        ReaderCase{"StartWordsInASixteenByteRecordAreDropped",
                   HexMode::kConversion,
                   {Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0, 0xFF, 0x3F, 0x34, 0x12, 0, 0, 1, 0}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x3FFF, 0x1234, 0, 1}),
                   ""},
        ReaderCase{"StartWordsSplitOverThreeRecordsAreDropped",
                   HexMode::kConversion,
                   {Data(0, {0x05, 0x28}), Data(2, {0, 0, 0, 0}), Data(6, {0, 0, 0xFF, 0x3F}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x3FFF}),
                   ""},
        ReaderCase{"OtherWordsInASixteenByteRecordStop",
                   HexMode::kConversion,
                   {Data(0, {0x05, 0x28, 0, 0, 1, 0, 0, 0, 0xFF, 0x3F}), kEnd},
                   HexOutcome::kLowLocations,
                   "",
                   ""},
        ReaderCase{"GotoFiveAloneBeforeLocationFourStops",
                   HexMode::kConversion,
                   {Data(0, {0x05, 0x28}), Data(8, {1, 0}), kEnd},
                   HexOutcome::kLowLocations,
                   "",
                   ""},
        ReaderCase{"GotoFiveAloneInTheWholeFileStops",
                   HexMode::kConversion,
                   {Data(0, {0x05, 0x28}), kEnd},
                   HexOutcome::kLowLocations,
                   "",
                   ""},
        ReaderCase{"DataAtLocationTwoStopsAConversion",
                   HexMode::kConversion,
                   {kStart, Data(4, {1, 0}), kEnd},
                   HexOutcome::kLowLocations,
                   "",
                   ""},
        ReaderCase{"AnEmptyRecordWithinLocationsZeroToThreePasses",
                   HexMode::kConversion,
                   {Record(6, 0, {}), Data(8, {1, 0})},
                   HexOutcome::kFinished,
                   ObjBytes({1}),
                   ""},
        // An empty line before the end record is no record, in either mode;
        // what follows the end record is not read at all.
        ReaderCase{"AnEmptyLineIsADamagedRecordInAConversion",
                   HexMode::kConversion,
                   {kStart, Data(8, {1, 0}), "", kEnd},
                   HexOutcome::kDamagedRecord,
                   "",
                   "",
                   3},
        ReaderCase{"AnEmptyLineIsADamagedRecordInAnImage",
                   HexMode::kTemporaryImage,
                   {"", Data(0, {1, 0}), kEnd},
                   HexOutcome::kDamagedRecord,
                   "",
                   "",
                   1},
        ReaderCase{"LinesAfterTheEndRecordAreNotRead",
                   HexMode::kConversion,
                   {Data(8, {1, 0}), kEnd, "", "not a record", Data(10, {2, 0})},
                   HexOutcome::kFinished,
                   ObjBytes({1}),
                   ""},
        ReaderCase{"AnEmptyLineAfterTheEndRecordInAnImage",
                   HexMode::kTemporaryImage,
                   {Data(0, {1, 0}), kEnd, ""},
                   HexOutcome::kFinished,
                   ObjBytes({1}),
                   ""},
        ReaderCase{"AGapOfSixWordsIsTwelveZeroBytes",
                   HexMode::kConversion,
                   {Data(8, {1, 0}), Data(22, {2, 0}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({1, 0, 0, 0, 0, 0, 0, 2}),
                   ""},
        // Each byte at its own address: a third byte is the low half of a
        // further word, a record at an odd address begins with a high half,
        // and the half that no record gives is 0, as any gap is.
        ReaderCase{"ThreeDataBytesAreAWordAndAHalf",
                   HexMode::kConversion,
                   {Data(8, {0x34, 0x12, 0x56}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x1234, 0x0056}),
                   ""},
        ReaderCase{"ARecordAtAnOddAddress",
                   HexMode::kConversion,
                   {kStart, ":03000900010203EE", kEnd},
                   HexOutcome::kFinished,
                   std::string("\x01\x00\x03\x02", 4),
                   ""},
        ReaderCase{"AnOddAddressFillsTheHalfAnEarlierRecordLeft",
                   HexMode::kTemporaryImage,
                   {Data(0, {0x05}), Data(1, {0x28, 0x01}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x2805, 0x0001}),
                   ""},
        ReaderCase{"3FFEIsTheLastAddressConverted",
                   HexMode::kTemporaryImage,
                   {Data(0x3FFE, {0xAA, 0x0B}), Data(0x4100, {1, 0}), Data(0x10, {1, 0})},
                   HexOutcome::kFinished,
                   std::string(0x3FFE, '\0') + ObjBytes({0x0BAA}),
                   Data(0x4100, {1, 0})},
        ReaderCase{"AnImageWithoutLocationsZeroToThreeStartsWithZeros",
                   HexMode::kTemporaryImage,
                   {Data(8, {0x05, 0x28}), kEnd},
                   HexOutcome::kFinished,
                   std::string(8, '\0') + ObjBytes({0x2805}),
                   ""},
        ReaderCase{"TheConfigurationWordIsReadPast",
                   HexMode::kTemporaryImage,
                   {Data(0, {0x05, 0x28}), Data(0x400E, {0xF1, 0x3F}), Data(2, {0, 0}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x2805, 0}),
                   ""},
        // Between the ID words and the configuration word: no area of ours.
        ReaderCase{"ARecordBesideTheAreasEndsAnImage",
                   HexMode::kTemporaryImage,
                   {Data(0, {0x05, 0x28}), Data(0x4008, {1, 0}), Data(2, {0, 0}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x2805}),
                   Data(0x4008, {1, 0})},
        ReaderCase{"ARecordReachingPastTheEepromAreaEndsAnImage",
                   HexMode::kTemporaryImage,
                   {Data(0, {0x05, 0x28}), Data(0x43FE, {1, 0, 2, 0}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x2805}),
                   Data(0x43FE, {1, 0, 2, 0})},
        ReaderCase{"AnAddressRecordForTheFirst64KIsPassedOver",
                   HexMode::kConversion,
                   {":020000040000FA", kStart, Data(8, {0xFF, 0x3F}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({0x3FFF}),
                   ""},
        ReaderCase{"AnAddressRecordForAHigherAreaEndsTheReading",
                   HexMode::kTemporaryImage,
                   {Data(0, {1, 0}), Record(0, 4, {0, 1}), Data(0, {2, 0})},
                   HexOutcome::kFinished,
                   ObjBytes({1}),
                   Record(0, 4, {0, 1})},
        ReaderCase{"OtherRecordTypesArePassedOver",
                   HexMode::kTemporaryImage,
                   {Record(0, 3, {0, 0, 0, 0}), Record(0, 5, {0, 0, 0, 0}), Data(0, {1, 0}), kEnd},
                   HexOutcome::kFinished,
                   ObjBytes({1}),
                   ""},
        ReaderCase{"AWrongChecksumIsADamagedRecord",
                   HexMode::kTemporaryImage,
                   {Data(0, {1, 0}), ":020002000200FB", kEnd},
                   HexOutcome::kDamagedRecord,
                   "",  // what came before the damage is thrown away too
                   "",
                   2},
        ReaderCase{"ACountThatDisagreesIsADamagedRecord",
                   HexMode::kConversion,
                   {":0300080001000000F4", kEnd},
                   HexOutcome::kDamagedRecord,
                   "",
                   "",
                   1},
        ReaderCase{"ALineWithoutTheRecordMarkIsDamaged",
                   HexMode::kTemporaryImage,
                   {"020000000100FD"},
                   HexOutcome::kDamagedRecord,
                   "",
                   "",
                   1},
        ReaderCase{"ADosEndOfFileMarkEndsTheFile",
                   HexMode::kTemporaryImage,
                   {Data(0, {1, 0}), kEnd + "\x1A", Data(2, {2, 0})},
                   HexOutcome::kFinished,
                   ObjBytes({1}),
                   ""}),
    [](const auto& test) { return std::string(test.param.name); });

// srec_cat's reading of a HEX file, as the bytes of the image: from address
// 0, each byte at its address, the holes within the file's range as 0, a
// word's high byte first.
std::string SrecCatImage(const std::filesystem::path& hex) {
  const std::filesystem::path bin = hex.parent_path() / "srec.bin";
  // With -fill 0x00 -over the same file, holes are filled only within the range that file covers,
  // which is how the reader treats gaps. The tool's output is thrown away, so its exit status is
  // the one sign of failure.
  const std::string command = "srec_cat '" + hex.string() + "' -intel -fill 0x00 -over '" + hex.string() +
                              "' -intel -o '" + bin.string() + "' -binary >/dev/null 2>&1";
  // Returned as text rather than thrown: no image equals it, so the comparison fails and shows the
  // reason. It is longer than 8 characters, which the caller's substr(8) needs to avoid throwing.
  if (std::system(command.c_str()) != 0) return "(srec_cat failed)";
  std::ifstream in(bin, std::ios::binary);
  std::string bytes;
  for (char c; in.get(c);) bytes += c;
  if (bytes.size() % 2 != 0) bytes += '\0';  // the half of the last word no record gives
  // A HEX file holds a word's low byte first and the image its high byte first: 05 28 becomes 28
  // 05. The length has to be even here, or the last step would reach past the end.
  for (std::size_t i = 0; i < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

// Records at odd addresses and of odd lengths place every byte where
// srec_cat places it, in the temporary image and in the .OBJ alike.
TEST(HexReader, EveryByteLandsWhereSrecCatPutsIt) {
  // Each file begins with kStart, so its range starts at address 0 and a conversion accepts it. In
  // the third, byte 8 is 9 and bytes 11 to 15 are 1 to 5, with 9 and 10 left open: locations 4 to
  // 7 come out as 0009h, 0100h, 0302h and 0504h.
  const std::vector<std::vector<std::string>> files = {
      {kStart, ":03000900010203EE", kEnd},
      {kStart, Data(8, {0x34, 0x12, 0x56}), kEnd},
      {kStart, Data(11, {1, 2, 3, 4, 5}), Data(8, {9}), kEnd},
      {kStart, Data(17, {0xAA}), Data(9, {1, 2, 3}), Data(20, {0x3F, 0x11}), kEnd},
  };
  for (const auto& lines : files) {
    std::string text;
    for (const auto& line : lines) text += line + "\r\n";
    SCOPED_TRACE(text);
    for (const HexMode mode : {HexMode::kTemporaryImage, HexMode::kConversion}) {
      MainRun run;
      run.Start("");
      std::ofstream(run.root.Pic("IN.HEX"), std::ios::binary) << text;
      const std::string srec = SrecCatImage(run.root.Pic("IN.HEX"));
      const auto result = qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, mode);
      EXPECT_EQ(result.Outcome, HexOutcome::kFinished);
      // The .OBJ is the same image from location 4 on: the first 8 bytes, the four start words,
      // are cut off and CR LF is added.
      EXPECT_EQ(run.root.Bytes("OUT.OBJ"),
                mode == HexMode::kTemporaryImage ? srec : srec.substr(8) + "\r\n");
    }
  }
}

TEST(HexReader, Inhx8mAndInhx32GiveTheSameImage) {
  const std::vector<std::string> program = {Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0}),
                                            Data(8, {0x83, 0x16, 0x86, 0x01, 0xFF, 0x3F}),
                                            Data(0x400E, {0xF1, 0x3F}), kEnd};
  std::vector<std::string> inhx32 = program;
  // A type 04 record gives the upper 16 bits of the addresses that follow. Here they are 0, so
  // each address stays as it was and both forms must read alike.
  inhx32.insert(inhx32.begin(), ":020000040000FA");
  // end() - 2 points at the configuration record, so the second address record goes between code
  // and configuration, where the reader meets it in the middle of the data.
  inhx32.insert(inhx32.end() - 2, ":020000040000FA");
  std::string images[2];
  for (int i = 0; i < 2; ++i) {
    MainRun run;
    run.Start("");
    std::string text;
    for (const auto& line : i == 0 ? program : inhx32) text += line + "\r\n";
    std::ofstream(run.root.Pic("IN.HEX"), std::ios::binary) << text;
    const auto result =
        qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, HexMode::kTemporaryImage);
    EXPECT_EQ(result.HighAddressLine, "");
    // Bytes F1 3F, low byte first, are the word 3FF1h. It is kept in Extras and must not appear in
    // the image, which ends after the seven words of code.
    EXPECT_EQ(result.Extras.ConfigWord, 0x3FF1);
    images[i] = run.root.Bytes("OUT.OBJ");
  }
  EXPECT_EQ(images[0], ObjBytes({0x2805, 0, 0, 0, 0x1683, 0x0186, 0x3FFF}));
  EXPECT_EQ(images[1], images[0]);
}

// Reads a test input as raw bytes. A file that cannot be opened gives an empty string, which shows
// up as a failed comparison in the caller and not as an error here.
std::string InputFile(const std::string& name) {
  std::ifstream in(std::string(QD_TEST_INPUTS) + "/hex/" + name, std::ios::binary);
  std::string bytes;
  for (char c; in.get(c);) bytes += c;
  return bytes;
}

// One program as an assembler writes it in both forms: code from location 0,
// ID words, the configuration word and EEPROM data, each kept aside.
TEST(HexReader, BothFormsOfAnAssemblersFileGiveTheImageAndWhatLiesBesideIt) {
  for (const char* name : {"blink_inhx8m.hex", "blink_inhx32.hex"}) {
    SCOPED_TRACE(name);
    MainRun run;
    run.Start("");
    std::ofstream(run.root.Pic("IN.HEX"), std::ios::binary) << InputFile(name);
    const auto result =
        qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, HexMode::kTemporaryImage);
    EXPECT_EQ(result.Outcome, HexOutcome::kFinished);
    EXPECT_EQ(result.HighAddressLine, "");
    // blink.obj holds the program from location 4, so the four start words are put in front of it
    // to make the image from location 0.
    EXPECT_EQ(run.root.Bytes("OUT.OBJ"), ObjBytes({0x2805, 0, 0, 0}) + InputFile("blink.obj"));
    EXPECT_EQ(result.Extras.IdWords, (std::array<int, 4>{1, 2, 3, 4}));
    EXPECT_EQ(result.Extras.ConfigWord, 0x3FF1);
    EXPECT_EQ(result.Extras.Eeprom, (std::vector<int>{0x11, 0x22, 0x33}));
  }
}

TEST(HexReader, TheConversionShowsWhereItWritesAndWhyItStops) {
  MainRun run;
  run.Start(" ");
  run.services->screen.SetColour(14);
  // Sixteen zero bytes put a zero word in each of locations 0-7. Zeros are not exempt: once
  // locations 0-3 hold data, location 0 must be 2805h, so the conversion stops.
  std::ofstream(run.root.Pic("IN.HEX"), std::ios::binary)
      << Data(0, std::vector<int>(16, 0)) << "\r\n";
  qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, HexMode::kConversion);
  EXPECT_EQ(run.Text(13, 21, 24), "OUTPUT TO C:\\PIC\\OUT.OBJ");
  EXPECT_TRUE(InColour(run.screen(), 13, 21, 24, 1));  // hidden in the background colour
  EXPECT_EQ(run.Text(20, 3, 76),
            "This code contains data in locations 0-3 which is unsuitable for TASM use as");
  EXPECT_EQ(run.Text(21, 3, 75),
            "an OBJ file, as variously discussed in ZUM. The conversion cannot continue.");
  EXPECT_TRUE(InColour(run.screen(), 21, 3, 75, 10));
  EXPECT_EQ(run.Text(24, 21, 31), "PRESS ANY KEY TO RETURN TO MENU");
  EXPECT_FALSE(std::filesystem::exists(run.root.Pic("OUT.OBJ")));  // thrown away, not left empty
}

TEST(HexReader, AFileGoneSinceItWasChosenIsReadAsEmpty) {
  for (const HexMode mode : {HexMode::kTemporaryImage, HexMode::kConversion}) {
    MainRun run;
    run.Start("");
    // As the program's handler does: a missing file or a closed number lets the run go on.
    run.services->errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
    const auto result = qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, mode);
    if (mode == HexMode::kConversion) {
      // No program word: nothing to convert, and no empty .OBJ.
      EXPECT_EQ(result.Outcome, HexOutcome::kNoProgramWords);
      EXPECT_FALSE(std::filesystem::exists(run.root.Pic("OUT.OBJ")));
    } else {
      EXPECT_EQ(result.Outcome, HexOutcome::kFinished);
      EXPECT_EQ(run.root.Bytes("OUT.OBJ"), "");
    }
  }
}

TEST(HexReader, AnyLengthReadsLineByLine) {
  MainRun run;
  run.Start("");
  std::ofstream out(run.root.Pic("IN.HEX"), std::ios::binary);
  // 100,000 records that carry no program data (start addresses), then a word.
  for (int i = 0; i < 100000; ++i) out << Record(0, 5, {0, 0, 0, 0}) << "\r\n";
  out << Data(8, {1, 0}) << "\r\n" << kEnd << "\r\n";
  // This stream is a named variable, so it has to be closed before the reader opens the file;
  // otherwise the last records could still be in its buffer.
  out.close();
  const auto result =
      qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, HexMode::kTemporaryImage);
  EXPECT_EQ(result.Outcome, HexOutcome::kFinished);
  // The word at address 8 is location 4, so four zero words stand before it. The length 2 is given
  // because the literal begins with a zero byte, where a plain C string would end.
  EXPECT_EQ(run.root.Bytes("OUT.OBJ"), std::string(8, '\0') + std::string("\x00\x01", 2));
}

// Every record lands at its own address: out of order gives the image in
// order, a gap filled later is taken, and a record over words already placed
// (a file repeated, two programs joined) is refused as a damaged line is.
TEST(HexReader, RecordsArePlacedAtTheirAddresses) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    HexOutcome outcome;
    std::string image;  // temporary image, from location 0
    int damaged_line;
  };
  const std::string start = Data(0, {0x05, 0x28, 0, 0, 0, 0, 0, 0});
  // The number in each name is the location: addresses 8, 10 and 12 are twice 4, 5 and 6. Each
  // record holds a single word, so the cases can put them in any order.
  const std::string w4 = Data(8, {0x34, 0x12}), w5 = Data(10, {0x78, 0x56}), w6 = Data(12, {0xBC, 0x3A});
  const std::string words0to3 = ObjBytes({0x2805, 0, 0, 0});
  for (const Case& c : std::vector<Case>{
           {"rising", {start, w4, w5, w6, kEnd}, HexOutcome::kFinished,
            words0to3 + ObjBytes({0x1234, 0x5678, 0x3ABC}), 0},
           {"out of order", {w6, start, w5, w4, kEnd}, HexOutcome::kFinished,
            words0to3 + ObjBytes({0x1234, 0x5678, 0x3ABC}), 0},
           {"a gap filled later", {start, w6, w4, kEnd}, HexOutcome::kFinished,
            words0to3 + ObjBytes({0x1234, 0, 0x3ABC}), 0},
           {"a record repeated", {start, w4, w5, w4, kEnd}, HexOutcome::kDamagedRecord, "", 4},
           {"half over another", {start, Data(8, {1, 0, 2, 0}), Data(10, {3, 0, 4, 0}), kEnd},
            HexOutcome::kDamagedRecord, "", 3},
       }) {
    MainRun run;
    run.Start("");
    // An older output file stands there in every case. A finished run must replace it entirely,
    // and a refused one must leave it untouched.
    run.root.Write("OUT.OBJ", {"old"});
    {
      std::ofstream out(run.root.Pic("IN.HEX"), std::ios::binary);
      for (const auto& line : c.lines) out << line << "\r\n";
    }
    const auto result =
        qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, HexMode::kTemporaryImage);
    EXPECT_EQ(result.Outcome, c.outcome) << c.name;
    if (c.outcome == HexOutcome::kFinished) {
      EXPECT_EQ(run.root.Bytes("OUT.OBJ"), c.image) << c.name;
    } else {
      EXPECT_EQ(result.DamagedLineNumber, c.damaged_line) << c.name;
      EXPECT_EQ(run.root.Bytes("OUT.OBJ"), "old\r\n") << c.name;  // the old file stands
    }
  }
}

TEST(HexReader, RandomLinesAlwaysEnd) {
  // A fixed seed makes the same sixty files on every run, so a failure can be repeated.
  std::mt19937 random(6);
  const std::string alphabet = ":0123456789ABCDEFabcdef \x1A";
  for (int file = 0; file < 60; ++file) {
    MainRun run;
    run.Start("          ");
    std::string text;
    const int lines = static_cast<int>(random() % 20);
    for (int i = 0; i < lines; ++i) {
      std::string line;
      // About half of the lines start as a proper record with 0 to 19 data bytes, a type from 0 to
      // 5 and any 16-bit address; the rest start empty. With 0 to 3 stray characters added, some
      // records stay whole and others are spoilt at the end.
      if (random() % 2 == 0) {
        std::vector<int> data(random() % 20);
        for (int& byte : data) byte = static_cast<int>(random() % 256);
        line = Record(static_cast<int>(random() % 0x10000), static_cast<int>(random() % 6), data);
      }
      const int noise = static_cast<int>(random() % 4);
      for (int k = 0; k < noise; ++k) line += alphabet[random() % alphabet.size()];
      text += line + "\r\n";
    }
    std::ofstream(run.root.Pic("IN.HEX"), std::ios::binary) << text;
    for (const HexMode mode : {HexMode::kConversion, HexMode::kTemporaryImage}) {
      qd::programmer::HexResult result;
      ASSERT_TRUE(Returns([&] {
        result = qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, mode);
      })) << text;
      if (result.Outcome == HexOutcome::kDamagedRecord) {
        EXPECT_FALSE(qd::programmer::IsSoundRecord(result.DamagedLine)) << text;
      }
    }
  }
}

// An image as an .OBJ holds it, without the words for locations 0-3, and the complete HEX text it
// must turn into, the start and end records included.
struct WriterCase {
  const char* name;
  std::string image;
  std::vector<std::string> lines;
};

class HexWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(HexWriter, WritesTheRecords) {
  EXPECT_EQ(qd::programmer::HexRecordLines(GetParam().image), GetParam().lines);
}

// The data bytes of a record for words first to first + count - 1, each word having its own number
// as its value, low byte first. WordsData(4, 8) gives the 16 bytes of words 4 to 11.
std::vector<int> WordsData(int first, int count) {
  std::vector<int> data;
  for (int k = first; k < first + count; ++k) {
    data.push_back(k & 0xFF);
    data.push_back(k >> 8);
  }
  return data;
}
// The matching image, high byte first. Each word's value is its place in the image, so a record
// that starts at the wrong word shows at once; word k lies at location k + 4.
std::string CountingImage(int words) {
  std::string image;
  for (int k = 0; k < words; ++k) image += ObjBytes({k});
  return image;
}

// The first data record starts at address 8 and takes at most four words, so that the next starts
// at 16 and later ones hold up to 16 bytes from multiples of 16. Twelve words fill 8 to 31
// exactly: four, then eight, and no empty record after them. An image without words still gets one
// empty record at address 8, whose checksum F8 brings the sum 08 to 0 in its low byte. The three
// bytes 12 34 3F are the words 1234h and 3F00h, written as 34 12 00 3F.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexWriter,
    ::testing::Values(
        WriterCase{"FourWords",
                   ObjBytes({0x3FFF, 0, 0x2805, 0x0008}),
                   {":080000000528000000000000CB", ":08000800FF3F0000052808007D", ":00000001FF"}},
        WriterCase{
            "TheEmptyImage", "", {":080000000528000000000000CB", ":00000800F8", ":00000001FF"}},
        WriterCase{"NoEmptyRecordAtAMultipleOf16",
                   CountingImage(12),
                   {kStart, Data(8, WordsData(0, 4)), Data(16, WordsData(4, 8)), kEnd}},
        WriterCase{"TwentyWords",
                   CountingImage(20),
                   {kStart, Data(8, WordsData(0, 4)), Data(16, WordsData(4, 8)),
                    Data(32, WordsData(12, 8)), kEnd}},
        WriterCase{"AnOddLastByteIsTheHighByteOfAWordWithLowByteZero",
                   std::string("\x12\x34\x3F", 3),
                   {kStart, Data(8, {0x34, 0x12, 0x00, 0x3F}), kEnd}}),
    [](const auto& test) { return std::string(test.param.name); });

std::string HostBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Option 5 over the HEX the .OBJ was made from: the HEX, with its
// configuration word, is kept, and the page says so; the same HEX again keeps nothing.
TEST(ConvertObjToHex, AHexItReplacesIsKeptFirst) {
  MainRun run;
  // The answers for two calls in a row: file name, Enter and a key for the closing prompt, each
  // given twice.
  run.Start("full84\n full84\n ");
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  // The option's own HEX for this one word differs in two ways: the start words stand in a record
  // of their own, and there is no configuration record. The two files are therefore unequal, which
  // is what causes the old one to be kept.
  const std::string gpasm_hex = Data(0, {5, 0x28, 0, 0, 0, 0, 0, 0, 1, 0}) + "\r\n" +
                                Data(0x400E, {0xF1, 0x3F}) + "\r\n" + kEnd + "\r\n";
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "FULL84.HEX", std::ios::binary) << gpasm_hex;
  std::ofstream(run.root.Pic("FULL84.OBJ"), std::ios::binary) << ObjBytes({1});

  ASSERT_TRUE(Returns([&] { qdmain::ConvertObjToHex(run.state, *run.services); }));
  EXPECT_EQ(HostBytes(run.root.path() / "C" / "ASMCNV" / "FULL84.~HE"), gpasm_hex);
  const std::string kept = "OLD C:\\ASMCNV\\FULL84.HEX KEPT AS FULL84.~HE";
  EXPECT_EQ(run.Text(5, 21, kept.size()), kept);
  EXPECT_TRUE(InColour(run.screen(), 5, 21, kept.size(), 10));

  ASSERT_TRUE(Returns([&] { qdmain::ConvertObjToHex(run.state, *run.services); }));
  // The second call would write the same bytes that are already there, so it must leave FULL84.~HE
  // alone. Otherwise the first call's output would push out the one copy with the configuration
  // word.
  EXPECT_EQ(HostBytes(run.root.path() / "C" / "ASMCNV" / "FULL84.~HE"), gpasm_hex);
  EXPECT_EQ(run.Text(5, 21, kept.size()), std::string(kept.size(), ' '));
}

// A chip holds at most 8192 words: an .OBJ that would make more (its words
// from location 4) is refused, and an earlier HEX of that name stays.
TEST(ConvertObjToHex, AProgramLargerThanAnyChipIsRefused) {
  for (const std::size_t obj_words : {std::size_t{8188}, std::size_t{8189}}) {
    SCOPED_TRACE(obj_words);
    MainRun run;
    run.Start("big\n ");
    std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
    std::ofstream(run.root.path() / "C" / "ASMCNV" / "BIG.HEX", std::ios::binary) << "old\r\n";
    std::ofstream(run.root.Pic("BIG.OBJ"), std::ios::binary) << std::string(obj_words * 2, '\x01');
    ASSERT_TRUE(Returns([&] { qdmain::ConvertObjToHex(run.state, *run.services); }));
    const bool fits = obj_words == 8188;
    // One check for both sizes: the old text must be gone when the program fits and still there
    // when it does not.
    EXPECT_EQ(HostBytes(run.root.path() / "C" / "ASMCNV" / "BIG.HEX") == "old\r\n", !fits);
    const std::string row9 = fits ? "CONVERTING TASM C:\\PIC\\BIG.OBJ TO MPASM C:\\ASMCNV\\BIG.HEX"
                                  : "THE PROGRAM'S 8193 WORDS ARE MORE THAN A PIC'S 8192: NOTHING CONVERTED";
    EXPECT_EQ(run.Text(9, 6, row9.size()), row9);
    EXPECT_EQ(run.Text(23, 17, 46), std::string(46, ' '));
  }
}

TEST(ConvertObjToHex, ThenConvertHexToObjGivesTheSameObj) {
  MainRun run;
  run.Start("prog\n prog\n ");
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  // Thirty-two words in all. Among the counted ones are 10, 13 and 26, whose low bytes are LF, CR
  // and the DOS end-of-file mark, so the file has to be read as raw bytes with only the closing CR
  // LF taken off.
  std::string obj = CountingImage(30) + ObjBytes({0x3FFF, 0x2805});
  std::ofstream(run.root.Pic("PROG.OBJ"), std::ios::binary)
      << obj + "\r\n";  // as the assembler ends it

  ASSERT_TRUE(Returns([&] { qdmain::ConvertObjToHex(run.state, *run.services); }));
  // The figure on the screen counts words: 32 here for 64 bytes of code. The blanks up to 45
  // columns must be clear of any older text.
  EXPECT_EQ(run.Text(7, 21, 45), "C:\\PIC\\PROG.OBJ 32 BYTES LOADED              ");
  EXPECT_EQ(run.Text(9, 6, 59), "CONVERTING TASM C:\\PIC\\PROG.OBJ TO MPASM C:\\ASMCNV\\PROG.HEX");
  EXPECT_EQ(run.Text(11, 16, 44), "FINISHED CONVERTING TASM BINARY TO MPASM HEX");
  EXPECT_EQ(run.Text(24, 3, 76),
            "Code equiv to GOTO 5, NOP, NOP, NOP has been added to Hex file locations 0-3");
  EXPECT_EQ(run.Text(13, 22, 31), "PRESS ANY KEY TO RETURN TO MENU");
  const auto defaults = run.root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[2], "C:\\ASMCNV\\PROG.HEX");
  EXPECT_EQ(defaults[3], "C:\\ASMCNV\\PROG.HEX");
  EXPECT_EQ(defaults[4], "C:\\PIC\\PROG.OBJ");

  // Removed so that the next check can only be met by what option 4 writes.
  std::filesystem::remove(run.root.Pic("PROG.OBJ"));
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  EXPECT_EQ(run.root.Bytes("PROG.OBJ"), obj + "\r\n");  // the file option 5 read, byte for byte
  EXPECT_EQ(run.Text(20, 3, 76),
            "Code equivalent to GOTO 5, NOP, NOP, NOP for locations 0-3 has been dropped.");
  EXPECT_EQ(run.Text(13, 21, 25), "OUTPUT TO C:\\PIC\\PROG.OBJ");
  // 36 is the 32 words and the 4 start words, though those are then dropped. Of a 16F84's 1024
  // words that is 3.5%, shown as 4%.
  EXPECT_EQ(run.Text(7, 21, 39), "C:\\ASMCNV\\PROG.HEX LOADED WITH 36 BYTES");
  EXPECT_EQ(run.Text(9, 20, 16), " 4% OF PIC 16x84");
  EXPECT_EQ(run.Text(17, 21, 19), "FINISHED CONVERSION");
  EXPECT_EQ(run.Text(19, 21, 31), "PRESS ANY KEY TO RETURN TO MENU");
  EXPECT_EQ(run.Text(23, 17, 46), std::string(46, ' '));
  const auto after = run.root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(after[3], "C:\\ASMCNV\\PROG.HEX");
  EXPECT_EQ(after[1], "C:\\PIC\\PROG.OBJ");
  EXPECT_EQ(run.state.HandOffFile, "C:\\PIC\\PROG.OBJ");
}

// A long name typed or listed as its alias: the alias loads the file, and the
// output made from the alias's base name takes the alias.
TEST(ConvertHexToObj, AnAliasLoadsItsFileAndNamesTheOutput) {
  MainRun run;
  run.Start("my_agw~1\n ");
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "MY_PROG-1.HEX", std::ios::binary)
      << Data(8, {1, 0}) << "\r\n"
      << kEnd << "\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  EXPECT_EQ(run.root.Bytes("MY_AGW~1.OBJ"), ObjBytes({1}) + "\r\n");
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[1], "C:\\PIC\\MY_AGW~1.OBJ");
}

TEST(ConvertHexToObj, SaysWhatItLeftOutOfTheObjFile) {
  MainRun run;
  run.Start("prog\n ");
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  // Byte addresses are twice the locations: 4000h is 2000h, the ID words; 400Eh is 2007h, the
  // configuration word; 4200h is 2100h, the EEPROM. Each EEPROM byte takes a whole word with a
  // zero high half, so 41 00 42 00 counts as 2 bytes, and the eight bytes at 4000h as 4 ID words.
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << Data(8, {1, 0}) << "\r\n"
      << Data(0x4000, {1, 0, 2, 0, 3, 0, 4, 0}) << "\r\n"
      << Data(0x400E, {0xF1, 0x3F}) << "\r\n"
      << Data(0x4200, {0x41, 0, 0x42, 0}) << "\r\n"
      << kEnd << "\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  EXPECT_EQ(run.root.Bytes("PROG.OBJ"), ObjBytes({1}) + "\r\n");
  const std::string left_out =
      "Left out of the OBJ file: configuration word, 2 EEPROM bytes, 4 ID words";
  EXPECT_EQ(run.Text(18, 7, left_out.size()), left_out);
  EXPECT_TRUE(InColour(run.screen(), 18, 7, left_out.size(), 10));
  EXPECT_EQ(run.Text(20, 7, 20), std::string(20, ' '));  // no high-address report
  // Leaving out data from known areas is no cause for alarm, so there is no beep; the high-address
  // report does give one.
  EXPECT_EQ(run.services->console->BeepCount(), 0);
}

TEST(ConvertHexToObj, ReportsTheHighAddressLine) {
  MainRun run;
  run.Start("prog\n ");
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  // 4100h lies between the configuration word at 400Eh and the EEPROM area at 4200h, in no area
  // the reader knows. Reading ends at this record, but the word before it is still written to the
  // .OBJ.
  const std::string config = Data(0x4100, {0xF1, 0x3F});
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << kStart << "\r\n"
      << Data(8, {1, 0}) << "\r\n"
      << config << "\r\n"
      << kEnd << "\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  EXPECT_EQ(run.root.Bytes("PROG.OBJ"), ObjBytes({1}) + "\r\n");
  EXPECT_EQ(run.Text(20, 7, 68),
            "Unacceptably high address value $4100 found in HEX code line reading");
  EXPECT_TRUE(InColour(run.screen(), 20, 7, 68, 10));
  EXPECT_EQ(run.Text(21, 21, config.size()), config);
  EXPECT_TRUE(InColour(run.screen(), 21, 21, config.size(), 14));
  EXPECT_EQ(run.Text(22, 5, 73),
            "Code still been converted. It may only be an embedded MPASM Config value.");
  EXPECT_EQ(run.services->console->BeepCount(), 1);
}

// An .OBJ of a whole 16F877 program: 8188 words from location 4, 16376
// bytes and the CR LF, which option 2 loads.
TEST(ConvertHexToObj, ConvertsAWhole8192WordProgram) {
  std::string obj;
  const std::vector<int> words = files_test::WholeProgramWords();
  for (std::size_t k = 4; k < words.size(); ++k) obj += ObjBytes({words[k]});
  for (const bool inhx32 : {false, true}) {
    SCOPED_TRACE(inhx32 ? "INHX32" : "INHX8M");
    MainRun run;
    run.Start("prog\n ");
    std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
    std::ofstream out(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary);
    for (const auto& line : files_test::WholeProgramHex(inhx32)) out << line << "\r\n";
    out.close();
    ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
    EXPECT_EQ(run.root.Bytes("PROG.OBJ").size(), 16378u);
    EXPECT_EQ(run.root.Bytes("PROG.OBJ"), obj + "\r\n");
    EXPECT_EQ(run.Text(18, 7, 60), "Left out of the OBJ file: configuration word, 2 EEPROM bytes");
  }
}

TEST(ConvertHexToObj, ADamagedRecordStopsTheConversionWithItsLine) {
  MainRun run;
  run.Start("prog\n ");
  // Taken before the conversion, because a finished one would store the new .OBJ path in this line
  // of the defaults.
  const std::string earlier_default = run.root.Lines("QDDEFALT.TXT")[1];
  std::ofstream(run.root.Pic("PROG.OBJ"), std::ios::binary) << ObjBytes({7, 8});  // an earlier, sound one
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  // The second record's bytes 02, 0A and 02 add up to 0Eh, so a sound checksum would be F2; F1 is
  // off by one. The first record is good and must still not reach an .OBJ.
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << Data(8, {1, 0}) << "\r\n"
      << ":02000A000200F1\r\n"
      << kEnd << "\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  EXPECT_NE(run.Text(20, 3, 76).find("line 2 "), std::string::npos) << run.Text(20, 3, 76);
  EXPECT_EQ(run.Text(21, 3, 15), ":02000A000200F1");
  EXPECT_EQ(run.Text(22, 3, 31), "The conversion cannot continue.");
  EXPECT_EQ(run.Text(24, 21, 31), "PRESS ANY KEY TO RETURN TO MENU");
  EXPECT_TRUE(InColour(run.screen(), 13, 21, 25, 1));
  EXPECT_EQ(run.Text(17, 21, 19), std::string(19, ' '));  // not finished
  // Nothing of the damaged file stands as a program: the earlier .OBJ is kept
  // and option 2's default is what it was.
  EXPECT_EQ(run.root.Bytes("PROG.OBJ"), ObjBytes({7, 8}));
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[1], earlier_default);
}

// A conversion stopped by locations 0-3 leaves the earlier .OBJ byte for byte
// and option 2's default as it was, as a damaged record does.
TEST(ConvertHexToObj, DataInLocationsZeroToThreeKeepsTheEarlierObj) {
  MainRun run;
  run.Start("prog\n ");
  const std::string earlier_default = run.root.Lines("QDDEFALT.TXT")[1];
  std::ofstream(run.root.Pic("PROG.OBJ"), std::ios::binary) << ObjBytes({7, 8});
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << Data(0, std::vector<int>(16, 0x11)) << "\r\n"
      << kEnd << "\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); }));
  EXPECT_EQ(run.Text(21, 3, 75),
            "an OBJ file, as variously discussed in ZUM. The conversion cannot continue.");
  EXPECT_EQ(run.root.Bytes("PROG.OBJ"), ObjBytes({7, 8}));
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[1], earlier_default);
}

// gpasm puts the start words in one record with the code after them: its
// HEX converts, and the .OBJ holds gpasm's own words from location 4.
TEST(ConvertHexToObj, AGpasmHexWithTheStartWordsInItsFirstRecordConverts) {
  MainRun run;
  run.Start(" ");
  const std::filesystem::path source = run.root.Pic("GP.ASM");
  // Assembles to seven words: GOTO 5 and three NOPs in locations 0-3, then MOVLW, MOVWF and the
  // loop in 4 to 6.
  std::ofstream(source) << "        list p=16f84\n"
                           "        org 0\n"
                           "        goto 5\n"
                           "        nop\n        nop\n        nop\n"
                           "        movlw 0x12\n"
                           "        movwf 0x0C\n"
                           "loop    goto loop\n"
                           "        end\n";
  const qdtest::GpasmResult gpasm = qdtest::RunGpasm(source, 7, "16f84");
  // Needs gpasm on the machine. Without a good assembly there is no HEX file to copy, so the test
  // ends here and shows the assembler's output.
  ASSERT_TRUE(gpasm.ok) << gpasm.output;
  std::filesystem::copy_file(source.parent_path() / "gpasm.hex", run.root.Pic("IN.HEX"));
  const std::string text = run.root.Bytes("IN.HEX");
  // Guards the premise of the test. 0E is 14 data bytes, so start words and code share a record;
  // if gpasm split them, a pass would prove nothing about that case.
  ASSERT_NE(text.find(":0E0000000528000000000000"), std::string::npos) << text;  // 7 words, one record
  const auto result =
      qdmain::ConvertHexRecords(run.state, *run.services, kHex, kImage, HexMode::kConversion);
  EXPECT_EQ(result.Outcome, HexOutcome::kFinished);
  EXPECT_EQ(run.root.Bytes("OUT.OBJ"), ObjBytes({gpasm.words[4], gpasm.words[5], gpasm.words[6]}) + "\r\n");
  EXPECT_EQ(run.Text(20, 3, 30), "Code equivalent to GOTO 5, NOP");
}

// Whatever stops a conversion, or leaves it nothing to convert, the earlier
// .OBJ stays byte for byte and option 2's default is what it was.
TEST(ConvertHexToObj, AStoppedOrEmptyConversionLeavesTheEarlierObj) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* says;  // row 17 or row 21, from column 3 or 21
    int row, column;
  };
  // The repeated record is sound in itself, and its message names the clash rather than a bad
  // checksum. The third file has a configuration word, but that lies outside program memory, so
  // there is nothing to put in an .OBJ.
  for (const Case& c : std::vector<Case>{
           {"other words in locations 0-3", {Data(0, {1, 0, 2, 0}), Data(8, {1, 0}), kEnd},
            "an OBJ file, as variously discussed in ZUM. The conversion cannot continue.", 21, 3},
           {"a record repeated", {Data(8, {1, 0}), Data(8, {1, 0}), kEnd},
            "HEX code line 2 holds words for places that an earlier line already filled.", 20, 3},
           {"no program word", {Data(0x400E, {0xF1, 0x3F}), kEnd},
            "THE FILE HOLDS NO PROGRAM WORDS: NOTHING CONVERTED", 17, 21},
       }) {
    MainRun run;
    run.Start("prog\n ");
    const std::string earlier_default = run.root.Lines("QDDEFALT.TXT")[1];
    std::ofstream(run.root.Pic("PROG.OBJ"), std::ios::binary) << ObjBytes({7, 8});
    std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
    {
      std::ofstream out(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary);
      for (const auto& line : c.lines) out << line << "\r\n";
    }
    ASSERT_TRUE(Returns([&] { qdmain::ConvertHexToObj(run.state, *run.services); })) << c.name;
    EXPECT_EQ(run.Text(c.row, c.column, std::string(c.says).size()), c.says) << c.name;
    EXPECT_NE(run.Text(17, 21, 19), "FINISHED CONVERSION") << c.name;
    EXPECT_EQ(run.root.Bytes("PROG.OBJ"), ObjBytes({7, 8})) << c.name;
    EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[1], earlier_default) << c.name;
  }
}

}  // namespace

namespace {

// An output the drive refuses (here a link that leads out of the drive root)
// is no file written: the error screen, never "FINISHED CONVERSION".
TEST(ConvertHexToObj, AnOutputTheDriveRefusesGoesToTheErrorScreen) {
  spine_test::DriveRoot root;
  root.WriteDefaultSet();
  qdtest::TempDriveRoot outside;
  std::filesystem::create_directories(root.path() / "C" / "ASMCNV");
  std::ofstream(root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << Data(8, {1, 0}) << "\r\n" << kEnd << "\r\n";
  // The link's target does not exist. Opening the output through it would create PROG.OBJ in the
  // other directory, which the last check rules out.
  std::filesystem::create_symlink(outside.Path() / "PROG.OBJ", root.Pic("PROG.OBJ"));
  // The 4 chooses the option in the main menu. RunMain is used because the error screen comes from
  // the main program around the option.
  auto services = root.Services("4prog\n");
  spine_test::RunMain(*services);
  EXPECT_NE(services->screen.RowText(4).find("A MAIN PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER 64"),
            std::string::npos)
      << services->screen.RowText(4);
  EXPECT_FALSE(std::filesystem::exists(outside.Path() / "PROG.OBJ"));
}

}  // namespace
