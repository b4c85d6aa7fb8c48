// QDPROG02 in-process: the source prompt, the stages, the final menu and its
// hand-offs, the error viewer and printing, the error screen.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "assembler/assembler.h"
#include "common/dos/files.h"
#include "common/platform/services.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "common/platform/clock.h"
#include "common/workfiles/workfiles.h"
#include "tests/support/golden.h"
#include "tests/support/test_services.h"

namespace {

// Read in binary so that CR LF and the .OBJ bytes compare exactly. A file that cannot be opened
// yields an empty string, so a missing golden file shows up as a failed comparison in the test,
// not as an error here.
std::string Golden(const std::string& name) {
  std::ifstream in(std::string(QD_TEST_INPUTS) + "/assembler/" + name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Ends the last line with CR LF too, so a comparison with a whole file also checks its final line
// end; an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// One run of the assembler on a temporary drive root of its own, with its key presses scripted. A
// test constructs it, writes its extra source files, calls Run once and then reads the exit, the
// screen and the files, which all stay available after the program has ended.
struct Program {
  std::unique_ptr<qdtest::TestServices> test;
  qd::ProgramExit exit;

  // Setup's own writers fill the root, so a test starts with the default work files and the
  // samples, and an empty answer at the source prompt finds QDTEST1.ASM. Files a test needs beyond
  // these must be written, or removed, after construction and before Run.
  explicit Program(const std::string& keys) {
    test = qdtest::MakeTestServicesOnTempRoot("QDPROG02", keys);
    qdsetup::WriteDefaultSet(test->services->files, {});
    qdsetup::WriteSamples(test->services->files);
  }
  void Run() {
    // The program ends by throwing ProgramExit, which carries the exit status and the program
    // started next. Other exceptions pass through, which the kill tests need: KilledHere has to
    // reach their own handler.
    try {
      qdprog::Run(*test->services);
    } catch (const qd::ProgramExit& e) {
      exit = e;
    }
  }
  std::string Row(int row) const {
    std::string text = test->services->screen.RowText(row);
    // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty. Trimming also means that a substr starting past the end of a short row throws instead
    // of comparing.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Columns count from 1 here, while the text from Row counts from 0: text found at substr(20)
  // begins at column 21.
  int Colour(int row, int column) const {
    return test->services->screen.CellAt(row, column).colour;
  }
  std::string File(const std::string& dos_path) const { return test->root.Read(dos_path); }
  void Write(const std::string& dos_path, const std::string& bytes) const {
    test->root.Write(dos_path, bytes);
  }
};

TEST(Program, DefaultSourceAssembledThenProgrammed) {
  // The first Enter accepts the default source, the second chooses programming at the final menu.
  Program p("\n\n");
  p.Run();
  EXPECT_EQ(p.exit.started, "QDMAIN02");
  EXPECT_EQ(p.File("C:\\PIC\\QDTEST1.OBJ"), Golden("qdtest1.obj"));
  EXPECT_EQ(p.File("C:\\PIC\\QDTEMP.LST"), Golden("qdtest1.lst"));
  EXPECT_EQ(p.File("C:\\PIC\\QDTEMP.ERR"), Golden("qdtest1.err"));
  // The hand-off for the next program has three lines: the file, the program to return to and a
  // code. Enter at the final menu gives 2; FinalMenuKeys covers the other keys.
  EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"C:\\PIC\\QDTEST1.OBJ", "QDMAIN02", "2"}));
  const std::string defaults = p.File("C:\\PIC\\QDDEFALT.TXT");
  // The new .OBJ takes the entry just after the opening "-" line, while the source path fills two
  // neighbouring entries further down.
  EXPECT_NE(defaults.find("-\r\nC:\\PIC\\QDTEST1.OBJ\r\nNONE YET\r\n"), std::string::npos);
  EXPECT_NE(defaults.find("\r\nC:\\PIC\\QDTEST1.ASM\r\nC:\\PIC\\QDTEST1.ASM\r\n"), std::string::npos);

  EXPECT_EQ(p.Row(2), "         ****** ASSEMBLE .OBJ FILE FROM TASM SOURCE CODE V2.4 ******");
  EXPECT_EQ(p.Row(7).substr(20), "12:00:00 1 SPLITTING C:\\PIC\\QDTEST1.ASM");
  // Column 42 is the first letter of the path: the text starts at column 21, and "12:00:00 1
  // SPLITTING " takes 21 columns.
  EXPECT_EQ(p.Colour(7, 42), 11);
  EXPECT_EQ(p.Row(11).substr(28), " 5 CREATING OUTPUT FILES");
  EXPECT_EQ(p.Row(12).substr(28), " 6 FINISHED ASSEMBLY");
  EXPECT_EQ(p.Row(13).substr(20), "ERRORS = 0");
  EXPECT_EQ(p.Colour(13, 21), 14);
  EXPECT_EQ(p.Row(15).substr(20), "BYTE COUNT OF C:\\PIC\\QDTEST1.OBJ CODE = 14");
  // The sample QDTEST1 is 28 lines long, so this changes with the sample's text in setup.
  EXPECT_EQ(p.Row(16).substr(20), "ORIGINAL SOURCE CODE LINES = 28");
  EXPECT_EQ(p.Row(18).substr(30), "FINISHED");
  EXPECT_EQ(p.Row(19).substr(20), "<ENTER>   PROGRAM PIC WITH C:\\PIC\\QDTEST1.OBJ");
  EXPECT_EQ(p.Row(20).substr(20), "   E      EDIT SOURCE CODE");
  EXPECT_EQ(p.Row(21).substr(19), "ANY OTHER  GOTO MAIN QUARDEN MENU");
}

TEST(Program, FinalMenuKeys) {
  const std::string before = Lines({"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "0"});
  {
    // Enter assembles the default source without errors, then E asks for the editor; the hand-off
    // names the .OBJ even so, and its last line tells the request apart from programming.
    Program p("\nE");
    p.Run();
    EXPECT_EQ(p.exit.started, "QDMAIN02");
    EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"C:\\PIC\\QDTEST1.OBJ", "QDMAIN02", "E"}));
  }
  {
    // X stands for any key the menu does not list. The assembly has been done, yet the hand-off
    // names the source and not the .OBJ.
    Program p("\nX");
    p.Run();
    EXPECT_EQ(p.exit.started, "QDMAIN02");
    EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), before);
  }
}

