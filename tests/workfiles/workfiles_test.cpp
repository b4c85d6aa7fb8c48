// The work-file layouts: facts lines, templates, and readers that keep a value
// when its line cannot be read.
#include "common/workfiles/workfiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/dos/numbers.h"

namespace {

TEST(FactsLine, SplitsIntoSixSlashEndedFields) {
  struct Case {
    const char* line;
    qd::FactsFields fields;
  };
  const std::vector<Case> cases = {
      {"PIC///C:\\PIC\\/DECODE/.ASM/", {"PIC", "", "", "C:\\PIC\\", "DECODE", ".ASM"}},
      {"C:\\PIC\\/xxx/.OBJ//PIC//", {"C:\\PIC\\", "xxx", ".OBJ", "", "PIC", ""}},
      {"a/b/c/d/e/f/trailing", {"a", "b", "c", "d", "e", "f"}},  // text after the last "/"
      {"a/b/c/d/e/f/g/h/", {"a", "b", "c", "d", "e", "f"}},      // fields past the sixth
      {"a/b/", {"a", "b", "", "", "", ""}},                      // short line
      {"", {"", "", "", "", "", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(qd::SplitFactsLine(c.line), c.fields) << c.line;
}

// The exact inverse of the first split case above. The sixth field gets its closing slash too, so
// a written line ends in one.
TEST(FactsLine, WritesEachFieldFollowedByASlash) {
  EXPECT_EQ(qd::FactsLine({"PIC", "", "", "C:\\PIC\\", "DECODE", ".ASM"}), "PIC///C:\\PIC\\/DECODE/.ASM/");
}

TEST(DecodeEntry, PadsOrCutsToNineAndMarksEmptyLines) {
  // The placeholder is itself nine characters, seven plus two blanks, so an empty line yields an
  // entry as wide as the rest.
  EXPECT_EQ(qd::DecodeEntry(""), "No code  ");
  EXPECT_EQ(qd::DecodeEntry("NOP"), "NOP      ");
  EXPECT_EQ(qd::DecodeEntry("SUBWF  \\W"), "SUBWF  \\W");
  EXPECT_EQ(qd::DecodeEntry("RETFIE   extra"), "RETFIE   ");
}

// Gives each test a temporary folder that stands in for the drive root, with C/PIC as C:\PIC.
// Tests build their own Drive and Files because root_ has no value until SetUp has run. Errors go
// through errors_ into raised_, so a test can check both which errors a reader raised and that it
// raised no others.
class WorkFileReading : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so it needs a writable string and not a
    // literal.
    std::string pattern = (std::filesystem::temp_directory_path() / "qdwork-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ / "C" / "PIC");
    // The main program's rule: missing files and short files are passed over.
    errors_.SetHandler([this](int number) {
      raised_.push_back(number);
      return qd::ErrorAction::kResume;
    });
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Binary mode keeps the \r\n pairs as given. The stream is a temporary, so it is flushed and
  // closed before the test goes on to read the file.
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(root_ / "C" / "PIC" / name, std::ios::binary) << bytes;
  }

  std::filesystem::path root_;
  qd::RuntimeErrors errors_;
  std::vector<int> raised_;
};

TEST_F(WorkFileReading, ShortHandOffRecordKeepsTheUnreadFields) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  // Two lines for a three-field record: the third read runs past the end, the handler resumes, and
  // pending_selection keeps its "7".
  Write("QDFILE.TXT", "C:\\PIC\\X.ASM\r\nQDPROG02\r\n");
  qd::HandOffRecord record{"old", "old", "7"};
  qd::ReadHandOffRecord(files, record);
  EXPECT_EQ(record.file, "C:\\PIC\\X.ASM");
  EXPECT_EQ(record.return_program, "QDPROG02");
  EXPECT_EQ(record.pending_selection, "7");
  EXPECT_EQ(raised_, std::vector<int>{qd::kInputPastEnd});
}

TEST_F(WorkFileReading, MissingFileRaisesNotFoundAndChangesNothing) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  // Slot 1 is filled beforehand so that a reader which cleared the table before opening the file
  // would be caught. The single entry in raised_ also shows that a failed open is not followed by
  // an error for each line.
  qd::DefaultFileTable defaults;
  defaults[1] = "kept";
  qd::ReadDefaultFiles(files, defaults);
  EXPECT_EQ(defaults[1], "kept");
  EXPECT_EQ(raised_, std::vector<int>{qd::kFileNotFound});
}

TEST_F(WorkFileReading, DefaultsReadThirteenLinesAndWriteThirteen) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  std::string bytes;
  // Four lines more than the reader takes. The surplus must neither reach slot 14 nor raise an
  // error, and writing back leaves a file of 13 lines.
  for (int n = 1; n <= 17; ++n) bytes.append("line").append(std::to_string(n)).append("\r\n");
  Write("QDDEFALT.TXT", bytes);
  qd::DefaultFileTable defaults;
  qd::ReadDefaultFiles(files, defaults);
  EXPECT_EQ(defaults[13], "line13");
  EXPECT_EQ(defaults[14], "");
  qd::WriteDefaultFiles(files, defaults);
  EXPECT_EQ(files.ReadLines(qd::kDefaultsFile).size(), 13u);
  EXPECT_TRUE(raised_.empty());
}

