// The source selection screen: the prompt, the default file, the existence
// test, the load limit, the browser hand-over, and the load statistics.
#include "main/select.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/pic/devices.h"
#include "common/text/text.h"

#include "tests/main/select_fixture.h"

namespace {

using files_test::MainRun;
using files_test::Returns;
using spine_test::InColour;

// The pattern stays *.OBJ whatever the selection, and only the browser hand-over shows it. The
// extension a test gets follows the selection number: .OBJ for 2 and 5, .ASM for 8.
qdmain::SourceRequest Request(int selection) {
  qdmain::SourceRequest request;
  request.Title = "TITLE";
  request.SelectionNumber = selection;
  request.BrowserPattern = "C:\\PIC\\*.OBJ";
  request.DestinationText = "PIC";
  return request;
}

// The answer is cut at its "." and function 2 puts on its own extension, so test.asm becomes
// C:\PIC\TEST.OBJ, in capitals and under the main source directory.
TEST(SelectSourceFile, ATypedExtensionGivesWayToTheFunctionsOwn) {
  MainRun run;
  run.Start("test.asm\n");
  run.root.Write("TEST.OBJ", {""});  // CR LF alone: two bytes
  qdmain::SourceChoice choice;
  // Returns is false when the keys run out, which would leave the choice unfilled, so the test
  // stops here rather than compare an empty choice.
  ASSERT_TRUE(
      Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(2)); }));
  EXPECT_EQ(choice.ChosenFile, "C:\\PIC\\TEST.OBJ");
  EXPECT_EQ(choice.SourceBaseName, "TEST");
  EXPECT_EQ(choice.FileSize, 2);
  EXPECT_EQ(choice.LoadedText, "\r\n");

  const qd::Screen& screen = run.screen();
  EXPECT_EQ(run.Text(3, 21, 38), "MAIN SOURCE DIRECTORY = C:\\PIC\\xxx.OBJ");
  EXPECT_TRUE(InColour(screen, 3, 21, 38, 14));
  EXPECT_EQ(run.Text(4, 21, 16), "OUTPUT IS TO PIC");
  EXPECT_TRUE(InColour(screen, 4, 21, 16, 15));
  EXPECT_EQ(run.Text(5, 21, 22), "VERIFYING IS AUTOMATIC");
  EXPECT_TRUE(InColour(screen, 5, 21, 22, 11));
  EXPECT_EQ(run.Text(6, 21, 19), "PROCESS WHICH FILE ");
  // The two blanks after TEST are part of the check: the typed ".asm" must be gone from the screen
  // as well as from the name.
  EXPECT_EQ(run.Text(6, 42, 6), "TEST  ");
  EXPECT_TRUE(InColour(screen, 6, 42, 4, 11));
  EXPECT_EQ(run.Text(8, 21, 23), "DEFAULT FILE = NONE YET");
  EXPECT_TRUE(InColour(screen, 8, 21, 23, 14));

  // The full key legend.
  EXPECT_EQ(run.Text(23, 18, 45), "M MENU   D DIRECTORY   <ENTER> SELECT DEFAULT");
  // Key names are in 14 and their descriptions in 11. The columns are the first letters: M at 18
  // and MENU at 20, D at 27 and DIRECTORY at 29, <ENTER> at 41 and SELECT at 49.
  for (int column : {18, 27, 41}) EXPECT_EQ(screen.CellAt(23, column).colour, 14) << column;
  for (int column : {20, 29, 49}) EXPECT_EQ(screen.CellAt(23, column).colour, 11) << column;
}

TEST(SelectSourceFile, EnterTakesTheDefaultAndLeavesAReadFileOpen) {
  MainRun run;
  run.Start("\n");
  run.root.Write("QDTEST1.ASM", {"  NOP"});
  qdmain::SourceChoice choice;
  // Function 8 (TASM text to MPASM) has C:\PIC\QDTEST1.ASM as its default.
  ASSERT_TRUE(
      Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(8)); }));
  EXPECT_EQ(choice.ChosenFile, "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(choice.SourceBaseName, "QDTEST1");
  // Five characters and the CR LF that Write puts after each line.
  EXPECT_EQ(choice.FileSize, 7);
  // Function 8 gets no text here, unlike function 2. The file is left open under
  // kSourceFileNumber, and the caller reads it from there and has to close it.
  EXPECT_TRUE(choice.LoadedText.empty());
  // The first two bytes of "  NOP" show that the open file still stands at its start.
  EXPECT_EQ(run.services->files.ReadBytes(qdmain::kSourceFileNumber, 2), "  ");
  run.services->files.CloseAll();
  EXPECT_EQ(run.Text(8, 21, 33), "DEFAULT FILE = C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(run.Text(5, 21, 22), std::string(22, ' '));  // verifying belongs to 2 and 3 only
}

TEST(SelectSourceFile, EnterWithoutADefaultAsksAgainAndMLeaves) {
  MainRun run;
  // Each of the two Enters brings the prompt back, as function 2 has no default yet. The third
  // answer leaves, and comes back as "M" in ChosenFile, which a caller must look for before using
  // it as a file name.
  run.Start("\n\nm\n");
  qdmain::SourceChoice choice;
  ASSERT_TRUE(
      Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(2)); }));
  EXPECT_EQ(choice.ChosenFile, "M");
}

