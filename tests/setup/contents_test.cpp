// The default work files as the contents writer puts them on disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/platform/services.h"
#include "setup/contents.h"

namespace {

// Checks the default work files byte by byte: WriteDefaultSet writes them under a temporary drive
// root, and the tests read them back with plain streams. Each test calls WriteSet first, since
// SetUp leaves only an empty C/PIC folder. After that, Bytes gives a file whole for exact
// comparison and Lines gives it split for checks by position. The values passed in reach the speed
// line, the setup date and the port results, so the tests set those fields to numbers they can
// recognise.
class ContentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern has to be a writable string and not a
    // literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "qdcontents-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    // The drive letter is a plain folder under the root: C:\PIC\QD.BAT is found at C/PIC/QD.BAT.
    std::filesystem::create_directories(root_ / "C" / "PIC");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  void WriteSet(const qdsetup::DefaultSetValues& values) {
    // Services are made anew on each call, so two calls in one test have only the disk in common.
    auto services = qd::MakeTestServices("QDSET06", root_.string(), "");
    qdsetup::WriteDefaultSet(services->files, values);
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(root_ / "C" / "PIC" / name, std::ios::binary);
    std::string bytes;
    // The last read of a file usually fails for want of a full chunk, yet gcount still holds the
    // rest. For 5000 bytes the passes append 4096 and 904, then a count of 0 ends the loop.
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    return bytes;
  }
  // Splits on CR LF; every line, the last included, must end with one.
  std::vector<std::string> Lines(const std::string& name) const {
    const std::string bytes = Bytes(name);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "A", CR LF, "B", CR LF the ends are 1 and 4, and start finishes at 6, the size. Without
    // the last CR LF, start stays at 3 of 4 bytes, "B" is not returned and the check below fails.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    EXPECT_EQ(start, bytes.size()) << name << " does not end in CR LF";
    return lines;
  }

  std::filesystem::path root_;
};

TEST_F(ContentsTest, EveryFileHasItsLineCount) {
  WriteSet({});
  // The error table's 30 lines are a heading, 28 rows and a closing note. The 277 of QDSETUP.TXT
  // are 20 for speed and menu, 256 templates and one empty line.
  const std::vector<std::pair<std::string, std::size_t>> counts = {
      {"QDERRORS.TXT", 30}, {"QDSETLOG.TXT", 1}, {"QD.BAT", 2},      {"QD2.BAT", 3},
      {"QDSETUP.TXT", 277}, {"QDDEFALT.TXT", 17}, {"QDREG.TXT", 45}, {"QDFILE.TXT", 3},
      {"QDNOTES.TXT", 20},  {"QDFACTS.TXT", 13}, {"QDAUTHOR.TXT", 13}};
  for (const auto& [name, count] : counts) EXPECT_EQ(Lines(name).size(), count) << name;
}

TEST_F(ContentsTest, ErrorTableKeepsItsColumnsAndBars) {
  WriteSet({});
  const auto lines = Lines("QDERRORS.TXT");
  ASSERT_EQ(lines.size(), 30u);
  // The blanks after \xBA also end the escape: a C directly behind it would be read as another hex
  // digit.
  EXPECT_EQ(lines[0], "Code  Message                    \xBA  Code  Message");
  EXPECT_EQ(lines[1], "1     NEXT without FOR           \xBA  38    Array not defined");
  EXPECT_EQ(lines[15], "16    String formula too complex \xBA  62    Input past end of file");
  EXPECT_EQ(lines[20], "24    Device timeout             \xBA  69    Communication-buffer overflow");
  EXPECT_EQ(lines[21], "25    Device fault               \xBA  70    Permission denied");
  // The last entry has no right half: its 33 columns, the bar and nothing more.
  EXPECT_EQ(lines[28], "37    Argument-count mismatch    \xBA");
  EXPECT_EQ(lines[28].size(), 34u);
  EXPECT_EQ(lines[29], "Unlisted numbers are quoted in KORVEL as `Unprintable Error'");
  // Index 33 is column 34, right after the 33 columns of the left half. The loop stops at 29
  // because the closing note has no bar.
  for (std::size_t i = 0; i < 29; ++i) EXPECT_EQ(lines[i][33], '\xBA') << "line " << i + 1;
}

TEST_F(ContentsTest, SetupTablesHoldMenuAndTemplatesAtTheirLines) {
  qdsetup::DefaultSetValues values;
  values.timing_count = 9;  // a count of 987 reads, divided by 100
  WriteSet(values);
  const auto lines = Lines("QDSETUP.TXT");
  ASSERT_EQ(lines.size(), 277u);
  auto line = [&](int n) { return lines[static_cast<std::size_t>(n - 1)]; };
  EXPECT_EQ(line(1), " 9");
  EXPECT_EQ(line(2), "");
  EXPECT_EQ(line(3), "1  CONFIGURE PIC FACTORS");
  EXPECT_EQ(line(15), "E  EDIT TEXT FILE                ");
  EXPECT_EQ(line(15).size(), 33u);
  EXPECT_EQ(line(18), "Z  RUN SETUP/TEST PR0GRAM (ALSO RESETS ALL DEFAULTS)");
  EXPECT_EQ(line(19), "Q  QUIT FROM PROGRAM");
  EXPECT_EQ(line(20), "");
  EXPECT_EQ(line(21), "");  // index 0
  EXPECT_EQ(line(22), "MOVWF    ");
  EXPECT_EQ(line(25), "SUBWF  \\W");
  EXPECT_EQ(line(26), "SUBWF  \\F");
  EXPECT_EQ(line(21 + 32), "BCF    \\0");
  EXPECT_EQ(line(21 + 63), "BTFSS  \\7");
  EXPECT_EQ(line(85), "CALL     ");
  for (int n = 86; n <= 100; ++n) EXPECT_EQ(line(n), "") << "line " << n;
  EXPECT_EQ(line(149), "NOP      ");
  EXPECT_EQ(line(21 + 137), "RETFIE   ");
  EXPECT_EQ(line(277), "");
  int filled = 0;
  // Goes through all 256 template places, index 0 to 255. The total of 77 catches a template lost
  // or added at a place not checked by name above.
  for (int n = 21; n <= 276; ++n) {
    if (line(n).empty()) continue;
    ++filled;
    EXPECT_EQ(line(n).size(), 9u) << "line " << n;
  }
  EXPECT_EQ(filled, 77);
}

