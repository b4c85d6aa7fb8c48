// The directory browser in-process: start-up and its category, reading the
// entries back from the screen, the highlight and its bounds, new categories,
// the not-found dialogue, the error screen, and what it hands back.
#include "browser/qddir03.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "setup/contents.h"
#include "common/glyphs/glyphs.h"
#include "tests/support/test_services.h"
#include "tests/support/golden.h"

namespace {

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// A workbench as setup leaves it, with its character table, and a caller's
// request in the hand-off record.
class Browser {
 public:
  explicit Browser(const std::string& keys, const std::string& request = "C:\\PIC\\*.ASM",
                   const std::string& program = "QDMAIN02", const std::string& code = " 8") {
    test_ = qdtest::MakeTestServicesOnTempRoot("QDDIR03", keys);
    qd::Services& services = *test_->services;
    qdsetup::WriteDefaultSet(services.files, {});
    services.screen.SetRows(43);
    qd::CaptureGlyphTable(services.screen, services.files, services.errors);
    services.screen.SetRows(25);
    test_->root.WriteLines(qd::kHandOffFile, {request, program, code});
  }

  void Touch(const std::string& dos_path) const { test_->root.Write(dos_path, "x"); }
  void Folder(const std::string& dos_path) const {
    std::filesystem::create_directories(test_->root.HostPath(dos_path));
  }
  void Write(const std::string& dos_path, std::initializer_list<std::string> lines) const {
    test_->root.WriteLines(dos_path, lines);
  }
  std::string File(const std::string& dos_path) const { return test_->root.Read(dos_path); }
  bool Exists(const std::string& dos_path) const { return test_->root.Exists(dos_path); }
  std::filesystem::path HostPath(const std::string& dos_path) const {
    return test_->root.HostPath(dos_path);
  }

  // Runs the browser until it starts a program or the keys run out.
  qd::ProgramExit Run() {
    try {
      qdbrowser::Run(*test_->services);
    } catch (const qd::ProgramExit& exit) {
      return exit;
    }
    return {};
  }
  // The chosen path: line 1 of the hand-off record after the run.
  std::string Chosen() {
    const std::string record = File(qd::kHandOffFile);
    return record.substr(0, record.find("\r\n"));
  }