TEST(SelectSourceFile, TheLoadLimitIs32767Bytes) {
  for (const long size : {32767L, 32768L}) {
    SCOPED_TRACE(size);
    MainRun run;
    run.Start("big\n");
    // Write adds CR LF, hence the 2 taken off: 32765 letters make a file of exactly 32767 bytes.
    run.root.Write("BIG.OBJ", {std::string(static_cast<std::size_t>(size) - 2, 'x')});
    qdmain::SourceChoice choice;
    // Kept rather than asserted at once, because the two sizes end differently: one loads and
    // returns, the other runs out of keys.
    const bool returned =
        Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(2)); });
    if (size == 32767) {
      ASSERT_TRUE(returned);
      EXPECT_EQ(choice.LoadedText.size(), 32767u);
    } else {
      // The keys run out at the refusal's key wait.
      ASSERT_FALSE(returned);
      EXPECT_EQ(run.Text(14, 10, 59),
                "YOU CAN'T LOAD THIS IT'S MORE THAN THE MAXIMUM 32767 BYTES!");
      EXPECT_TRUE(InColour(run.screen(), 14, 10, 59, 10));
      EXPECT_EQ(run.Text(17, 26, 25), "PRESS ANY KEY TO CONTINUE");
    }
  }
}

TEST(SelectSourceFile, TheRefusalIsWipedAndThePromptComesBack) {
  MainRun run;
  // The blank answers the refusal's key wait, and "m" then answers the prompt that follows it.
  run.Start("big\n m\n");
  run.root.Write("BIG.OBJ", {std::string(40000, 'x')});
  qdmain::SourceChoice choice;
  ASSERT_TRUE(
      Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(5)); }));
  EXPECT_EQ(choice.ChosenFile, "M");
  EXPECT_EQ(run.Text(14, 10, 59), std::string(59, ' '));
  EXPECT_EQ(run.Text(17, 26, 25), std::string(25, ' '));
}

// Four ways to fail with one outcome: no such file, a file of no bytes, a wildcard, and characters
// a file name cannot hold.
TEST(SelectSourceFile, AMissingEmptyOrUnnamableFileIsNotFoundAndTheDiskStaysAsItWas) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  for (const Case& c :
       {Case{"nothere\n", "C:\\PIC\\NOTHERE.OBJ"}, Case{"empty\n", "C:\\PIC\\EMPTY.OBJ"},
        Case{"a*b\n", "C:\\PIC\\A*B.OBJ"}, Case{"a<b>\n", "C:\\PIC\\A<B>.OBJ"}}) {
    SCOPED_TRACE(c.typed);
    MainRun run;
    run.Start(c.typed);
    // An empty list writes no line at all, so the file has zero bytes. A list with one empty
    // string would give CR LF and a file that loads.
    run.root.Write("EMPTY.OBJ", {});
    // Taken after setup and EMPTY.OBJ, so that any difference comes from the selection itself.
    // Only paths are compared, which catches a file created or deleted by the existence test; the
    // defaults file is compared by its bytes as well.
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.root.path())) {
      before.push_back(entry.path());
    }
    const auto defaults_before = run.root.Bytes("QDDEFALT.TXT");

    // The prompt comes back, and the keys run out there.
    EXPECT_FALSE(Returns([&] { qdmain::SelectSourceFile(run.state, *run.services, Request(2)); }));
    const std::string expected = std::string("FILE NOT FOUND ") + c.shown + "     ";
    EXPECT_EQ(run.Text(7, 21, expected.size()), expected);
    EXPECT_TRUE(InColour(run.screen(), 7, 21, expected.size(), 11));
    // One beep for the refusal; the prompt coming back adds none.
    EXPECT_EQ(run.services->console->BeepCount(), 1);

    std::vector<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(run.root.path())) {
      after.push_back(entry.path());
    }
    EXPECT_EQ(after, before);
    EXPECT_TRUE(std::filesystem::exists(run.root.Pic("EMPTY.OBJ")));
    EXPECT_EQ(run.root.Bytes("QDDEFALT.TXT"), defaults_before);
  }
}

