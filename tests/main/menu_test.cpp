// QDMAIN02 from start-up to its menu, the marker, and the selections that end
// the run, driven in-process on a fresh drive root.
#include <gtest/gtest.h>

#include "common/console/console.h"
#include "tests/main/spine_fixture.h"
#include "tests/support/golden.h"

namespace {

using spine_test::DriveRoot;
using spine_test::InColour;
using spine_test::RunMain;
using spine_test::TextAt;

// The root gets no WriteDefaultSet call, so the run ends by naming QDSET06 as the program to
// start. Every row must still be 80 blanks, which catches a menu or message drawn before that
// decision.
TEST(StartUp, WithoutSetupLogStartsSetupAndDrawsNothing) {
  DriveRoot root;
  auto services = root.Services();
  const auto exit = RunMain(*services);
  EXPECT_EQ(exit.started, "QDSET06");
  for (int row = 1; row <= services->screen.Rows(); ++row) {
    EXPECT_EQ(services->screen.RowText(row), std::string(80, ' ')) << "row " << row;
  }
}

// No keys are given, so the run ends at the menu's first request for one, with kKeysRanOutStatus.
// The screen therefore stays exactly as the menu left it for the comparison.
TEST(Menu, TextsAndColoursStandAtTheirPlaces) {
  DriveRoot root;
  root.WriteDefaultSet(/*readback_flag=*/1);
  auto services = root.Services();
  const auto exit = RunMain(*services);
  EXPECT_EQ(exit.status, qd::kKeysRanOutStatus);
  const qd::Screen& screen = services->screen;

  // Setup's line 13 is a file name, which reads as 0: the marker starts on line 12.
  qdtest::ExpectScreen(screen, "menu");
  // The frame and the title box are drawn in the pixels.
  EXPECT_EQ(screen.Pixel(3, 3), 7);
  EXPECT_EQ(screen.Pixel(155, 10), 7);
  EXPECT_EQ(screen.Pixel(126, 20), 15);
}

TEST(Menu, WithoutReadbackGreysTheReadingFunctions) {
  DriveRoot root;
  root.WriteDefaultSet(/*readback_flag=*/0);
  // The empty string is the run without a key. Each round builds new services on the same root, so
  // the default set is written once and read by all four runs.
  for (const char* key : {"", "6", "7", "R"}) {
    auto services = root.Services(key);
    RunMain(*services);
    const qd::Screen& screen = services->screen;
    // Lines 6, 7 and 11 grey with "Verify Inactive", "+ READBACK" grey and
    // "Readback Inactive": the same screen whichever of their keys was pressed.
    qdtest::ExpectScreen(screen, "menu_without_readback");
  }
}

TEST(Menu, UnknownKeyRedrawsOnlyThePromptBlock) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto services = root.Services();
  // The steps are called one by one instead of through RunMain, so that the marks can be put on
  // the screen after the menu is drawn and before a key is dispatched.
  qdmain::MainState state;
  qdmain::LoadWorkFiles(state, *services);
  qdmain::DrawMenu(state, *services);
  qd::Screen& screen = services->screen;
  // Marks on a menu line and over the prompt: the first must survive, the
  // second be drawn over.
  screen.Locate(8, 20);
  screen.Print("##", false);
  screen.Locate(23, 18);
  screen.Print("##", false);
  for (const std::string key : {"X", "0", "\t"}) {
    // kPrompt tells the caller to ask again without a new menu. DispatchSelection gets no redraw
    // from the test here, so the prompt block is drawn once, after all three keys.
    EXPECT_EQ(qdmain::DispatchSelection(state, *services, key, 0), qdmain::AfterSelection::kPrompt);
  }
  qdmain::DrawPromptBlock(state, *services);
  EXPECT_EQ(TextAt(screen, 8, 20, 2), "##");
  EXPECT_EQ(TextAt(screen, 23, 18, 17), "WHICH SELECTION ?");
}