TEST_F(ContentsTest, DefaultsRegistersRecordNotesAndBatches) {
  qdsetup::DefaultSetValues values;
  values.date = "03-14-2027";
  values.time = "09:05:07";
  WriteSet(values);
  const auto defaults = Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[0], "-");
  EXPECT_EQ(defaults[1], "NONE YET");
  EXPECT_EQ(defaults[7], "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(defaults[9], "C:\\PIC\\QDMESSG1.MSG");
  EXPECT_EQ(defaults[12], "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(defaults[16], "-");

  const auto registers = Lines("QDREG.TXT");
  // Names are found by position, so an unused place such as index 12 stays as an empty line.
  // Dropping it would move OPTION from 14 to 13.
  EXPECT_EQ(registers[1], "TMR0");
  EXPECT_EQ(registers[11], "INTCON");
  EXPECT_EQ(registers[12], "");
  EXPECT_EQ(registers[14], "OPTION");
  EXPECT_EQ(registers[44], "ADCON0");

  EXPECT_EQ(Bytes("QDFILE.TXT"), "C:\\PIC\\QDTEST1.ASM\r\nQDMAIN02\r\n0\r\n");
  EXPECT_EQ(Bytes("QDSETLOG.TXT"), "PIC QUARDEN MK2 VERSION V2.4 SETUP DATE 03-14-2027 09:05:07\r\n");
  EXPECT_EQ(Bytes("QD.BAT"), "qdmain02\r\nqd2\r\n");
  EXPECT_EQ(Bytes("QD2.BAT"), "cd\\pic\r\nedit qdtest1.asm\r\nqd.bat\r\n");

  const auto notes = Lines("QDNOTES.TXT");
  EXPECT_EQ(notes[0], "22 THERE ARE SEVERAL POSSIBLE REASONS");
  EXPECT_EQ(notes[13], "9     THE PORT AND PCB CAN BE CHECKED VIA MENU 'SETUP' OPTION");
  EXPECT_EQ(notes[19], "14 REPORTED THE PIC WILL STILL HAVE ACCEPTED THE PROGRAM");
}

TEST_F(ContentsTest, FactsCarryThePortTestResultsAndMatchTheAuthorsCopy) {
  qdsetup::DefaultSetValues values;
  // Index and flag differ in both writes of this test, 3 and 1 then 1 and 0, so swapped fields
  // would show.
  values.port_register_index = 3;
  values.readback_flag = 1;
  WriteSet(values);
  EXPECT_EQ(Bytes("QDFACTS.TXT"),
            "C:\\PIC\\/xxx/.OBJ//PIC//\r\n"
            "C:\\ASMCNV\\/xxx/.HEX//PIC//\r\n"
            "C:\\ASMCNV\\/xxx/.HEX/C:\\PIC\\/xxx/.OBJ/\r\n"
            "C:\\PIC\\/xxx/.OBJ/C:\\ASMCNV\\/xxx/.HEX/\r\n"
            "PIC///C:\\PIC\\/DECODE/.ASM/\r\n"
            "PIC///C:\\ASMCNV\\/DECODE/.ASM/\r\n"
            "C:\\PIC\\/xxx/.ASM/C:\\ASMCNV\\/xxx/.ASM/\r\n"
            "C:\\ASMCNV\\/xxx/.ASM/C:\\PIC\\/xxx/.ASM/\r\n"
            "C:\\PIC\\/xxx/.MSG//PIC//\r\n"
            "PIC///C:\\PIC\\/DECODE/.MSG/\r\n"
            " 3\r\n 1\r\n 1\r\n");
  EXPECT_EQ(Bytes("QDAUTHOR.TXT"), Bytes("QDFACTS.TXT"));

  values.port_register_index = 1;
  values.readback_flag = 0;
  WriteSet(values);
  const auto lines = Lines("QDFACTS.TXT");
  EXPECT_EQ(lines[10], " 1");
  EXPECT_EQ(lines[11], " 0");
}

TEST_F(ContentsTest, WritingTwiceGivesTheSameFiles) {
  WriteSet({});
  const std::string setup = Bytes("QDSETUP.TXT");
  const std::string errors = Bytes("QDERRORS.TXT");
  // Must replace the files, not add to them: appending would leave QDSETUP.TXT with 554 lines.
  WriteSet({});
  EXPECT_EQ(Bytes("QDSETUP.TXT"), setup);
  EXPECT_EQ(Bytes("QDERRORS.TXT"), errors);
}

}  // namespace