// Only an empty answer means the default: one that the cut at "." leaves
// empty names no file, and says so with what was typed.
TEST(SelectSourceFile, AnAnswerCutToNothingIsNotFoundAndNeverTheDefault) {
  for (const char* typed : {".asm", "..\\", "c:\\pic\\.asm"}) {
    SCOPED_TRACE(typed);
    MainRun run;
    run.Start(std::string(typed) + "\n");
    run.root.Write("QDTEST1.ASM", {"  NOP"});  // function 8's default, there to be taken
    EXPECT_FALSE(Returns([&] { qdmain::SelectSourceFile(run.state, *run.services, Request(8)); }));
    // The message holds the answer in capitals as it was typed, with no directory or extension
    // added, because no file name was made from it.
    const std::string expected = "FILE NOT FOUND " + qd::Upper(typed) + "     ";
    EXPECT_EQ(run.Text(7, 21, expected.size()), expected);
    EXPECT_EQ(run.services->console->BeepCount(), 1);
  }
}

// A path with a drive is taken as typed, the cut falls on its last name, and
// the base name (which names the outputs) is that name.
TEST(SelectSourceFile, ATypedPathIsTakenAsThatPath) {
  struct Case {
    const char* typed;
    const char* host_file;  // under the drive root
    const char* chosen;
    const char* base;
  };
  // In D:\MY.DIR\X.HEX only the ".HEX" is cut; the dot in the directory's name stays. WORK\T has
  // no drive, so it goes under C:\PIC.
  for (const Case& c :
       {Case{"C:\\ASMCNV\\BIG877", "C/ASMCNV/BIG877.ASM", "C:\\ASMCNV\\BIG877.ASM", "BIG877"},
        Case{"d:\\my.dir\\x.hex", "D/MY.DIR/X.ASM", "D:\\MY.DIR\\X.ASM", "X"},
        Case{"work\\t", "C/PIC/WORK/T.ASM", "C:\\PIC\\WORK\\T.ASM", "T"}}) {
    SCOPED_TRACE(c.typed);
    MainRun run;
    run.Start(std::string(c.typed) + "\n");
    // Opening a file for output makes no directories, so the path has to be there first.
    std::filesystem::create_directories((run.root.path() / c.host_file).parent_path());
    std::ofstream(run.root.path() / c.host_file) << "  NOP\r\n";
    qdmain::SourceChoice choice;
    ASSERT_TRUE(
        Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(8)); }));
    EXPECT_EQ(choice.ChosenFile, c.chosen);
    EXPECT_EQ(choice.SourceBaseName, c.base);
    run.services->files.CloseAll();
  }
}

TEST(SelectSourceFile, DHandsOverToTheBrowserWithTheFunctionsPattern) {
  MainRun run;
  run.Start("d\n");
  qd::ProgramExit exit;
  EXPECT_FALSE(
      Returns([&] { qdmain::SelectSourceFile(run.state, *run.services, Request(2)); }, &exit));
  EXPECT_EQ(exit.started, "QDDIR03");
  // What the browser is handed: the pattern to list, the program to come back to, and the
  // selection number with a leading blank.
  EXPECT_EQ(run.root.Lines("QDFILE.TXT"),
            (std::vector<std::string>{"C:\\PIC\\*.OBJ", "QDMAIN02", " 2"}));
}

TEST(SelectSourceFile, TheBrowsersFileBecomesTheDefaultOnce) {
  MainRun run;
  run.Start("\n");
  run.root.Write("PICKED.OBJ", {"ab"});
  // Set by hand after Start, as if the browser had just come back: the pending selection is the
  // one requested, in the same " 2" form, with the file picked.
  run.state.PendingSelection = " 2";
  run.state.HandOff.file = "C:\\PIC\\PICKED.OBJ";
  qdmain::SourceChoice choice;
  ASSERT_TRUE(
      Returns([&] { choice = qdmain::SelectSourceFile(run.state, *run.services, Request(2)); }));
  EXPECT_EQ(run.Text(8, 21, 32), "DEFAULT FILE = C:\\PIC\\PICKED.OBJ");
  EXPECT_EQ(choice.ChosenFile, "C:\\PIC\\PICKED.OBJ");
  EXPECT_EQ(choice.SourceBaseName, "PICKED");
  EXPECT_EQ(run.root.Lines("QDDEFALT.TXT")[1], "C:\\PIC\\PICKED.OBJ");
  // Back to "0", so that the picked file is not taken again at the next selection. It lives on as
  // the stored default.
  EXPECT_EQ(run.state.PendingSelection, "0");
}