TEST(EditMarker, StepsOverLinesWithoutAnEditableFile) {
  qd::DefaultFileTable defaults;
  defaults.fill("NONE YET");
  defaults[8] = "C:\\PIC\\QDTEST1.ASM";
  defaults[10] = "C:\\PIC\\QDMESSG1.MSG";
  defaults[12] = "C:\\PIC\\QDTEST1.ASM";
  defaults[4] = "C:\\PIC\\QDTEST1.OBJ";  // a binary is passed over too
  struct Case {
    int from, step, to;
  };
  // From 12 a step of 1 wraps past the end and passes the .OBJ at 4 before it stops at 8. From 8 a
  // step of -1 passes that .OBJ the other way and wraps to 12.
  for (const Case& c : std::vector<Case>{{12, 1, 8}, {8, 1, 10}, {10, 1, 12}, {8, -1, 12}, {12, -1, 10}}) {
    EXPECT_EQ(qdmain::NextEditIndex(defaults, c.from, c.step), c.to) << c.from << " " << c.step;
  }
  // Nothing editable but the current line, or nothing at all: the marker stays.
  qd::DefaultFileTable only_one;
  only_one.fill("NONE YET");
  only_one[5] = "C:\\PIC\\X.ASM";
  EXPECT_EQ(qdmain::NextEditIndex(only_one, 5, 1), 5);
  qd::DefaultFileTable none;
  none.fill("NONE YET");
  EXPECT_EQ(qdmain::NextEditIndex(none, 12, -1), 12);
}

TEST(EditMarker, CursorKeysMoveItAmongTheSetupFiles) {
  DriveRoot root;
  root.WriteDefaultSet();
  struct Case {
    const char* keys;
    int row;
  };
  for (const Case& c : std::vector<Case>{{"{DOWN}", 13}, {"{DOWN}{DOWN}", 15}, {"{DOWN}{DOWN}{DOWN}", 17},
                                         {"{UP}", 15}, {"{UP}{UP}{UP}", 17}}) {
    auto services = root.Services(c.keys);
    RunMain(*services);
    const qd::Screen& screen = services->screen;
    // All three rows are checked, so a marker that is drawn in its new place but not wiped from
    // the old one fails.
    for (int row : {13, 15, 17}) {
      EXPECT_EQ(TextAt(screen, row, 49, 6), row == c.row ? "EDIT \x10" : "      ") << c.keys << " row " << row;
    }
  }
}

TEST(EditSelection, WritesTheEditBatchAndTheActiveLine) {
  struct Case {
    const char* keys;
    const char* file;
    const char* line13;
  };
  for (const Case& c : std::vector<Case>{{"E", "C:\\PIC\\QDTEST1.ASM", " 12"},
                                         {"\n", "C:\\PIC\\QDTEST1.ASM", " 12"},
                                         {"{DOWN}e", "C:\\PIC\\QDTEST1.ASM", " 8"},
                                         {"{DOWN}{DOWN}{ENTER}", "C:\\PIC\\QDMESSG1.MSG", " 10"}}) {
    DriveRoot root;
    root.WriteDefaultSet();
    auto services = root.Services(c.keys);
    const auto exit = RunMain(*services);
    EXPECT_EQ(exit.started, "") << c.keys;
    EXPECT_EQ(exit.status, 0) << c.keys;
    // The program starts nothing itself: it ends with status 0 and leaves a batch that enters the
    // folder, edits the marked file and then calls qd.bat.
    EXPECT_EQ(root.Bytes("QD2.BAT"), std::string("cd\\pic\r\nedit ") + c.file + "\r\nqd.bat\r\n") << c.keys;
    const auto defaults = root.Lines("QDDEFALT.TXT");
    ASSERT_EQ(defaults.size(), 13u) << c.keys;
    EXPECT_EQ(defaults[12], c.line13) << c.keys;
    EXPECT_EQ(defaults[9], "C:\\PIC\\QDMESSG1.MSG");
  }
}