TEST(Program, MenuKeyAtThePromptTouchesNothing) {
  // One key in each case, since the prompt accepts both. The files are read before the run and
  // compared with themselves, so the test does not depend on what setup writes into them.
  for (const char* keys : {"M\n", "q\n"}) {
    Program p(keys);
    const std::string handoff = p.File("C:\\PIC\\QDFILE.TXT");
    const std::string defaults = p.File("C:\\PIC\\QDDEFALT.TXT");
    p.Run();
    EXPECT_EQ(p.exit.started, "QDMAIN02");
    EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), handoff);
    EXPECT_EQ(p.File("C:\\PIC\\QDDEFALT.TXT"), defaults);
    // The error file is made by an assembly, so its absence shows that none was begun.
    EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.ERR"));
  }
}

TEST(Program, DirectoryKeyStartsTheBrowser) {
  Program p("D\n");
  p.Run();
  EXPECT_EQ(p.exit.started, "QDDIR03");
  // The first line is a search pattern instead of a file, which limits the browser to .ASM
  // sources.
  EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"C:\\PIC\\*.ASM", "QDMAIN02", "11"}));
}

TEST(Program, MissingOrEmptySourceAsksAgain) {
  // The typed extension gives way to .ASM, so TEST.OBJ looks for C:\PIC\TEST.ASM, which is
  // missing; EMPTY finds a file of no bytes, which is reported in the same way. After both
  // refusals the prompt is waiting again and the keys run out, which ends the program with its own
  // status.
  Program p("TEST.OBJ\nEMPTY\n");
  p.Write("C:\\PIC\\EMPTY.ASM", "");
  p.Run();
  EXPECT_EQ(p.exit.status, qd::kKeysRanOutStatus);
  EXPECT_EQ(p.Row(7).substr(20), "FILE NOT FOUND C:\\PIC\\EMPTY.ASM");
  EXPECT_EQ(p.Colour(7, 21), 10);
  // Looking for a source must neither create the missing file nor delete the empty one.
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\TEST.ASM"));
  EXPECT_TRUE(p.test->root.Exists("C:\\PIC\\EMPTY.ASM"));
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.ERR"));
}