// The sums for 1100 words: 1100/1024 is 107.4% with 1024 - 1100 = -76 spare, 1100/4096 is 26.9%
// and shows as 27, and 1100/8192 is 13.4% and shows as 13.
TEST(ShowLoadStats, ElevenHundredWordsOverfillTheSmallChip) {
  MainRun run;
  run.Start("");
  qdmain::ShowLoadStats(*run.services, "C:\\PIC\\X.OBJ", 1100, 8);
  const qd::Screen& screen = run.screen();
  EXPECT_EQ(run.Text(7, 21, 35), "C:\\PIC\\X.OBJ LOADED WITH 1100 BYTES");
  EXPECT_TRUE(InColour(screen, 7, 21, 35, 14));
  EXPECT_EQ(run.Text(8, 20, 18), " 107% OF PIC 16x84");
  EXPECT_EQ(run.Text(8, 41, 16), "SPARE BYTES =-76");
  EXPECT_TRUE(InColour(screen, 8, 20, 18, 11));
  // A negative remainder is in 14, a positive one in 11. The number starts at column 54 with its
  // sign, or a blank in the sign's place.
  EXPECT_TRUE(InColour(screen, 8, 54, 3, 14));
  EXPECT_EQ(run.Text(9, 20, 18), " 27% OF PIC F873/4");
  EXPECT_EQ(run.Text(9, 41, 18), "SPARE BYTES = 2996");
  EXPECT_TRUE(InColour(screen, 9, 54, 5, 11));
  EXPECT_EQ(run.Text(10, 20, 18), " 13% OF PIC F876/7");
  EXPECT_EQ(run.Text(10, 41, 18), "SPARE BYTES = 7092");
  EXPECT_EQ(screen.Colour(), 15);
}

// The 2K and 4K 18-pin chips take the small chip's line with their own size;
// the 1K 16F627A leaves it as it is.
TEST(ShowLoadStats, AnEighteenPinChipOfAnotherSizeTakesTheFirstLine) {
  struct Case {
    const char* chip;
    const char* line;
    const char* spare;
  };
  // For 2048 words, 1100 is 53.7%, shown as 54, with 948 spare. The 16F877 is no 18-pin chip, so
  // its name changes nothing. The padding brings each expected text to the length read from the
  // screen.
  for (const Case& c : {Case{"16F628A", " 54% OF PIC 16F628A", "SPARE BYTES = 948 "},
                        Case{"16F648A", " 27% OF PIC 16F648A", "SPARE BYTES = 2996"},
                        Case{"16F627A", " 107% OF PIC 16x84 ", "SPARE BYTES =-76  "},
                        Case{"16F877", " 107% OF PIC 16x84 ", "SPARE BYTES =-76  "}}) {
    SCOPED_TRACE(c.chip);
    MainRun run;
    run.Start("");
    qdmain::ShowLoadStats(*run.services, "C:\\PIC\\X.OBJ", 1100, 8, qd::pic::FindDevice(c.chip));
    EXPECT_EQ(run.Text(8, 20, 19), c.line);
    EXPECT_EQ(run.Text(8, 41, 18), c.spare);
    EXPECT_EQ(run.Text(9, 20, 18), " 27% OF PIC F873/4");
  }
}

// A tie goes to the even number, so 12.5 shows as 12; rounding halves up would give 13.
TEST(ShowLoadStats, HalvesRoundToEven) {
  MainRun run;
  run.Start("");
  // 128 words are 12.5% of 1024.
  qdmain::ShowLoadStats(*run.services, "F", 128, 9);
  EXPECT_EQ(run.Text(9, 20, 4), " 12%");
}

TEST(KeyLegendShort, LeavesOutTheDirectory) {
  MainRun run;
  run.Start("");
  qdmain::KeyLegendShort(*run.services);
  // Without the directory key the legend is shorter and starts at column 21 instead of 18, which
  // puts <ENTER> at 30 and SELECT at 38.
  EXPECT_EQ(run.Text(23, 21, 31), "M MENU   <ENTER> SELECT DEFAULT");
  EXPECT_EQ(run.screen().CellAt(23, 30).colour, 14);
  EXPECT_EQ(run.screen().CellAt(23, 38).colour, 11);
}

}  // namespace