TEST_F(WorkFileReading, RegisterNamesBeyondTheFileAreNumbered) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  Write("QDREG.TXT", "INDF\r\nTMR0\r\n");  // far too short: the rest stay empty
  qd::RegisterNameTables names;
  qd::ReadRegisterNames(files, names);
  // Slots count from 0, so the file's second line is slot 1. The made-up names carry the slot
  // number in two hex digits: 12 gives REG0C, 63 gives REG3F and 111 gives REG6F. Slot 11 stays
  // empty because numbering in this table begins at 12.
  EXPECT_EQ(names.RegisterNames84[1], "TMR0");
  EXPECT_EQ(names.RegisterNames84[11], "");
  EXPECT_EQ(names.RegisterNames84[12], "REG0C");
  EXPECT_EQ(names.RegisterNames84[63], "REG3F");
  EXPECT_EQ(names.RegisterNames87[32], "REG20");
  EXPECT_EQ(names.RegisterNames87[111], "REG6F");
}

TEST_F(WorkFileReading, FactsRoundTripWithSettingsGainingTheirLeadingBlank) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  std::string bytes;
  std::vector<std::string> rows;
  // Rows are numbered from 2 to 11, so row 2 comes back as lines[0]. In each row the second field
  // is the source name and the fifth, PIC, the destination name.
  for (int row = 2; row <= 11; ++row) {
    rows.push_back("C:\\R" + std::to_string(row) + "\\/n" + std::to_string(row) + "/.E//PIC//");
    bytes += rows.back() + "\r\n";
  }
  // The three settings follow the ten rows, one to a line. The first two have no leading blank
  // here, yet are written back with one.
  Write("QDFACTS.TXT", bytes + "2\r\n1\r\n 5.5\r\n");
  qd::FunctionFacts facts;
  qd::LinkSettingValues settings;
  qd::ReadFactsFile(files, qd::kFactsFile, facts, settings);
  EXPECT_EQ(facts.SourceName[2], "n2");
  EXPECT_EQ(facts.DestName[11], "PIC");
  EXPECT_EQ(settings.PortRegisterIndex, 2);
  EXPECT_EQ(settings.DeviceType, 5.5);
  auto lines = qd::FactsFileLines(facts, 2, 1, 6);
  // Stops the test on a wrong count, since the indexing below needs ten rows plus three settings.
  ASSERT_EQ(lines.size(), 13u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(lines[i], rows[i]);
  EXPECT_EQ(lines[10], " 2");
  EXPECT_EQ(lines[11], " 1");
  EXPECT_EQ(lines[12], " 6");
}

// The speed factor is taken only as a count setup could have written; the
// rest reads as damaged (and as 0), never as a number it happens to start with.
TEST(TimingCount, OnlyACountSetupCouldHaveMeasuredIsTaken) {
  const struct {
    std::string line;
    bool sound;
    double count;
  } cases[] = {
      {" 42", true, 42},
      {" 0", true, 0},
      {"42  ", true, 42},
      {" 1.234568E+07", true, 12345680},  // setup's own form past 7 digits
      {qd::NumText(qd::kLargestTimingCount), true, 2147484000},
      {"-5", false, 0},
      {"abc", false, 0},
      {"-1E+38", false, 0},
      {" 1E+38", false, 0},
      {" 2.2E+09", false, 0},
      {" 1.5", false, 0},
      {" 42x", false, 0},
      {"&H10", false, 0},
      {"", false, 0},
      {" .", false, 0},
  };
  for (const auto& c : cases) {
    // No sound row expects -1, so a reader that returned true without storing a count would fail,
    // even on the " 0" row.
    double count = -1;
    EXPECT_EQ(qd::ReadTimingCount(c.line, count), c.sound) << c.line;
    if (c.sound) {
      EXPECT_EQ(count, c.count) << c.line;
    }
  }
}

