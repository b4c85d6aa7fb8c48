// The directory paths and defaults editor: its answers, and scripted sessions
// from the menu's D through to what QDFACTS.TXT holds afterwards.
#include <gtest/gtest.h>

#include "common/console/console.h"
#include "main/defaults/paths.h"
#include "tests/main/spine_fixture.h"

namespace {

using spine_test::DriveRoot;
using spine_test::InColour;
using spine_test::RunMain;
using spine_test::TextAt;
namespace defaults = qdmain::defaults;

TEST(DefaultsAnswers, DriveAndDirectoryRules) {
  struct Case {
    const char* answer;
    const char* drive;      // from "C:\"
    const char* directory;  // from "PIC\"
  };
  for (const Case& c : std::vector<Case>{
           {"", "C:\\", "PIC\\"},
           {"d", "D:\\", "D\\"},
           {"1", "C:\\", "1\\"},
           {"DX", "D:\\", "DX\\"},
           {"ZZ", "C:\\", "ZZ\\"},
           {"[", "C:\\", "[\\"},
           {"myproject", "M:\\", "MYPROJEC\\"},
           {"work\\", "W:\\", "WORK\\"},
           {"a\\b", "A:\\", "A\\B\\"},
           // What would lead out of the drive or break the facts file keeps the old directory.
           {"..", "C:\\", "PIC\\"},
           {"work\\..\\..", "W:\\", "PIC\\"},
           {"a/b", "A:\\", "PIC\\"},
           {"d:\\x", "D:\\", "PIC\\"},
           {"\\top", "C:\\", "PIC\\"},
           {"x*", "X:\\", "PIC\\"},
       }) {
    EXPECT_EQ(defaults::DriveAnswer("C:\\", c.answer), c.drive) << c.answer;
    EXPECT_EQ(defaults::DirectoryAnswer("PIC\\", c.answer), c.directory) << c.answer;
  }
}

TEST(DefaultsAnswers, DeviceStepsRoundAndFunctionsOfKeys) {
  int device = 2;
  for (int step = 0; step < 6; ++step) device = defaults::NextDeviceType(device);
  EXPECT_EQ(device, 2);
  EXPECT_EQ(defaults::NextDeviceType(6), 1);
  EXPECT_EQ(defaults::FunctionOfKey("S"), 10);
  EXPECT_EQ(defaults::FunctionOfKey("R"), 11);
  EXPECT_EQ(defaults::FunctionOfKey("9"), 9);
  for (const char* key : {"1", "0", "\r", "A", "P", "22"}) EXPECT_EQ(defaults::FunctionOfKey(key), 0) << key;
}

// One session from the menu: the keys after D, then the facts file's row.
struct Session {
  const char* name;
  const char* keys;  // after the menu's D
  int row;           // the facts line looked at
  std::string line;  // what it holds afterwards (QDFACTS.TXT)
  int device_type;   // line 13 afterwards
};

class EditorSessions : public ::testing::Test {
 protected:
  std::vector<std::string> RunSession(const std::string& keys, int readback = 1) {
    root_.WriteDefaultSet(readback);
    auto services = root_.Services("D" + keys);
    last_exit_ = RunMain(*services);
    screen_rows_.clear();
    for (int row = 1; row <= 25; ++row) screen_rows_.push_back(services->screen.RowText(row));
    colours_ = std::make_unique<qd::Screen>(services->screen);
    return root_.Lines("QDFACTS.TXT");
  }
  DriveRoot root_;
  qd::ProgramExit last_exit_;
  std::vector<std::string> screen_rows_;
  std::unique_ptr<qd::Screen> colours_;
};

TEST_F(EditorSessions, SavedAnswersAsTheRulesGiveThem) {
  DriveRoot fresh;
  fresh.WriteDefaultSet();
  const std::vector<std::string> setup_facts = fresh.Lines("QDFACTS.TXT");
  // Facts line n (1-based) holds function n + 1; lines 11..13 the link settings.
  const std::string row2 = setup_facts[0];
  const std::string rest = row2.substr(row2.find('/'));  // all after the source directory
  for (const Session& s : std::vector<Session>{
           {"lower-case drive", "2d\n\nQY", 1, "D:\\PIC\\" + rest, 1},
           {"digit keeps the drive", "21\nmyproject\nQY", 1, "C:\\MYPROJEC\\" + rest, 1},
           {"backslash kept once", "2\nwork\\\nQ\r", 1, "C:\\WORK\\" + rest, 1},
           {"refused directory", "2\n..\\..\nQ", 1, row2, 1},
           {"N keeps the file", "2d\n\nQN", 1, row2, 1},
           {"P six times comes round, still saved", "PPPPPPQY", 1, row2, 1},
           {"P once", "PQ\r", 1, row2, 2},
       }) {
    const std::vector<std::string> facts = RunSession(s.keys);
    ASSERT_EQ(facts.size(), 13u) << s.name;
    EXPECT_EQ(facts[static_cast<std::size_t>(s.row - 1)], s.line) << s.name;
    EXPECT_EQ(std::stoi(facts[12]), s.device_type) << s.name;
  }
}

TEST_F(EditorSessions, ConverterAsksBothSidesAndLeavingUnchangedAsksNothing) {
  // Function 4: source D:\HEX\, destination E:\OUT\.
  std::vector<std::string> facts = RunSession("4d\nhex\ne\nout\nQY");
  EXPECT_EQ(facts[2].substr(0, 8), "D:\\HEX\\/");
  EXPECT_NE(facts[2].find("/E:\\OUT\\/"), std::string::npos) << facts[2];
  // Cursor down at the menu only moves the marker; the plain P opens the editor.
  RunSession("");
  auto moved = root_.Services("{DOWN}");
  RunMain(*moved);
  EXPECT_EQ(TextAt(moved->screen, 23, 18, 17), "WHICH SELECTION ?");
  auto opened = root_.Services("P");
  RunMain(*opened);
  EXPECT_EQ(TextAt(opened->screen, 4, 3, 8), "FUNCTION");
  // No edit: the first other key leaves at once, with no save question.
  facts = RunSession("X");
  EXPECT_EQ(TextAt(*colours_, 23, 18, 17), "WHICH SELECTION ?");
  // An edit with empty answers still counts as a change, and so do six P
  // that come back to the first chip.
  for (const char* keys : {"9\n\n\n\nQ", "PPPPPPQ"}) {
    RunSession(keys);
    EXPECT_EQ(screen_rows_[18].substr(19, 40), "SAVE PARAMETER CHANGES Y/N (DEFAULT YES)") << keys;
  }
}

TEST_F(EditorSessions, WithoutReadbackTheReadingFunctionsStayGreyAndUntouched) {
  for (const char* key : {"6", "7", "R"}) {
    RunSession(key, /*readback=*/0);
    const qd::Screen& screen = *colours_;
    EXPECT_EQ(TextAt(screen, 2, 10, 59), "********* CHANGE MAIN DEFAULT DIRECTORY PATHS ETC *********");
    for (int function : {6, 7, 11}) {
      EXPECT_TRUE(InColour(screen, function + 3, 3, 20, 7)) << key << " " << function;
      EXPECT_TRUE(InColour(screen, function + 3, 36, 40, 7)) << key << " " << function;
    }
    EXPECT_EQ(TextAt(screen, 24, 5, 71),
              "* OPTIONS 6, 7, R ONLY AVAILABLE IF COMPUTER CAN READ FROM PRINTER PORT");
    EXPECT_TRUE(InColour(screen, 24, 5, 71, 7));
    EXPECT_EQ(TextAt(screen, 17, 36, 30), "NOT AVAILABLE WITH CHOSEN PORT");
    EXPECT_EQ(TextAt(screen, 18, 3, 30), "  OUTPUT PORT VIA REGISTER    ");  // no edit dialog
  }
}

TEST_F(EditorSessions, RestoreWritesAtOnceAndStillAsksToSave) {
  // The author's defaults differ from the facts in use: function 3 reads D:\.
  root_.WriteDefaultSet();
  std::vector<std::string> author = root_.Lines("QDAUTHOR.TXT");
  author[1] = "D:\\AUTHOR\\/xxx/.HEX/PIC/xxx/xxx/";
  root_.Write("QDAUTHOR.TXT", author);
  auto services = root_.Services("D2w\nwork\nA");
  RunMain(*services);
  // A writes at once, before the user has left the editor.
  EXPECT_EQ(root_.Lines("QDFACTS.TXT")[1], author[1]);
  EXPECT_EQ(TextAt(services->screen, 16, 36, 8), "RESTORED");
  EXPECT_TRUE(InColour(services->screen, 16, 36, 8, 14));
  EXPECT_EQ(TextAt(services->screen, 6, 36, 20), "D:\\AUTHOR\\xxx.HEX   ");

  // The edit before A still asks; saving writes the restored values.
  auto asked = root_.Services("D2w\nwork\nAQ");
  RunMain(*asked);
  EXPECT_EQ(TextAt(asked->screen, 19, 20, 40), "SAVE PARAMETER CHANGES Y/N (DEFAULT YES)");
  auto again = root_.Services("D2w\nwork\nAQY");
  RunMain(*again);
  EXPECT_EQ(root_.Lines("QDFACTS.TXT")[1], author[1]);
  EXPECT_EQ(root_.Lines("QDFACTS.TXT")[0], author[0]);
}

// A missing or short QDAUTHOR.TXT restores nothing and writes nothing, and
// says so where "RESTORED" would stand.
TEST_F(EditorSessions, RestoreWithoutTheAuthorsFileChangesNothing) {
  root_.WriteDefaultSet();
  std::vector<std::string> facts = root_.Lines("QDFACTS.TXT");
  facts[1] = "D:\\MINE\\/xxx/.HEX//PIC//";
  root_.Write("QDFACTS.TXT", facts);
  const std::string before = root_.Bytes("QDFACTS.TXT");
  for (const char* author : {"missing", "one line"}) {
    SCOPED_TRACE(author);
    std::filesystem::remove(root_.Pic("QDAUTHOR.TXT"));
    if (std::string(author) == "one line") {
      root_.Write("QDAUTHOR.TXT", {"E:\\AUTHOR\\/xxx/.OBJ//PIC//"});
    }
    auto services = root_.Services("DA");
    RunMain(*services);
    EXPECT_EQ(TextAt(services->screen, 16, 36, 35), "AUTHOR'S DEFAULTS COULD NOT BE READ");
    EXPECT_TRUE(InColour(services->screen, 16, 36, 35, 12));
    EXPECT_EQ(TextAt(services->screen, 5, 36, 20), "C:\\PIC\\xxx.OBJ      ");
    EXPECT_EQ(TextAt(services->screen, 6, 36, 20), "D:\\MINE\\xxx.HEX     ");
    EXPECT_EQ(root_.Bytes("QDFACTS.TXT"), before);
  }
  // An edit afterwards takes the whole mark away.
  auto edited = root_.Services("DA2\n\n");
  RunMain(*edited);
  EXPECT_EQ(TextAt(edited->screen, 16, 36, 35), std::string(35, ' '));
}

TEST_F(EditorSessions, FunctionTwoShowsItsSetupSides) {
  RunSession("");
  const qd::Screen& screen = *colours_;
  EXPECT_EQ(TextAt(screen, 5, 3, 33), "2 PROGRAM PIC WITH TASM BINARY   ");
  EXPECT_EQ(screen.CellAt(5, 3).colour, 14);
  EXPECT_EQ(screen.CellAt(5, 5).colour, 15);
  EXPECT_EQ(TextAt(screen, 5, 36, 20), "C:\\PIC\\xxx.OBJ      ");
  EXPECT_EQ(TextAt(screen, 5, 56, 20), "PIC                 ");
  EXPECT_EQ(TextAt(screen, 15, 36, 20), "PIC16C84  SELECTED  ");
  EXPECT_EQ(TextAt(screen, 18, 36, 7), "378 HEX");
  EXPECT_EQ(TextAt(screen, 17, 36, 8), "ENABLED ");
}

}  // namespace