// Only an empty answer takes the default; a path with a drive is taken as
// typed, and the .OBJ goes beside it.
TEST(Program, TheSourcePromptTakesPathsAndRefusesAnAnswerCutToNothing) {
  {
    // Cutting the extension from ".asm" leaves no name. Had that counted as an empty answer,
    // QDTEST1 would have been assembled and an error file made.
    Program p(".asm\n");
    p.Run();
    EXPECT_EQ(p.exit.status, qd::kKeysRanOutStatus);
    EXPECT_EQ(p.Row(7).substr(20), "FILE NOT FOUND .ASM");
    EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.ERR"));
  }
  // Only the dot in the last part of the path starts an extension: "my.dir" keeps its dot, ".src"
  // becomes .ASM, and the whole path is upper-cased. The second Enter chooses programming at the
  // final menu.
  Program p("d:\\my.dir\\prog.src\n\n");
  p.Write("D:\\MY.DIR\\PROG.ASM",
          Lines({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        NOP"}));
  p.Run();
  EXPECT_EQ(p.exit.started, "QDMAIN02");
  EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"D:\\MY.DIR\\PROG.OBJ", "QDMAIN02", "2"}));
  EXPECT_TRUE(p.test->root.Exists("D:\\MY.DIR\\PROG.OBJ"));
}

std::string ErrorSource(int errors) {
  std::string source = Lines({"        .ORG 4", "        GOTO 5", "        .ORG 5"});
  for (int i = 1; i <= errors; ++i) source += "        BAD" + std::to_string(i) + "\r\n";
  return source;
}

TEST(Program, ErrorViewerPagesAndPrints) {
  // Enter at the final menu opens the viewer; two pages of 18, then the rest.
  Program p("BAD\n\nxyP");
  p.Write("C:\\PIC\\BAD.ASM", ErrorSource(40));
  p.Run();
  EXPECT_EQ(p.exit.started, "QDMAIN02");
  EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "E"}));
  EXPECT_EQ(p.Row(2).substr(22), "***** SHOW ASSEMBLY ERRORS *****");
  EXPECT_EQ(p.Row(3).substr(2),
            "ERRORS LIST C:\\PIC\\BAD.ASM 01-01-2000 12:00:00 TOTAL 40");
  // Errors 1 to 18 and 19 to 36 fill the first two pages, which x and y turn, so the third starts
  // with 37 in row 5 and ends with 40 in row 8. The blank row 9 shows that the page before was
  // cleared.
  EXPECT_EQ(p.Row(5), "  37 BAD37     command unfound at line 40");
  EXPECT_EQ(p.Row(8), "  40 BAD40     command unfound at line 43");
  EXPECT_EQ(p.Row(9), "");
  EXPECT_EQ(p.Row(23).substr(3),
            "<ENTER> EDIT SOURCE CODE   P PRINT ERRORS LIST (FOLLOWED BY RETURN TO EDIT)");
  EXPECT_EQ(p.Row(24).substr(54), "ENSURE PRINTER IS READY!");
  std::string printed;
  {
    // The test printer is a plain file at the top of the temporary root, outside the drive
    // folders.
    std::ifstream in(p.test->root.Path() / "printer.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    printed = bytes.str();
  }
  // The heading must be the very first text printed, hence position 0 and not merely a match
  // somewhere.
  EXPECT_EQ(printed.substr(0, printed.find('\n') + 1).find("ERRORS LIST C:\\PIC\\BAD.ASM"), 0u);
  EXPECT_NE(printed.find(" 40 BAD40     command unfound at line 43"), std::string::npos);
}

TEST(Program, EighteenErrorsNeedNoSecondPage) {
  Program p("BAD\n\n\n");
  p.Write("C:\\PIC\\BAD.ASM", ErrorSource(18));
  p.Run();
  // The keys are Enter, Enter (viewer), Enter (edit): no "MORE ERRORS" wait.
  EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "E"}));
  // Had a full page of 18 asked for a key, the third Enter would have been used up there and the
  // keys would have run out before the hand-off.
  EXPECT_EQ(p.exit.started, "QDMAIN02");
  // Rows 5 to 22 hold exactly 18 errors, so the last one stands in row 22.
  EXPECT_EQ(p.Row(22), "  18 BAD18     command unfound at line 21");
}