  qd::Screen& screen() { return test_->services->screen; }
  qd::Services& services() { return *test_->services; }
  std::string Row(int row) {
    std::string text = screen().RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Whether entry n is shown inverted: the pixel column past its 12 cells,
  // blank beside a file's name, is lit.
  bool Inverted(int n) {
    const qdbrowser::EntryBox box = qdbrowser::BoxOfEntry(n);
    return screen().Pixel(box.x2, box.y1) == 15;
  }

 private:
  std::unique_ptr<qdtest::TestServices> test_;
};

// The free space differs from machine to machine: its row is shown as one
// fixed figure, in text and in colours.
std::string MaskFreeBytes(const std::string& snapshot) {
  std::vector<std::string> lines;
  std::stringstream in(snapshot);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const std::size_t rows = (lines.size() - 2) / 2;  // header, rows, separator, colours
  std::string masked;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    if (i >= 1 && i <= rows && line.find(" Bytes free") != std::string::npos) {
      line = " 999 Bytes free" + std::string(65, ' ');
      lines[i + rows + 1] = std::string(15, 'F') + std::string(65, '0');
    }
    masked += line + "\n";
  }
  return masked;
}

// The screen as it stands, compared whole with a golden snapshot under
// tests/inputs/screens/browser_NAME (reviewed by eye once); QD_UPDATE_GOLDEN=1
// rewrites it.
void ExpectScreen(const qd::Screen& screen, const std::string& name) {
  qdtest::ExpectGolden("screens/browser_" + name,
                       MaskFreeBytes(qd::FormatSnapshot(screen, 1, "QDDIR03")));
}

struct StartCase {
  const char* name;
  const char* request;
  const char* remembered;  // the category file's line; nullptr for none
  const char* category;    // the category listed
  const char* file_after;  // the category file afterwards
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, ListsTheCategoryAndRemembersTheDefault) {
  const StartCase& c = GetParam();
  Browser b("");
  b.Write(qd::kHandOffFile, {c.request, "QDMAIN02", " 3"});
  for (const char* file : {"C:\\ASMCNV\\BLINK.HEX", "C:\\PIC\\BLINK.OBJ", "C:\\PIC\\TEST1.ASM",
                           "C:\\ASMCNV\\NILTEST.ASM"}) {
    b.Touch(file);
  }
  const std::string category_file = qdbrowser::CategoryFileName(qdbrowser::RequestExtension(c.request));
  if (c.remembered != nullptr) b.Write(category_file, {c.remembered});

  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  EXPECT_EQ(b.screen().Rows(), 43);
  EXPECT_EQ(b.Row(2), std::string("CATEGORY = ") + c.category);
  EXPECT_EQ(b.File(category_file), Lines({c.file_after}));
}

INSTANTIATE_TEST_SUITE_P(
    Browser, StartUp,
    ::testing::Values(
        StartCase{"FirstHexCallListsTheConversionFolder", "C:\\ASMCNV\\*.HEX", nullptr,
                  "C:\\ASMCNV\\*.HEX", "C:\\ASMCNV\\*.HEX"},
        StartCase{"FirstObjCallListsThePicFolder", "C:\\PIC\\*.OBJ", nullptr, "C:\\PIC\\*.OBJ",
                  "C:\\PIC\\*.OBJ"},
        StartCase{"RememberedNarrowerCategoryIsUsed", "C:\\PIC\\*.ASM", "C:\\PIC\\TEST*.ASM",
                  "C:\\PIC\\TEST*.ASM", "C:\\PIC\\TEST*.ASM"},
        StartCase{"RememberedCategoryOutsideTheRequestIsLeftAlone", "C:\\ASMCNV\\*.ASM",
                  "C:\\PIC\\TEST*.ASM", "C:\\ASMCNV\\*.ASM", "C:\\PIC\\TEST*.ASM"},
        // An empty category file names no category: the request is listed.
        StartCase{"EmptyCategoryFileGivesTheRequest", "C:\\PIC\\*.ASM", "", "C:\\PIC\\*.ASM", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BrowserRequest, PartsOfRequestAndCategory) {
  EXPECT_EQ(qdbrowser::TopDirectory("C:\\PIC\\*.ASM"), "PIC\\");
  EXPECT_EQ(qdbrowser::TopDirectory("D:\\WORK\\SUB\\*.ASM"), "WORK\\");
  EXPECT_EQ(qdbrowser::TopDirectory("C:\\*.ASM"), "");
  EXPECT_EQ(qdbrowser::RequestExtension("C:\\PIC\\*.ASM"), ".ASM");
  EXPECT_EQ(qdbrowser::RequestExtension("C:\\*.HEX"), ".HEX");
  EXPECT_EQ(qdbrowser::RequestExtension(""), "");
  EXPECT_EQ(qdbrowser::CategoryDirectory("D:\\WORK\\T*.ASM"), "D:\\WORK\\");
  EXPECT_EQ(qdbrowser::CategoryDirectory("C:\\PIC\\WORK/T*.ASM"), "C:\\PIC\\WORK/");
  EXPECT_EQ(qdbrowser::CategoryFileName(".MSG"), "C:\\PIC\\QDMSG.TXT");
}

// The entries as the listing draws them, read back one by one.
TEST(BrowserRecognise, ReadsEveryEntryAsTheListingShowsIt) {
  Browser b("");
  for (const char* file : {"A-1.ASM", "MY_PROG.ASM", "QDTEST1.ASM", "X.ASM", "Z9.ASM"}) {
    b.Touch(std::string("C:\\PIC\\") + file);
  }
  b.Folder("C:\\PIC\\LIB.ASM");
  qd::Services& services = b.services();
  qdbrowser::BrowserState state;
  state.Table = qd::LoadGlyphTable(services.files);
  services.screen.SetRows(43);
  services.screen.Locate(2, 1);
  services.files.PrintListing("C:\\PIC\\*.ASM", services.screen);

  const std::vector<std::string> expected = {
      "A-1.ASM",  // characters outside the table come from the cell records
      "LIB.ASM",  // a directory's mark lies past the 12 cells read
      "MY_PROG.ASM",
      "QDTEST1.ASM",  // the blank before the extension adds nothing
      "X.ASM",   "Z9.ASM",
      "",        // an empty field
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(qdbrowser::RecogniseEntry(state, services.screen, static_cast<int>(4 + i)), expected[i])
        << "entry " << 4 + i;
  }
  // The free-space row reads as something, but never as a file.
  const std::string free_row = qdbrowser::RecogniseEntry(state, services.screen, 12);
  EXPECT_FALSE(free_row.empty());
  EXPECT_EQ(free_row.find('.'), std::string::npos) << free_row;

  // Highlighted, an entry reads as it looks unhighlighted, from the image buffer.
  const qdbrowser::EntryBox box = qdbrowser::BoxOfEntry(6);
  const qd::PixelBlock before = services.screen.SaveBlock(box.x1, box.y1, box.x2, box.y2);
  qdbrowser::ToggleHighlight(state, services.screen, 6);
  const qd::PixelBlock inverted = services.screen.SaveBlock(box.x1, box.y1, box.x2, box.y2);
  for (std::size_t i = 0; i < before.pixels.size(); ++i) {
    ASSERT_EQ(inverted.pixels[i], 15 - before.pixels[i]) << "pixel " << i;
  }
  EXPECT_EQ(qdbrowser::RecogniseEntry(state, services.screen, 6), "MY_PROG.ASM");
  qdbrowser::ToggleHighlight(state, services.screen, 6);
  EXPECT_EQ(services.screen.SaveBlock(box.x1, box.y1, box.x2, box.y2).pixels, before.pixels);

  // With no table (QDTABLE.TXT missing) the cell records give the whole name.
  state.Table.clear();
  EXPECT_EQ(qdbrowser::RecogniseEntry(state, services.screen, 4), "A-1.ASM");
  EXPECT_EQ(qdbrowser::RecogniseEntry(state, services.screen, 7), "QDTEST1.ASM");
}

struct PickCase {
  const char* name;
  int files;         // A.ASM, B.ASM, ... in C:\PIC
  const char* keys;  // before the Enter that opens the confirmation
  const char* chosen;
};

class Picking : public ::testing::TestWithParam<PickCase> {};

// Other extensions and a subdirectory stand beside the files listed.
TEST_P(Picking, TheHighlightStaysWithinTheListedFiles) {
  const PickCase& c = GetParam();
  Browser b(std::string(c.keys) + "\n\n", "C:\\PIC\\*.ASM", "QDPROG02", "11");
  for (int i = 0; i < c.files; ++i) b.Touch("C:\\PIC\\" + std::string(1, static_cast<char>('A' + i)) + ".ASM");
  b.Touch("C:\\PIC\\ZZ.OBJ");
  b.Touch("C:\\PIC\\ZZ.HEX");
  b.Folder("C:\\PIC\\WORK");
  b.Touch("C:\\PIC\\WORK\\INNER.ASM");

  const qd::ProgramExit exit = b.Run();
  EXPECT_EQ(exit.started, "QDPROG02");
  EXPECT_EQ(b.Chosen(), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Browser, Picking,
    ::testing::Values(PickCase{"EnterTakesTheFirstEntry", 3, "", "C:\\PIC\\A.ASM"},
                      PickCase{"RightMovesOn", 3, "{RIGHT}", "C:\\PIC\\B.ASM"},
                      PickCase{"NeverBelowEntryFour", 6, "{LEFT}{UP}{PGUP}", "C:\\PIC\\A.ASM"},
                      PickCase{"DownMovesARow", 6, "{DOWN}", "C:\\PIC\\E.ASM"},
                      PickCase{"PageDownMovesARow", 6, "{PGDN}{LEFT}", "C:\\PIC\\D.ASM"},
                      PickCase{"NeverBeyondTheLastEntry", 6, "{DOWN}{DOWN}{RIGHT}", "C:\\PIC\\F.ASM"},
                      PickCase{"EndOnAPartRow", 6, "{END}", "C:\\PIC\\F.ASM"},
                      PickCase{"EndOnFullRows", 8, "{END}", "C:\\PIC\\H.ASM"},
                      PickCase{"EndThenUp", 9, "{END}{UP}", "C:\\PIC\\E.ASM"},
                      PickCase{"HomeGoesBack", 9, "{END}{HOME}{RIGHT}", "C:\\PIC\\B.ASM"},
                      PickCase{"OtherKeysAreIgnored", 3, "{RIGHT}X7{TAB}", "C:\\PIC\\B.ASM"},
                      // "N" at the prompt keeps the listing and the highlight.
                      PickCase{"NoAtThePromptKeepsTheHighlight", 3, "{RIGHT}\nN", "C:\\PIC\\B.ASM"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BrowserConfirm, UnderscoreAndHyphenNamesComeBackWhole) {
  Browser b("{RIGHT}\n\n", "C:\\ASMCNV\\*.HEX", "QDMAIN02", " 3");
  b.Touch("C:\\ASMCNV\\A-1.HEX");
  b.Touch("C:\\ASMCNV\\MY_PROG.HEX");
  EXPECT_EQ(b.Run().started, "QDMAIN02");
  EXPECT_EQ(b.File(qd::kHandOffFile), Lines({"C:\\ASMCNV\\MY_PROG.HEX", "QDMAIN02", " 3"}));
}

// A long name is listed by its alias, which a category of its first letters
// finds, and which comes back as the file's name that the file layer knows.
TEST(BrowserConfirm, ALongNameComesBackAsItsAlias) {
  Browser b("DMY*\n\n\n", "C:\\ASMCNV\\*.HEX", "QDMAIN02", " 3");
  b.Touch("C:\\ASMCNV\\BLINK.HEX");
  b.Write("C:\\ASMCNV\\MY_PROG-1.HEX", {":00000001FF"});
  EXPECT_EQ(b.Run().started, "QDMAIN02");
  EXPECT_EQ(b.Chosen(), "C:\\ASMCNV\\MY_AGW~1.HEX");
  EXPECT_EQ(b.services().files.ReadLines(b.Chosen()), std::vector<std::string>{":00000001FF"});
}

TEST(BrowserConfirm, WithoutTheTableTheNamesAreStillReadAndTheScreenSaysWhy) {
  Browser b("{RIGHT}\n\n", "C:\\PIC\\*.ASM", "QDPROG02", "11");
  std::filesystem::remove(b.HostPath(qd::kTableFile));
  b.Touch("C:\\PIC\\QDTEST1.ASM");
  b.Touch("C:\\PIC\\MY_PROG.ASM");
  EXPECT_EQ(b.Run().started, "QDPROG02");
  EXPECT_EQ(b.Chosen(), "C:\\PIC\\QDTEST1.ASM");

  Browser shown("", "C:\\PIC\\*.ASM");
  std::filesystem::remove(shown.HostPath(qd::kTableFile));
  shown.Touch("C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(shown.Run().status, qd::kKeysRanOutStatus);
  ExpectScreen(shown.screen(), "without_table.txt");
  EXPECT_FALSE(shown.Exists(qd::kTableFile));  // the browser does not make it
}

TEST(BrowserConfirm, ThePromptShowsTheEntryBetweenItsWords) {
  Browser b("{RIGHT}\n");
  b.Touch("C:\\PIC\\QDTEST1.ASM");
  b.Touch("C:\\PIC\\MY_PROG.ASM");
  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  ExpectScreen(b.screen(), "confirm.txt");
  EXPECT_TRUE(b.Inverted(5));
}

TEST(BrowserConfirm, EnterOnADirectoryOnlyRedrawsTheLegend) {
  // A request without an extension lists names without one, folders among them.
  Browser b("{RIGHT}\n", "C:\\PIC\\*");
  b.Touch("C:\\PIC\\README");
  b.Folder("C:\\PIC\\WORK");
  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  EXPECT_EQ(b.Row(1).substr(0, 20), "PRESS ENTER TO SELEC");
  EXPECT_TRUE(b.Inverted(5));
  EXPECT_EQ(b.Chosen(), "C:\\PIC\\*");  // nothing handed back yet
}

TEST(BrowserListing, MatchesTheGoldenScreen) {
  Browser b("{RIGHT}");
  for (const char* file : {"A-1.ASM", "MY_PROG.ASM", "QDTEST1.ASM", "QDTEST2.ASM", "X.ASM"}) {
    b.Touch(std::string("C:\\PIC\\") + file);
  }
  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  EXPECT_TRUE(b.Inverted(5));
  EXPECT_FALSE(b.Inverted(4));
  ExpectScreen(b.screen(), "listing.txt");
}

TEST(BrowserListing, ALongCategoryListsWhatFitsAndSaysSo) {
  Browser b("{END}\n\n", "C:\\PIC\\*.OBJ", "QDMAIN02", " 2");
  for (int i = 0; i < 200; ++i) b.Touch("C:\\PIC\\F" + std::to_string(1000 + i) + ".OBJ");
  EXPECT_EQ(b.Run().started, "QDMAIN02");
  // The 152nd name is the last one offered; nothing scrolled off the top.
  EXPECT_EQ(b.Chosen(), "C:\\PIC\\F1151.OBJ");
}

TEST(BrowserListing, ALongCategoryScreen) {
  Browser b("", "C:\\PIC\\*.OBJ", "QDMAIN02", " 2");
  for (int i = 0; i < 200; ++i) b.Touch("C:\\PIC\\F" + std::to_string(1000 + i) + ".OBJ");
  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  ExpectScreen(b.screen(), "long_listing.txt");
}

struct CategoryCase {
  const char* name;
  const char* keys;
  const char* category;  // listed afterwards
  const char* remembered;  // QDASM.TXT afterwards
};

class NewCategory : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(NewCategory, TheAnswerIsListed) {
  const CategoryCase& c = GetParam();
  Browser b(c.keys);
  b.Write("C:\\PIC\\QDASM.TXT", {"C:\\PIC\\*.ASM"});
  b.Touch("C:\\PIC\\PROJ.ASM");
  b.Touch("C:\\PIC\\TEST1.ASM");
  b.Touch("D:\\WORK\\FIRST.ASM");
  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  EXPECT_EQ(b.Row(2), std::string("CATEGORY = ") + c.category);
  EXPECT_EQ(b.File("C:\\PIC\\QDASM.TXT"), Lines({c.remembered}));
  EXPECT_TRUE(b.Inverted(4));
}

INSTANTIATE_TEST_SUITE_P(
    Browser, NewCategory,
    ::testing::Values(
        CategoryCase{"NameIsTakenInTheHomeDirectory", "Dproj.txt\n", "C:\\PIC\\PROJ.ASM",
                     "C:\\PIC\\PROJ.ASM"},
        CategoryCase{"WildcardIsTakenInTheHomeDirectory", "DTEST*\n", "C:\\PIC\\TEST*.ASM",
                     "C:\\PIC\\TEST*.ASM"},
        CategoryCase{"AnotherDrive", "Dd:\\work\\*\n", "D:\\WORK\\*.ASM", "D:\\WORK\\*.ASM"},
        CategoryCase{"EmptyAnswerListsTheSameAgain", "{RIGHT}D\n", "C:\\PIC\\*.ASM",
                     "C:\\PIC\\*.ASM"},
        CategoryCase{"FromTheConfirmation", "\nDTEST*\n", "C:\\PIC\\TEST*.ASM",
                     "C:\\PIC\\TEST*.ASM"},
        // Nothing matches: the dialogue; Enter there lists the whole top directory.
        CategoryCase{"NotFoundThenEnter", "DNONE*\n\n", "C:\\PIC\\*.ASM", "C:\\PIC\\*.ASM"},
        CategoryCase{"NotFoundThenAnotherName", "DNONE*\nPROJ\n", "C:\\PIC\\PROJ.ASM",
                     "C:\\PIC\\PROJ.ASM"},
        // Nothing before the first ".": the home directory and the extension,
        // which matches nothing, so the dialogue asks again.
        CategoryCase{"GoingUpThenEnter", "D..\n\n", "C:\\PIC\\*.ASM", "C:\\PIC\\*.ASM"},
        CategoryCase{"AnExtensionAloneThenAName", "D.asm\nproj\n", "C:\\PIC\\PROJ.ASM",
                     "C:\\PIC\\PROJ.ASM"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BrowserNewCategory, AnAnswerCutToNothingBringsTheNotFoundDialogue) {
  for (const char* answer : {"..", ".ASM", "...\\x"}) {
    SCOPED_TRACE(answer);
    Browser b(std::string("D") + answer + "\n");
    b.Touch("C:\\PIC\\PROJ.ASM");
    EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
    EXPECT_EQ(b.Row(1).rfind("C:\\PIC\\.ASM  NOT FOUND - ENTER NEW ONE", 0), 0u) << b.Row(1);
    EXPECT_EQ(b.File("C:\\PIC\\QDASM.TXT"), Lines({"C:\\PIC\\.ASM"}));
  }
}

TEST(BrowserNewCategory, AFileChosenOnAnotherDriveComesBackWithItsFolder) {
  Browser b("DD:\\WORK\\*\n\n\n", "C:\\PIC\\*.ASM", "QDPROG02", "11");
  b.Touch("C:\\PIC\\PROJ.ASM");
  b.Touch("D:\\WORK\\FIRST.ASM");
  EXPECT_EQ(b.Run().started, "QDPROG02");
  EXPECT_EQ(b.Chosen(), "D:\\WORK\\FIRST.ASM");
}

// The drive takes "/" for "\\": a file chosen there comes back from the folder listed.
TEST(BrowserNewCategory, ASlashInTheCategoryKeepsTheFolderListed) {
  Browser b("Dwork/*\n\n\n", "C:\\PIC\\*.ASM", "QDPROG02", "11");
  b.Touch("C:\\PIC\\PROJ.ASM");
  b.Touch("C:\\PIC\\WORK\\INNER.ASM");
  EXPECT_EQ(b.Run().started, "QDPROG02");
  EXPECT_EQ(b.Chosen(), "C:\\PIC\\WORK/INNER.ASM");
  EXPECT_TRUE(b.services().files.Exists(b.Chosen()));
}

TEST(BrowserNewCategory, ThePromptsAsShown) {
  Browser b("D");
  b.Touch("C:\\PIC\\PROJ.ASM");
  b.Run();
  ExpectScreen(b.screen(), "new_category.txt");
  EXPECT_FALSE(b.Inverted(4));

  Browser n("DNONE*\n");
  n.Touch("C:\\PIC\\PROJ.ASM");
  n.Run();
  ExpectScreen(n.screen(), "not_found.txt");
}

struct FinishCase {
  const char* name;
  const char* request;
  const char* code;
  const char* keys;
  const char* record;    // the hand-off record afterwards, lines joined by "|"
  bool defaults_rewritten;
  const char* line12;    // QDDEFALT.TXT line 12 and 13 afterwards
};

class Finish : public ::testing::TestWithParam<FinishCase> {};

TEST_P(Finish, HandsBackTheFileAndKeepsTheDefaultsAsTheCallerNeeds) {
  const FinishCase& c = GetParam();
  Browser b(c.keys, c.request, "QDMAIN02", c.code);
  for (const char* file : {"C:\\PIC\\PROJ.ASM", "C:\\PIC\\BLINK.OBJ", "C:\\ASMCNV\\BLINK.HEX",
                           "C:\\PIC\\HELLO.MSG"}) {
    b.Touch(file);
  }
  const std::string before = b.File(qd::kDefaultsFile);
  const qd::ProgramExit exit = b.Run();
  EXPECT_EQ(exit.started, "QDMAIN02");
  EXPECT_EQ(b.screen().Rows(), 25);

  std::string record = c.record;
  for (std::size_t bar = record.find('|'); bar != std::string::npos; bar = record.find('|'))
    record.replace(bar, 1, "\r\n");
  EXPECT_EQ(b.File(qd::kHandOffFile), record + "\r\n");

  const std::vector<std::string> setup_lines = qdsetup::DefaultFileLines();
  if (!c.defaults_rewritten) {
    EXPECT_EQ(b.File(qd::kDefaultsFile), before);
    return;
  }
  std::string expected;
  for (int i = 0; i < 11; ++i) expected += setup_lines[static_cast<std::size_t>(i)] + "\r\n";
  expected += c.line12 + std::string("\r\n") + c.line12 + "\r\n";
  EXPECT_EQ(b.File(qd::kDefaultsFile), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Browser, Finish,
    ::testing::Values(
        FinishCase{"QuitFromObj", "C:\\PIC\\*.OBJ", " 2", "M", "|QDMAIN02|0", false, ""},
        FinishCase{"QuitWithQ", "C:\\PIC\\*.OBJ", " 2", "Q", "|QDMAIN02|0", false, ""},
        // Outside the exclusions a quit still rewrites the first 13 lines.
        FinishCase{"QuitFromTheAssembler", "C:\\PIC\\*.ASM", "11", "M", "|QDMAIN02|0", true,
                   "C:\\PIC\\QDTEST1.ASM"},
        FinishCase{"AssemblerSourceIsLinesTwelveAndThirteen", "C:\\PIC\\*.ASM", "11", "\n\n",
                   "C:\\PIC\\PROJ.ASM|QDMAIN02|11", true, "C:\\PIC\\PROJ.ASM"},
        FinishCase{"TextConversionNine", "C:\\PIC\\*.ASM", " 9", "\n\n",
                   "C:\\PIC\\PROJ.ASM|QDMAIN02| 9", false, ""},
        FinishCase{"TextConversionNineWithoutBlank", "C:\\PIC\\*.ASM", "9", "\n\n",
                   "C:\\PIC\\PROJ.ASM|QDMAIN02|9", false, ""},
        FinishCase{"TextConversionEight", "C:\\PIC\\*.ASM", " 8", "\nY",
                   "C:\\PIC\\PROJ.ASM|QDMAIN02| 8", false, ""},
        FinishCase{"Obj", "C:\\PIC\\*.OBJ", " 2", "\n\n", "C:\\PIC\\BLINK.OBJ|QDMAIN02| 2", false,
                   ""},
        FinishCase{"Hex", "C:\\ASMCNV\\*.HEX", " 3", "\n\n",
                   "C:\\ASMCNV\\BLINK.HEX|QDMAIN02| 3", false, ""},
        FinishCase{"Msg", "C:\\PIC\\*.MSG", " 10", "\n\n", "C:\\PIC\\HELLO.MSG|QDMAIN02| 10",
                   false, ""},
        FinishCase{"QuitFromTheNotFoundDialogue", "C:\\PIC\\*.ASM", " 9", "DNONE*\nM\n",
                   "|QDMAIN02|0", true, "C:\\PIC\\QDTEST1.ASM"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(BrowserFinish, ARecordNamingNoCallerGoesBackToTheMenuProgram) {
  Browser b("M", "C:\\PIC\\*.ASM", "../../bin/sh", "11");
  b.Touch("C:\\PIC\\PROJ.ASM");
  EXPECT_EQ(b.Run().started, "QDMAIN02");
}

TEST(BrowserErrors, AnotherErrorShowsTheErrorScreenAndHandsBackNoFile) {
  Browser b("{RIGHT}", "C:\\PIC\\*.ASM", "QDPROG02", "11");
  b.Touch("C:\\PIC\\PROJ.ASM");
  b.Folder("C:\\PIC\\QDASM.TXT");  // the category file cannot be read
  EXPECT_EQ(b.Run().started, "QDPROG02");
  EXPECT_EQ(b.File(qd::kHandOffFile), Lines({"", "QDPROG02", "11"}));
}

TEST(BrowserErrors, TheErrorScreen) {
  Browser b("");
  b.Folder("C:\\PIC\\QDASM.TXT");
  EXPECT_EQ(b.Run().status, qd::kKeysRanOutStatus);
  ExpectScreen(b.screen(), "error.txt");
}

}  // namespace