TEST(QuitSelection, LeavesAnEmptyEditBatch) {
  for (const char* key : {"Q", "q"}) {
    DriveRoot root;
    root.WriteDefaultSet();
    auto services = root.Services(key);
    const auto exit = RunMain(*services);
    EXPECT_EQ(exit.started, "");
    EXPECT_EQ(exit.status, 0);
    // The file has to exist and also be empty, so that no edit line is left in it after a quit.
    EXPECT_TRUE(std::filesystem::exists(root.Pic("QD2.BAT")));
    EXPECT_EQ(root.Bytes("QD2.BAT"), "");
  }
}

TEST(AssemblerSelection, HandsOverWithTheRecordAndLineTwelve) {
  DriveRoot root;
  root.WriteDefaultSet();
  // The record is three lines: a file, a program name and the pending selection. The hand-over
  // keeps the file, puts QDMAIN02 in the second line and leaves 0 as the third, so nothing is
  // pending.
  root.Write("QDFILE.TXT", {"C:\\PIC\\OTHER.ASM", "QDPROG02", "0"});
  auto services = root.Services("A");
  const auto exit = RunMain(*services);
  EXPECT_EQ(exit.started, "QDPROG02");
  EXPECT_EQ(root.Bytes("QDFILE.TXT"), "C:\\PIC\\OTHER.ASM\r\nQDMAIN02\r\n0\r\n");
  const auto defaults = root.Lines("QDDEFALT.TXT");
  ASSERT_EQ(defaults.size(), 13u);
  EXPECT_EQ(defaults[12], "12");
}

TEST(SetupSelection, StartsSetup) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto services = root.Services("Z");
  EXPECT_EQ(RunMain(*services).started, "QDSET06");
}

TEST(HandOff, PendingSelectionActsOnceAndIsClearedOnDisk) {
  struct Case {
    const char* pending;
    const char* started;  // nullptr: stays in the program until the keys run out
  };
  // " 11" with its leading blank does what the A key does. "3" and "12" start no program and leave
  // the run waiting for keys, yet their pending entry must be cleared just the same.
  for (const Case& c : std::vector<Case>{{"E", ""}, {" 11", "QDPROG02"}, {"3", nullptr}, {"12", nullptr}}) {
    DriveRoot root;
    root.WriteDefaultSet();
    root.Write("QDFILE.TXT", {"C:\\PIC\\QDTEST1.OBJ", "QDPROG02", c.pending});
    auto services = root.Services();
    const auto exit = RunMain(*services);
    if (c.started != nullptr) {
      EXPECT_EQ(exit.started, c.started) << c.pending;
      EXPECT_EQ(exit.status, 0) << c.pending;
    } else {
      EXPECT_EQ(exit.status, qd::kKeysRanOutStatus) << c.pending;
    }
    const auto record = root.Lines("QDFILE.TXT");
    ASSERT_EQ(record.size(), 3u) << c.pending;
    EXPECT_EQ(record[0], "C:\\PIC\\QDTEST1.OBJ");
    EXPECT_EQ(record[2], "0") << c.pending;
  }
  // "E" goes straight to the edit batch, without the menu.
  DriveRoot root;
  root.WriteDefaultSet();
  root.Write("QDFILE.TXT", {"C:\\PIC\\QDTEST1.ASM", "QDPROG02", "E"});
  auto services = root.Services();
  RunMain(*services);
  EXPECT_EQ(root.Bytes("QD2.BAT"), "cd\\pic\r\nedit C:\\PIC\\QDTEST1.ASM\r\nqd.bat\r\n");
  // Blanks where the prompt would stand show that the menu was never drawn in this run.
  EXPECT_EQ(spine_test::TextAt(services->screen, 23, 18, 17), std::string(17, ' '));
  // The next start shows the menu.
  auto again = root.Services();
  // This run reads the record that the first one left on the same root. If "E" were still in it,
  // the edit would be repeated and the prompt would not appear.
  RunMain(*again);
  EXPECT_EQ(TextAt(again->screen, 23, 18, 17), "WHICH SELECTION ?");
}

}  // namespace
