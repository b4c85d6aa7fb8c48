// The work files as QDMAIN02 loads them at start and writes them back.
#include <gtest/gtest.h>

#include "common/port/port.h"
#include "tests/main/spine_fixture.h"

namespace {

using spine_test::DriveRoot;

TEST(LoadWorkFiles, FillsEveryTableFromTheSetupSet) {
  DriveRoot root;
  root.WriteDefaultSet(/*readback_flag=*/1, /*port_register_index=*/2);
  auto port = std::make_unique<qd::RecordingPort>();
  // The services take the port over below, so this plain pointer is kept to read its log; it is
  // good only while services lives.
  qd::RecordingPort* recording = port.get();
  auto services = root.Services("", std::move(port));
  qdmain::MainState state;
  qdmain::LoadWorkFiles(state, *services);

  EXPECT_EQ(state.DefaultFiles[1], "-");
  EXPECT_EQ(state.DefaultFiles[12], "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(state.DefaultFiles[14], "");  // setup's extra lines are not read
  EXPECT_EQ(state.ActiveEditIndex, 12);   // line 13 is a file name, which reads as 0
  EXPECT_EQ(state.HandOffFile, "C:\\PIC\\QDTEST1.ASM");
  EXPECT_EQ(state.HandOff.return_program, "QDMAIN02");
  EXPECT_EQ(state.MenuItemTexts[13], "E  EDIT TEXT FILE                ");
  EXPECT_EQ(state.MenuItemTexts[17], "Q  QUIT FROM PROGRAM");
  EXPECT_EQ(state.DecodeTable[0], "No code  ");
  EXPECT_EQ(state.DecodeTable[4], "SUBWF  \\W");
  EXPECT_EQ(state.DecodeTable[64], "CALL     ");
  EXPECT_EQ(state.DecodeTable[128], "NOP      ");
  EXPECT_EQ(state.RegisterNames84[1], "TMR0");
  // Registers without a name of their own get REG and their index in two hex digits: 12 gives
  // REG0C and 63 gives REG3F.
  EXPECT_EQ(state.RegisterNames84[12], "REG0C");
  EXPECT_EQ(state.RegisterNames84[63], "REG3F");
  EXPECT_EQ(state.RegisterNames87[1], "OPTION");
  EXPECT_EQ(state.RegisterNames87[31], "ADCON0");
  EXPECT_EQ(state.RegisterNames87[32], "REG20");
  EXPECT_EQ(state.RegisterNames87[111], "REG6F");
  EXPECT_EQ(qd::FactsRow(state.FunctionFacts, 6),
            (qd::FactsFields{"PIC", "", "", "C:\\PIC\\", "DECODE", ".ASM"}));
  // Index 2, passed to WriteDefaultSet above, comes back and selects data register 0x278; the
  // status port is the next address, 0x279.
  EXPECT_EQ(state.link.PortRegisterIndex, 2);
  EXPECT_EQ(state.link.ReadbackFlag, 1);
  EXPECT_EQ(state.link.DeviceType, 1);
  EXPECT_EQ(state.link.PortBase, 0x278);
  EXPECT_EQ(state.link.StatusPort, 0x279);
  EXPECT_EQ(state.link.Is87x, 0);
  ASSERT_FALSE(recording->accesses.empty());
  // The last access must be a write (true) of 0 to the data register, so loading leaves the data
  // lines low. The ASSERT before it is needed because back() on an empty list is undefined.
  EXPECT_EQ(recording->accesses.back(), (qd::RecordingPort::Access{true, 0x278, 0x00}));
  EXPECT_EQ(services->screen.RowText(4).substr(30, 14), "GETTING FACTS!");
}

TEST(LoadWorkFiles, ActiveEditLineOutsideTheMenuFallsBackToTwelve) {
  struct Case {
    const char* line13;
    int index;
  };
  // 2 is the lowest number taken; 1 and 13 are already outside. Truncating 7.5 would give 7. 1E10
  // does not fit a 32-bit integer and 1E400 not even a double, so the range has to be checked
  // before the value is narrowed.
  for (const Case& c : std::vector<Case>{{" 8", 8},
                                         {"2", 2},
                                         {" 7.5", 8},  // rounded, halves to even
                                         {"C:\\PIC\\QDTEST1.ASM", 12},
                                         {" 1", 12},
                                         {" 13", 12},
                                         {"1E10", 12},
                                         {"-1E10", 12},
                                         {"1E400", 12}}) {
    DriveRoot root;
    root.WriteDefaultSet();
    auto lines = root.Lines("QDDEFALT.TXT");
    lines[12] = c.line13;
    root.Write("QDDEFALT.TXT", lines);
    auto services = root.Services();
    qdmain::MainState state;
    qdmain::LoadWorkFiles(state, *services);
    EXPECT_EQ(state.ActiveEditIndex, c.index) << c.line13;
  }
}

TEST(LoadWorkFiles, MissingFilesLeaveEmptyValuesWithoutAnErrorScreen) {
  DriveRoot root;
  root.Write("QDSETLOG.TXT", {"PIC QUARDEN MK2 VERSION V2.4 SETUP DATE 01-01-2000 00:00:00"});
  auto services = root.Services();
  // No keys are supplied, so the first key the program asks for ends the run with this status;
  // getting that far shows that no missing file stopped it.
  EXPECT_EQ(spine_test::RunMain(*services).status, qd::kKeysRanOutStatus);
  // The menu came up, empty, with its fixed texts.
  EXPECT_EQ(spine_test::TextAt(services->screen, 23, 18, 17), "WHICH SELECTION ?");
  EXPECT_EQ(spine_test::TextAt(services->screen, 6, 15, 5), std::string(5, ' '));
  // The run writes QDFILE.TXT even though nothing was loaded: two empty lines and a zero.
  EXPECT_EQ(root.Lines("QDFILE.TXT"), (std::vector<std::string>{"", "", "0"}));
}

TEST(SaveDefaults, DropsSetupsExtraLines) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto services = root.Services();
  qdmain::MainState state;
  qdmain::LoadWorkFiles(state, *services);
  qdmain::SaveDefaults(state, *services);
  const auto lines = root.Lines("QDDEFALT.TXT");
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[12], "C:\\PIC\\QDTEST1.ASM");
}