TEST(Program, PrinterNotReadyOffersRetry) {
  Program p("BAD\n\nP\nX");
  p.Write("C:\\PIC\\BAD.ASM", ErrorSource(2));
  // A folder in the place of the printer's file cannot be opened for writing, which acts as a
  // printer that is not ready. Enter then retries and fails again, and X gives up and goes to the
  // main menu with code 0.
  std::filesystem::create_directory(p.test->root.Path() / "printer.txt");
  p.Run();
  EXPECT_EQ(p.exit.started, "QDMAIN02");
  EXPECT_EQ(p.Row(23).substr(3), "PRINTER NOT READY - CHECK IT THEN PRESS <ENTER>");
  EXPECT_EQ(p.File("C:\\PIC\\QDFILE.TXT"), Lines({"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "0"}));
}

TEST(Program, PrinterRetryWithEnterPrintsTheLineAgain) {
  // The handler is called directly instead of through a run; the single Enter answers its printer
  // prompt.
  Program p("\n");
  qdprog::AssemblerState state;
  state.PrinterInUse = 1;
  // The handler cannot print by itself: it resumes and sets RetryPrint, which tells the printing
  // code to send the same line again.
  EXPECT_EQ(qdprog::AssemblerErrorHandler(state, *p.test->services, qd::kDeviceFault),
            qd::ErrorAction::kResume);
  EXPECT_TRUE(state.RetryPrint);
  EXPECT_EQ(p.Row(23), "   OK");
  EXPECT_EQ(p.Colour(23, 4), 14);
  // Without the printer in use a device fault is an ordinary run-time error.
  state.PrinterInUse = 0;
  EXPECT_EQ(qdprog::AssemblerErrorHandler(state, *p.test->services, qd::kDeviceFault),
            qd::ErrorAction::kUnwind);
  // Reading past the end of a file resumes even with no printer in use, unlike the device fault
  // just above.
  EXPECT_EQ(qdprog::AssemblerErrorHandler(state, *p.test->services, qd::kInputPastEnd),
            qd::ErrorAction::kResume);
}

// An assembly with errors leaves no .OBJ, not even the one of an earlier run;
// the listing and the error file are made as ever. Option 2's default stays
// as it was; the assembler's own is the source.
TEST(Program, SourceWithErrorsOffersTheErrorFileAndLeavesNoObj) {
  // No key is given for the final menu, so the run ends while it waits there and the screen still
  // shows the menu for the comparison.
  Program p("BAD\n");
  p.Write("C:\\PIC\\BAD.ASM", ErrorSource(3));
  // An .OBJ from an earlier run is put in place, so its absence afterwards shows a removal and not
  // just that nothing was written.
  p.Write("C:\\PIC\\BAD.OBJ", std::string("\x28\x05\r\n", 4));
  p.Run();
  qdtest::ExpectScreen(p.test->services->screen, "assembler_no_obj", "QDPROG02");
  const std::string lst = p.File("C:\\PIC\\QDTEMP.LST");
  EXPECT_NE(lst.find("\r\n\r\nERRORS LIST C:\\PIC\\BAD.ASM 01-01-2000 12:00:00\r\n\r\n"
                     "BAD1      command unfound at line 4 \r\n"),
            std::string::npos);
  EXPECT_NE(p.File("C:\\PIC\\QDTEMP.ERR").find("BAD3      command unfound at line 6 "),
            std::string::npos);
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\BAD.OBJ"));
  const std::string defaults = p.File("C:\\PIC\\QDDEFALT.TXT");
  EXPECT_EQ(defaults.find("BAD.OBJ"), std::string::npos);
  // The opening "-" is at position 0 and NONE YET follows it, so the .OBJ entry was not filled by
  // a failed assembly.
  EXPECT_EQ(defaults.find("-\r\nNONE YET\r\n"), 0u);
  EXPECT_NE(defaults.find("\r\nC:\\PIC\\BAD.ASM\r\n"), std::string::npos);
}

TEST(Program, NoOrgMakesNoListing) {
  Program p("NOORG\n");
  p.Write("C:\\PIC\\NOORG.ASM", Lines({"X .EQU 1", "        NOP"}));
  p.Run();
  EXPECT_EQ(p.File("C:\\PIC\\QDTEMP.ERR"),
            Lines({"ERRORS LIST C:\\PIC\\NOORG.ASM 01-01-2000 12:00:00", "", "NO .ORG value found"}));
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.LST"));
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\NOORG.OBJ"));
  // The missing .ORG counts as one error in the total, although it belongs to no line.
  EXPECT_EQ(p.Row(15).substr(20), "NO .OBJ WRITTEN - 1 ERRORS");
  EXPECT_EQ(p.Row(16).substr(20), "ORIGINAL SOURCE CODE LINES = 2");
}

TEST(Program, TooLongSourceMakesNoObj) {
  std::string source = Lines({"        .ORG 4", "        GOTO 5", "        .ORG 5"});
  // Three lines are there already, so counting from 4 to kMaxLines + 1 gives one line more than
  // the table takes, the smallest source that must be refused.
  for (int n = 4; n <= qdprog::kMaxLines + 1; ++n) source += "\r\n";
  Program p("LONG\n");
  p.Write("C:\\PIC\\LONG.ASM", source);
  p.Run();
  EXPECT_EQ(p.Row(15).substr(20), "PROBLEM - YOUR SOURCE CODE FILE IS TOO LONG");
  EXPECT_EQ(p.Row(16).substr(20), "THE FILE LENGTH MUST BE LESS THAN 16383 LINES");
  EXPECT_EQ(p.Row(17).substr(20), "SO EDIT IT TO REMOVE SOME BLANK LINES");
  EXPECT_EQ(p.Row(19).substr(20), "<ENTER>   VIEW .ERR ERROR FILE");
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\LONG.OBJ"));
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.LST"));
}

// A run that stops (a run-time error, or no .ORG) leaves no listing or .OBJ of
// an earlier run, and its error file says why it stopped.
TEST(Program, AStoppedAssemblyLeavesNoStaleResults) {
  const std::string head = "ERRORS LIST C:\\PIC\\T.ASM 01-01-2000 12:00:00";
  // The cases stop in different ways: a negative word after an ordinary line error, an equate of
  // 40000, an include file that itself includes another, and a source without .ORG. The first
  // shows that errors found before the stop stay in the file, ahead of the line that names the
  // stop.
  struct Case {
    std::string source;
    std::vector<std::string> err;
  } cases[] = {
      {Lines({"        .ORG 4", "        GOTO 5", "        .ORG 5", "        BAD", "        MOVLW -1"}),
       {head, "", "BAD       command unfound at line 4 ",
        "assembly stopped by KORVEL error 5 at line 5 "}},
      {Lines({"X .EQU 40000", "        .ORG 4"}),
       {head, "", "assembly stopped by KORVEL error 6 at line 1 "}},
      {Lines({"$INCLUDE A.INC", "        .ORG 4"}),
       {head, "", "assembly stopped by KORVEL error 55 at line 2 "}},
      {Lines({"X .EQU 1", "        NOP"}), {head, "", "NO .ORG value found"}},
  };
  for (const auto& c : cases) {
    Program p("T\n");
    p.Write("C:\\PIC\\T.ASM", c.source);
    // Only the third case reads the two include files; the others ignore them.
    p.Write("C:\\PIC\\A.INC", Lines({"$INCLUDE B.INC"}));
    p.Write("C:\\PIC\\B.INC", Lines({"Y .EQU 2"}));
    // The old error file claims NO ERRORS, so a run that stopped without rewriting it would be
    // caught.
    p.Write("C:\\PIC\\QDTEMP.ERR", Lines({"ERRORS LIST C:\\PIC\\T.ASM", "", "NO ERRORS"}));
    p.Write("C:\\PIC\\QDTEMP.LST", Lines({"old listing"}));
    p.Write("C:\\PIC\\T.OBJ", std::string("\x28\x05\r\n", 4));
    p.Run();
    EXPECT_EQ(p.File("C:\\PIC\\QDTEMP.ERR"), Lines(std::vector<std::string>(c.err))) << c.source;
    EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.LST")) << c.source;
    EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\T.OBJ")) << c.source;
  }
}

// A full disk stops the run with the classic error; the .OBJ of the last good
// run stands whole.
TEST(Program, AFullDiskKeepsThePreviousObjWhole) {
  // A first run measures the files, so that the disk can be made to fill up in the middle of the
  // listing. If the files before it took 900 bytes and the listing 2000, the second run would get
  // 1900 bytes.
  long long before_listing = 0, listing = 0;
  {
    Program p("\nX");
    p.Run();
    for (const char* name : {"QDDEFALT.TXT", "QDTEMP.REF", "QDTEMP.ERR"})
      before_listing += static_cast<long long>(p.File(std::string("C:\\PIC\\") + name).size());
    listing = static_cast<long long>(p.File("C:\\PIC\\QDTEMP.LST").size());
  }
  Program p("\n");
  p.Write("C:\\PIC\\QDTEST1.OBJ", "previous");
  p.test->services->files.SimulateDiskSpace(before_listing + listing / 2);
  p.Run();
  EXPECT_EQ(p.Row(4).substr(15), "AN ASSEMBLY PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER 61");
  EXPECT_EQ(p.File("C:\\PIC\\QDTEST1.OBJ"), "previous");
  EXPECT_FALSE(p.test->root.Exists("C:\\PIC\\QDTEMP.LST"));
  // New contents are first written under names that begin with a dot, so such a name left in the
  // folder would be a temporary file that was not removed.
  for (const auto& entry : std::filesystem::directory_iterator(p.test->root.Path() / "C" / "PIC"))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// The assembler's outputs and the defaults, before a run and after it.
struct Outcome {
  std::string source;  // the source assembled, with a .OBJ of an earlier run
  std::vector<std::string> outputs;  // QDTEMP.REF, .ERR, .LST and the .OBJ ("" when absent)
  std::string defaults;
};

const char* const kOutputFiles[] = {"C:\\PIC\\QDTEMP.REF", "C:\\PIC\\QDTEMP.ERR",
                                    "C:\\PIC\\QDTEMP.LST"};

// Takes the bare name, such as QDTEST1, and reads the files themselves, so it works just as well
// after a run that was cut off.
Outcome Observe(const Program& p, const std::string& source) {
  Outcome seen{source, {}, p.File("C:\\PIC\\QDDEFALT.TXT")};
  for (const char* name : kOutputFiles) seen.outputs.push_back(p.File(name));
  seen.outputs.push_back(p.File("C:\\PIC\\" + source + ".OBJ"));
  return seen;
}

// A drive root as an earlier run of another source left it.
void EarlierRun(Program& p, const std::string& source) {
  for (const char* name : kOutputFiles) p.Write(name, "earlier\r\n");
  p.Write("C:\\PIC\\" + source + ".OBJ", std::string("\x28\x05\x00\x00\r\n", 6));
  qd::DefaultFileTable defaults;
  qd::ReadDefaultFiles(p.test->services->files, defaults);
  // An entry that no test run produces, so that a successful run must change the defaults; the
  // other entries are written back as they were read.
  defaults[2] = "C:\\PIC\\EARLIER.OBJ";
  qd::WriteDefaultFiles(p.test->services->files, defaults);
  p.Write("C:\\PIC\\BAD.ASM", ErrorSource(2));
  // Comes last, and before a test sets its hooks or disk limit, so that this preparation is not
  // taken for work of the run under test.
  qd::MakeWorkFilesDurable(p.test->services->files);
}

// Where a run stopped, the outputs are all as they were or all new, and the
// defaults name the new .OBJ only once every output is in place.
void ExpectOldOrNew(const Outcome& seen, const Outcome& before, const Outcome& after,
                    const std::string& where) {
  // Whole lists are compared, so a mix of old and new files equals neither of them and fails.
  const bool old_outputs = seen.outputs == before.outputs;
  const bool new_outputs = seen.outputs == after.outputs;
  EXPECT_TRUE(old_outputs || new_outputs) << where;
  EXPECT_TRUE(seen.defaults == before.defaults || seen.defaults == after.defaults) << where;
  // New defaults require new outputs, but not the reverse: a stop between the two steps may leave
  // new outputs with the old defaults.
  if (seen.defaults == after.defaults) {
    EXPECT_TRUE(new_outputs) << where;
  }
}

// A clock whose n-th date or time read ends the run there, as a kill would:
// nothing after it runs and no file is closed.
struct KilledHere {};
class KillingClock final : public qd::Clock {
 public:
  KillingClock(std::unique_ptr<qd::Clock> inner, int reads)
      : inner_(std::move(inner)), left_(reads) {}
  // Timer and the monotonic time pass through uncounted; only date and time reads bring the end
  // closer.
  double Timer() override { return inner_->Timer(); }
  std::string Date() override { return Count(inner_->Date()); }
  std::string Time() override { return Count(inner_->Time()); }
  std::int64_t MonotonicNs() override { return inner_->MonotonicNs(); }
  void SleepUntilNs(std::int64_t deadline_ns) override { inner_->SleepUntilNs(deadline_ns); }

 private:
  std::string Count(std::string text) {
    // With reads = 3 the first two reads return and the third throws. Counting starts at 1, since
    // a start of 0 would go straight to -1 and never stop the run.
    if (--left_ == 0) throw KilledHere{};
    return text;
  }
  std::unique_ptr<qd::Clock> inner_;
  int left_;
};

// Killed at any point of the run or at the defaults' save, or stopped by a
// full disk at any byte: the outputs go in together or not at all, and the defaults
// change only after them.
TEST(Program, OutputsGoInTogetherAndTheDefaultsAfterThem) {
  // One source assembles and gets a new .OBJ, the other has errors and loses its old one, so both
  // kinds of change are tested.
  for (const std::string source : {"QDTEST1", "BAD"}) {
    Outcome before, after;
    {
      Program p(source == "BAD" ? "BAD\n" : "\n");
      EarlierRun(p, source);
      before = Observe(p, source);
      p.Run();
      after = Observe(p, source);
    }
    // If the old and new states were equal, ExpectOldOrNew would accept anything, so the test
    // stops here.
    ASSERT_NE(before.outputs, after.outputs);
    ASSERT_NE(before.defaults, after.defaults);
    const std::string keys = source == "BAD" ? "BAD\n" : "\n";
    bool finished = false;
    // The kill point moves one clock read later each time until a run gets through without
    // reaching it, so the number of reads need not be known; that complete run is checked as well.
    for (int reads = 1; !finished; ++reads) {
      Program p(keys);
      EarlierRun(p, source);
      auto& clock = p.test->services->clock;
      // The test's clock moves into the wrapper, which then takes its place. This is done after
      // EarlierRun so that only the run's own reads count.
      clock = std::make_unique<KillingClock>(std::move(clock), reads);
      try {
        p.Run();
        finished = true;
      } catch (const KilledHere&) {
      }
      ExpectOldOrNew(Observe(p, source), before, after, source + " killed at read " +
                                                            std::to_string(reads));
    }
    {
      // The disk as a kill would leave it just before the defaults are saved.
      Program p(keys);
      EarlierRun(p, source);
      std::vector<Outcome> at_save;
      // The hook takes its picture while the defaults are being saved: by then the outputs must be
      // the new ones, and the defaults must still read as the old ones.
      p.test->services->files.OnSync([&](const std::filesystem::path& path) {
        if (path.filename() == "QDDEFALT.TXT") at_save.push_back(Observe(p, source));
      });
      p.Run();
      // Exactly one save is expected; a second would mean that the defaults change at more than
      // one point of the run.
      ASSERT_EQ(at_save.size(), 1u) << source;
      EXPECT_EQ(at_save[0].outputs, after.outputs) << source;
      EXPECT_EQ(at_save[0].defaults, before.defaults) << source;
    }
    // The sum of the final files is the upper limit for the free space tried. It rises from 0 in
    // steps of 61 bytes (0, 61, 122 and so on), which spreads the stops over the files without a
    // run for every byte.
    long long written = static_cast<long long>(after.defaults.size());
    for (const std::string& output : after.outputs) {
      written += static_cast<long long>(output.size());
    }
    for (long long space = 0; space <= written; space += 61) {
      Program p(keys);
      EarlierRun(p, source);
      p.test->services->files.SimulateDiskSpace(space);
      p.Run();
      ExpectOldOrNew(Observe(p, source), before, after,
                     source + " with " + std::to_string(space) + " bytes free");
    }
  }
}

// Killed before any rename of the outputs (or of the defaults after them):
// the next start finds the outputs all old or all new, never a mix.
TEST(Program, AKillAmongTheOutputsLeavesThemAllOldOrAllNewAtTheNextStart) {
  for (const std::string source : {"QDTEST1", "BAD"}) {
    const std::string keys = source == "BAD" ? "BAD\n" : "\n";
    Outcome before, after;
    int renames = 0;
    {
      Program p(keys);
      EarlierRun(p, source);
      before = Observe(p, source);
      // A complete run counts the renames first, which gives the number of kill points to try
      // below.
      p.test->services->files.OnReplace([&renames](const std::filesystem::path&) { ++renames; });
      p.Run();
      after = Observe(p, source);
    }
    // The three work files and the defaults make four even for BAD, which gets no .OBJ. Without
    // this check a hook that is never called would leave the loop empty and the test passing.
    ASSERT_GE(renames, 4);
    for (int kill_at = 1; kill_at <= renames; ++kill_at) {
      Program p(keys);
      EarlierRun(p, source);
      // The run happens in a child process on the same folder, so it can end without unwinding.
      // _exit runs no destructors, so the child neither tidies up its files nor deletes the
      // temporary root that the parent still has to inspect.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int seen = 0;
        p.test->services->files.OnReplace([&seen, kill_at](const std::filesystem::path&) {
          // The hook comes before the rename, so kill_at = 1 leaves no rename done and kill_at = 3
          // leaves two.
          if (++seen == kill_at) ::_exit(9);
        });
        p.Run();
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // A child that completes its run leaves with 0, so status 9 shows that the kill point was
      // really reached.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "kill point " << kill_at;
      // Right after the kill the folder may hold a mix; the old-or-new rule applies only once the
      // interrupted set has been finished.
      qd::FinishInterruptedSets(p.test->root.Path() / "C" / "PIC");  // as the next start does
      const Outcome seen = Observe(p, source);
      ExpectOldOrNew(seen, before, after, source + " killed before rename " + std::to_string(kill_at));
      for (const auto& entry : std::filesystem::directory_iterator(p.test->root.Path() / "C" / "PIC")) {
        // rfind from position 0 tests only the start of the name, so this checks that no file of
        // an unfinished set remains.
        EXPECT_EQ(entry.path().filename().string().rfind(".qd-set-", 0), std::string::npos) << entry.path();
      }
    }
  }
}

TEST(Program, MissingWorkFileAsksOnceThenGoesOn) {
  {
    Program p("");
    // Removed after construction, because the constructor has just written it. With no keys at all
    // the run ends at the question, which leaves it on the screen to be checked.
    std::filesystem::remove(p.test->root.HostPath("C:\\PIC\\QDDEFALT.TXT"));
    p.Run();
    EXPECT_EQ(p.exit.status, qd::kKeysRanOutStatus);
    EXPECT_EQ(p.Row(1), "  CATEGORY NOT FOUND - IF NECESSARY PRESS ENTER FOR *.*");
    EXPECT_EQ(p.Colour(1, 3), 14);
    EXPECT_EQ(p.Row(2).substr(0, 36), "WHICH NEW DIRECTORY CATEGORY TO TRY ");
    EXPECT_EQ(p.Colour(2, 1), 10);
  }
  {
    // The answer is taken, the start screen drawn again, and the prompt for the
    // source follows with no default.
    Program p("\nM\n");
    std::filesystem::remove(p.test->root.HostPath("C:\\PIC\\QDDEFALT.TXT"));
    p.Run();
    EXPECT_EQ(p.exit.started, "QDMAIN02");
    EXPECT_EQ(p.Row(2), "         ****** ASSEMBLE .OBJ FILE FROM TASM SOURCE CODE V2.4 ******");
    // Row drops trailing blanks, so the text ending at the equals sign means that no default is
    // shown.
    EXPECT_EQ(p.Row(6).substr(20), "DEFAULT =");
  }
}

TEST(Program, RunTimeErrorShowsTheErrorScreen) {
  // The keys end with the source name, so the run stops at the error screen and leaves it there
  // with its 43 rows.
  Program p("BIG\n");
  p.Write("C:\\PIC\\BIG.ASM", Lines({"X .EQU 40000", "        .ORG 4"}));
  p.Run();
  EXPECT_EQ(p.exit.status, qd::kKeysRanOutStatus);
  EXPECT_EQ(p.test->services->screen.Rows(), 43);
  qdtest::ExpectScreen(p.test->services->screen, "assembler_error", "QDPROG02");
  // Inside the frame, unlike the other programs' error pages.
  EXPECT_EQ(p.test->services->screen.Pixel(3, 3), 7);
}

TEST(Program, ErrorScreenRestartsTheAssembler) {
  // The space leaves the error screen; X is then typed at the new prompt without Enter, so the run
  // ends there with the screen back at 25 rows.
  Program p("BIG\n X");
  p.Write("C:\\PIC\\BIG.ASM", Lines({"X .EQU 40000", "        .ORG 4"}));
  p.Run();
  EXPECT_EQ(p.test->services->screen.Rows(), 25);
  EXPECT_EQ(p.Row(5).substr(20, 18), "PROCESS WHICH FILE");
}

TEST(Program, AStartUpErrorOffersToQuitAndOnlyThen) {
  // The defaults cannot be read: every start would meet the error again.
  Program blocked("Q");
  const std::filesystem::path defaults = blocked.test->root.Path() / "C" / "PIC" / "QDDEFALT.TXT";
  std::filesystem::remove(defaults);
  // A folder under the file's name makes reading fail with a real error. Merely removing the file
  // would lead to the category question instead.
  std::filesystem::create_directories(defaults);
  blocked.Run();
  // Q ends the program with status 0 and starts no other program, unlike the usual way out through
  // QDMAIN02.
  EXPECT_EQ(blocked.exit.status, 0);
  EXPECT_EQ(blocked.exit.started, "");
  EXPECT_EQ(blocked.Row(42).substr(24), "PRESS Q TO QUIT THE WORKBENCH");
  EXPECT_EQ(blocked.Colour(42, 25), 10);
  EXPECT_EQ(blocked.File("C:\\PIC\\QD2.BAT"), "");

  // An error in the source comes after the prompt: Q restarts as any key does.
  Program p("BIG\nQ");
  p.Write("C:\\PIC\\BIG.ASM", Lines({"X .EQU 40000", "        .ORG 4"}));
  p.Run();
  // This status shows that Q did not quit: the assembler started again and ran out of keys at its
  // prompt.
  EXPECT_EQ(p.exit.status, qd::kKeysRanOutStatus);
  EXPECT_EQ(p.Row(5).substr(20, 18), "PROCESS WHICH FILE");
}

}  // namespace