namespace {

TEST(DefaultsInUse, OptionFourFollowsASavedSourceDirectory) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto editing = root.Services("D4\nwork\n\n\nQY");
  RunMain(*editing);

  // Not saved: in use until the program starts again.
  auto unsaved = root.Services("D4\nother\n\n\nQN4");
  RunMain(*unsaved);
  EXPECT_EQ(TextAt(unsaved->screen, 3, 21, 40), "MAIN SOURCE DIRECTORY = C:\\OTHER\\xxx.HEX");

  // Saved: the next start reads it back from QDFACTS.TXT, for the prompt and
  // for the browser's pattern.
  auto services = root.Services("4D\n");
  const auto exit = RunMain(*services);
  EXPECT_EQ(TextAt(services->screen, 3, 21, 39), "MAIN SOURCE DIRECTORY = C:\\WORK\\xxx.HEX");
  EXPECT_EQ(exit.started, "QDDIR03");
  EXPECT_EQ(root.Lines("QDFILE.TXT")[0], "C:\\WORK\\*.HEX");
}

TEST(DefaultsInUse, ADirectoryThatDoesNotExistGivesTheErrorScreen) {
  DriveRoot root;
  root.WriteDefaultSet();
  root.Write("X.HEX", {":00000001FF"});
  // Function 4 reads C:\PIC\ (where X.HEX is) and writes to a folder that is not there.
  auto services = root.Services("D4\npic\n\nnothere\nQY4X\n");
  RunMain(*services);
  EXPECT_NE(services->screen.RowText(4).find("A MAIN PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER 76"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(root.path() / "C" / "NOTHERE"));
}

}  // namespace