TEST_F(WorkFileReading, SetupTablesStoreNineCharacterTemplates) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  // The count comes first, then a line the test leaves blank, then the 17 menu texts. Of the two
  // blank lines after M17, the second is entry 0 of the decode table, which puts MOVWF in entry 1
  // and CLRW in entry 2.
  std::string bytes = " 42\r\n\r\n";
  for (int n = 1; n <= 17; ++n) bytes.append("M").append(std::to_string(n)).append("\r\n");
  bytes += "\r\n\r\nMOVWF    \r\nCLRW\r\n";  // then the file ends early
  Write("QDSETUP.TXT", bytes);
  qd::SetupTables tables;
  qd::ReadSetupTables(files, tables);
  EXPECT_EQ(tables.TimingCount, 42);
  EXPECT_EQ(tables.MenuItemTexts[1], "M1");
  EXPECT_EQ(tables.MenuItemTexts[17], "M17");
  EXPECT_EQ(tables.DecodeTable[0], "No code  ");
  EXPECT_EQ(tables.DecodeTable[1], "MOVWF    ");
  EXPECT_EQ(tables.DecodeTable[2], "CLRW     ");
  EXPECT_EQ(tables.DecodeTable[255], "No code  ");  // past the end of the file
}

// The work files are synced as they are rewritten; the outputs that can be
// made again from their sources are not.
TEST_F(WorkFileReading, TheWorkFilesAreDurableAndOtherOutputsAreNot) {
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  qd::MakeWorkFilesDurable(files);
  std::vector<std::string> synced;
  files.OnSync([&synced](const std::filesystem::path& path) {
    synced.push_back(path.filename().string());
  });
  // The fixture makes only C/PIC, and one of the outputs below is written to C:\ASMCNV.
  std::filesystem::create_directories(root_ / "C" / "ASMCNV");
  for (const char* other : {"C:\\PIC\\QDTEMP.LST", "C:\\PIC\\QDTEMP.REF", "C:\\PIC\\QDTEMP.ERR",
                            "C:\\PIC\\QDTEST1.OBJ", "C:\\ASMCNV\\QDTEST1.HEX", "C:\\PIC\\QD2.BAT",
                            "C:\\PIC\\QDOTHER.TXT"}) {
    // QDOTHER.TXT sits in the same folder and has the same extension as work files, so its silence
    // shows that durability goes by listed name.
    files.RewriteLines(other, {"x"});
  }
  EXPECT_EQ(synced, std::vector<std::string>{});
  for (const char* name : qd::kDurableWorkFiles) {
    synced.clear();
    files.RewriteLines(name, {"x"});
    EXPECT_EQ(synced, (std::vector<std::string>{std::filesystem::path(name + 7).string(), "PIC"}))
        << name;
  }
  synced.clear();
  qd::WriteHandOffRecord(files, {"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "0"});
  EXPECT_EQ(synced, (std::vector<std::string>{"QDFILE.TXT", "PIC"}));
  EXPECT_TRUE(raised_.empty());
}

// The folders a start clears: C:\PIC, the facts' source and destination
// folders and the defaults' folders, each once, those that exist inside the
// drive root.
TEST_F(WorkFileReading, FoldersWrittenComeFromTheFactsAndTheDefaults) {
  namespace fs = std::filesystem;
  qd::Drive drive(root_, errors_);
  qd::Files files(drive, errors_);
  // Resolved first, because the temporary directory may itself be reached through a symbolic link
  // and the expected folders are compared as resolved paths.
  const fs::path c = fs::canonical(root_ / "C");
  EXPECT_EQ(qd::FoldersWritten(files), std::vector<fs::path>{c / "PIC"});  // neither file yet

  fs::create_directories(root_ / "C" / "ASMCNV");
  fs::create_directories(root_ / "C" / "WORK");
  fs::create_directories(root_ / "C" / "SRC");
  fs::create_directory_symlink("/tmp", root_ / "C" / "OUT");  // leads out of the root
  Write("QDFACTS.TXT",
        "PIC///C:\\ASMCNV\\/DECODE/.ASM/\r\n"
        "C:\\SRC/x/.ASM/C:\\NOWHERE\\/y/.HEX/\r\n"
        "C:\\OUT\\/x/.ASM/asmcnv/y/.HEX/\r\n");
  // These are file names, so their parent folders count: WORK is new, PIC is already listed, and
  // the blank line adds nothing.
  Write("QDDEFALT.TXT", "C:\\WORK\\A.ASM\r\nC:\\PIC\\QDTEST1.ASM\r\n\r\n");
  // The order matters to this comparison: PIC, then the facts' folders in file order, then those
  // from the defaults.
  EXPECT_EQ(qd::FoldersWritten(files),
            (std::vector<fs::path>{c / "PIC", c / "ASMCNV", c / "SRC", c / "WORK"}));
  // Also covers the first call, made before either file existed: here a missing file is no error,
  // unlike in ReadDefaultFiles.
  EXPECT_TRUE(raised_.empty());
}

}  // namespace