TEST(SaveFacts, ReproducesTheFileWithSettingsGainingTheirBlank) {
  DriveRoot root;
  root.WriteDefaultSet(/*readback_flag=*/1, /*port_register_index=*/3);
  const std::string written = root.Bytes("QDFACTS.TXT");
  auto services = root.Services();
  qdmain::MainState state;
  qdmain::LoadWorkFiles(state, *services);
  qdmain::SaveFacts(state, *services);
  EXPECT_EQ(root.Bytes("QDFACTS.TXT"), written);

  auto lines = root.Lines("QDFACTS.TXT");
  // Loading accepts numbers without a leading blank, and saving puts one in front. Setup's file
  // already has the blanks, which is why the comparison above is exact.
  lines[10] = "2";
  lines[11] = "0";
  lines[12] = "4";
  root.Write("QDFACTS.TXT", lines);
  qdmain::LoadFacts(state, *services);
  EXPECT_EQ(state.link.Is87x, 1);
  qdmain::SaveFacts(state, *services);
  const auto saved = root.Lines("QDFACTS.TXT");
  EXPECT_EQ(saved[10], " 2");
  EXPECT_EQ(saved[11], " 0");
  EXPECT_EQ(saved[12], " 4");
  // A slash follows each field, the last one too, so the two empty fields after PIC show as three
  // slashes in a row.
  EXPECT_EQ(saved[4], "PIC///C:\\PIC\\/DECODE/.ASM/");
}

TEST(LoadFacts, AuthorsDefaultsComeFromTheirOwnFile) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto services = root.Services();
  qdmain::MainState state;
  qdmain::LoadWorkFiles(state, *services);
  auto lines = root.Lines("QDAUTHOR.TXT");
  lines[0] = "D:\\WORK\\/xxx/.OBJ//PIC//";
  root.Write("QDAUTHOR.TXT", lines);
  qdmain::LoadFactsFrom(state, *services, qd::kAuthorFile);
  EXPECT_EQ(state.FunctionFacts.SourceDir[2], "D:\\WORK\\");
}

}  // namespace
