// The device selection screen and the centred title.
#include <gtest/gtest.h>

#include <string>

#include "main/program/device.h"

#include <filesystem>
#include <vector>

#include "main/program/socket.h"
#include "main/program/successors.h"
#include "tests/main/chip_fixture.h"
#include "tests/main/spine_fixture.h"

namespace {

using spine_test::DriveRoot;
using spine_test::TextAt;

// Drives qdmain::SelectDevice with scripted keys and checks what it leaves on the screen, in
// memory and in the files of a drive root. Select writes the default files, makes new services for
// the keys and runs the selection; a test then reads services_->screen, state_ and the files, so
// Select has to come first. state_ outlives a Select, so tests with several cases mostly assign a
// new one in between. The tests after the fixture's own cover the successor read at start-up, the
// device tables and PrintCentred.
constexpr int kTop = 4;

class DeviceSelection : public ::testing::Test {
 protected:
  // The setup's facts with the device type given, then the selection with keys.
  int Select(const std::string& keys, int device_type) {
    root_.WriteDefaultSet();
    services_ = root_.Services(keys);
    qdmain::LoadFacts(state_, *services_);
    // The default set already names device 1. Another type is saved as well as set, so that
    // QDFACTS.TXT and memory agree before the first key is read.
    if (device_type != 1) {
      state_.link.DeviceType = device_type;
      qdmain::SaveFacts(state_, *services_);
    }
    services_->screen.SetColour(15);
    int chosen = -1;
    // chosen is assigned when SelectDevice returns. If the keys run out first, Returns gives false
    // and -1 stays, which differs from the 0 of leaving by M or Q.
    files_test::Returns([&] { chosen = qdmain::SelectDevice(state_, *services_, kTop); });
    return chosen;  // -1: the keys ran out
  }
  std::string FactsLine13() { return root_.Lines("QDFACTS.TXT").at(12); }
  // The row whose marker says DEFAULT (0: none).
  int MarkedDevice() {
    int marked = 0;
    for (int device = 1; device <= 6; ++device) {
      // Device n stands on row kTop + n, so 1 to 6 are rows 5 to 10. The marker takes columns 13
      // to 19, left of the row's text at 21.
      if (TextAt(services_->screen, kTop + device, 13, 7) == "DEFAULT") {
        EXPECT_EQ(marked, 0) << "two markers";
        EXPECT_EQ(services_->screen.CellAt(kTop + device, 13).colour, 14);
        marked = device;
      }
    }
    return marked;
  }

  // Declared before services_ and so destroyed after it, since members go in reverse order.
  DriveRoot root_;
  std::unique_ptr<qd::Services> services_;
  qdmain::MainState state_;
};

TEST_F(DeviceSelection, EnterTakesTheDefaultAndTheScreenIsAsLaidOut) {
  EXPECT_EQ(Select("\n", 2), 2);
  const qd::Screen& screen = services_->screen;
  EXPECT_EQ(TextAt(screen, 4, 21, 32), "   DEVICE     SIZE  PINS  EEPROM");
  EXPECT_EQ(TextAt(screen, 5, 21, 30), "1  PIC 16C84   1K    18     64");
  EXPECT_EQ(TextAt(screen, 10, 21, 30), "6  PIC 16F877  8K    40    256");
  EXPECT_TRUE(spine_test::InColour(screen, 5, 21, 30, 15));
  EXPECT_EQ(TextAt(screen, 11, 21, 19), "WHICH DEVICE TYPE ?");
  EXPECT_TRUE(spine_test::InColour(screen, 11, 21, 19, 11));
  EXPECT_EQ(TextAt(screen, 21, 20, 42), "SELECTION CONTROLS: 1 TO 6, CURSOR UP/DOWN");
  EXPECT_TRUE(spine_test::InColour(screen, 21, 20, 20, 11));
  // The line changes colour after 20 characters: columns 20 to 39 are in 11, the 22 from column 40
  // on in 14.
  EXPECT_TRUE(spine_test::InColour(screen, 21, 40, 22, 14));
  EXPECT_EQ(MarkedDevice(), 2);
  EXPECT_EQ(screen.CursorRow(), 11);
  // The question's 19 characters fill columns 21 to 39, so the cursor waits after one blank.
  EXPECT_EQ(screen.CursorColumn(), 41);
  EXPECT_EQ(screen.Colour(), 14);
  EXPECT_EQ(state_.link.DeviceShortName, "16F84");
  EXPECT_EQ(state_.link.ProgramWords, 1024);
  EXPECT_EQ(state_.link.EepromBytes, 64);
}

TEST_F(DeviceSelection, KeysAndWhatTheyChoose) {
  struct Case {
    std::string keys;
    int device_type;
    int chosen;
  };
  // The marker wraps at both ends, and PgUp and PgDn move it like the cursor keys: {PGDN}{PGDN}
  // from 5 goes to 6, then 1. A digit from 1 to 6 chooses without Enter, so in 9, 8, 5 the first
  // two are passed over and 5 is taken. X takes the marked row as Enter does. The last case shows
  // that the marker survives the successors page: from 1 up to 6, 7 and Esc, then up to 5.
  const Case cases[] = {
      {"{DOWN}\n", 6, 1},          {"{UP}\n", 1, 6},         {"{PGDN}{PGDN}\n", 5, 1},
      {"{PGUP}{UP}{DOWN}\n", 2, 1}, {"7{ESC}\n", 4, 4},            {"98\x35", 1, 5},
      {"X", 3, 3},                  {"{LEFT}{HOME}\n", 4, 4}, {"{UP}7{ESC}{UP}\n", 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + " from " + std::to_string(c.device_type));
    state_ = qdmain::MainState();
    EXPECT_EQ(Select(c.keys, c.device_type), c.chosen);
    EXPECT_EQ(MarkedDevice(), c.chosen);
    EXPECT_EQ(state_.link.DeviceType, c.chosen);
  }
}

TEST_F(DeviceSelection, AChoiceIsSavedAndSetsTheFamily) {
  EXPECT_EQ(Select("3", 1), 3);
  EXPECT_EQ(FactsLine13(), " 3");
  EXPECT_EQ(state_.link.Is87x, 1);
  EXPECT_EQ(state_.link.DeviceShortName, "16F873");
  EXPECT_EQ(state_.link.ProgramWords, 4096);
  EXPECT_EQ(state_.link.EepromBytes, 128);

  state_ = qdmain::MainState();
  EXPECT_EQ(Select("2", 6), 2);
  EXPECT_EQ(FactsLine13(), " 2");
  EXPECT_EQ(state_.link.Is87x, 0);
}

TEST_F(DeviceSelection, MOrQLeavesWithoutSavingAMovedMarker) {
  for (const std::string keys : {"{DOWN}M", "{DOWN}q"}) {
    state_ = qdmain::MainState();
    EXPECT_EQ(Select(keys, 1), 0);
    EXPECT_EQ(state_.link.DeviceType, 2);  // moved in memory only
    EXPECT_EQ(FactsLine13(), " 1");
    EXPECT_EQ(state_.link.DeviceShortName, "");
    EXPECT_EQ(state_.link.EepromBytes, 0);
  }
}

// Key 7 opens the successors page over the selection page, which comes back
// whole: a letter there chooses a successor, kept beside QDFACTS.TXT, whose
// line 13 names the device it stands for.
TEST_F(DeviceSelection, SevenOpensTheSuccessorsAndALetterChoosesOne) {
  EXPECT_EQ(Select("7E", 2), 6);
  EXPECT_EQ(state_.SuccessorChosen, "16F877A");
  EXPECT_EQ(root_.Lines("QDCHOSEN.TXT"), std::vector<std::string>{"16F877A"});
  EXPECT_EQ(FactsLine13(), " 6");
  EXPECT_EQ(root_.Lines("QDFACTS.TXT").size(), 13u);
  EXPECT_EQ(state_.link.DeviceShortName, "16F877A");
  EXPECT_EQ(state_.link.Algorithm, qd::pic::Algorithm::k16F87xA);
  // Addresses are compared: ChosenDevice has to refer to the table's own entry, not to a copy.
  EXPECT_EQ(&qdmain::ChosenDevice(state_), qd::pic::FindDevice("16F877A"));
  EXPECT_EQ(MarkedDevice(), 6);
  EXPECT_EQ(TextAt(services_->screen, 10, 21, 30), "6  PIC 16F877  8K    40    256");
  EXPECT_EQ(TextAt(services_->screen, 22, 1, 80), std::string(80, ' '));  // the hint gone with the page
}

TEST_F(DeviceSelection, TheSuccessorsPageAndTheHint) {
  // Keys that run out leave the page as last drawn, which lets a screen be compared in the middle
  // of the dialogue.
  EXPECT_EQ(Select("7", 3), -1);
  chip_test::ExpectScreen(services_->screen, "successors_page");
  EXPECT_EQ(Select("", 6), -1);
  chip_test::ExpectScreen(services_->screen, "device_selection_hint");
}

// Esc on the successors page is back to the six; its cursor keys move its
// own marker, and Enter takes the row marked (at first the successor of the
// device chosen last).
TEST_F(DeviceSelection, EscGoesBackAndEnterTakesTheRowMarked) {
  EXPECT_EQ(Select("7{ESC}\n", 3), 3);
  EXPECT_EQ(state_.SuccessorChosen, "");
  EXPECT_FALSE(std::filesystem::exists(root_.Pic("QDCHOSEN.TXT")));
  state_ = qdmain::MainState();
  EXPECT_EQ(Select("7\n", 3), 3);
  EXPECT_EQ(state_.SuccessorChosen, "16F873A");
  state_ = qdmain::MainState();
  // One row above the 16F873A is the 16F84A, so the result is device 2 although the marker began
  // at 3.
  EXPECT_EQ(Select("7{UP}\n", 3), 2);
  EXPECT_EQ(state_.SuccessorChosen, "16F84A");
}

// Enter with the marker unmoved keeps the successor chosen; any of the six
// chosen clears it, and the file goes.
TEST_F(DeviceSelection, EnterKeepsASuccessorAndTheSixClearIt) {
  EXPECT_EQ(Select("7A", 1), 2);
  services_ = root_.Services();
  EXPECT_FALSE(files_test::Returns([&] { qdmain::SelectDevice(state_, *services_, kTop); }));
  EXPECT_EQ(TextAt(services_->screen, 22, 20, 44), "SUCCESSOR DEVICES:  7; ENTER KEEPS PIC16F84A");
  // All three return device 2, so the successor and its file tell them apart. Typing 2 clears the
  // successor though the number is the same, and {DOWN}{UP} counts as a move though the marker
  // ends where it began.
  for (const auto& [keys, kept] : {std::pair<std::string, std::string>{"\n", "16F84A"}, {"2", ""},
                                   {"{DOWN}{UP}\n", ""}}) {
    SCOPED_TRACE(keys);
    // Both calls below read this one run of keys: the first uses up 7A, the second gets the rest.
    services_ = root_.Services("7A" + keys);
    ASSERT_EQ(qdmain::SelectDevice(state_, *services_, kTop), 2);
    ASSERT_EQ(state_.SuccessorChosen, "16F84A");
    EXPECT_EQ(qdmain::SelectDevice(state_, *services_, kTop), 2);
    EXPECT_EQ(state_.SuccessorChosen, kept);
    EXPECT_EQ(std::filesystem::exists(root_.Pic("QDCHOSEN.TXT")), !kept.empty());
  }
}

// The next start reads the successor chosen; it stands only while
// QDFACTS.TXT still names the device it replaces.
TEST(SuccessorChosen, IsReadAtStartUpForTheDeviceItStandsFor) {
  files_test::MainRun run;
  run.root.WriteDefaultSet();
  run.root.Write("QDCHOSEN.TXT", {"16F876A"});
  std::vector<std::string> facts = run.root.Lines("QDFACTS.TXT");
  facts[12] = " 5";
  run.root.Write("QDFACTS.TXT", facts);
  run.services = run.root.Services();
  qdmain::LoadWorkFiles(run.state, *run.services);
  EXPECT_EQ(qdmain::ChosenDevice(run.state).Name, "16F876A");
  EXPECT_EQ(run.state.link.Algorithm, qd::pic::Algorithm::k16F87xA);
  // Just the number in memory changes here, so the match between successor and device has to be
  // tested when ChosenDevice is called, not merely at loading.
  run.state.link.DeviceType = 6;
  EXPECT_EQ(qdmain::ChosenDevice(run.state).Name, "16F877");
}

TEST(DeviceTable, SuccessorRowsAreTheTablesBeyondTheSix) {
  const std::vector<const qd::pic::Device*> successors = qdmain::SuccessorDevices();
  ASSERT_EQ(successors.size(), qd::pic::kDevices.size() - qdmain::kDeviceCount);
  EXPECT_EQ(successors.front()->Name, "16F84A");
  EXPECT_EQ(qdmain::SuccessorRow('A', *successors.front()), "A  PIC 16F84A  1K    18     64");
}

TEST(DeviceTable, SelectionRowsShowEachDevicesFacts) {
  const char* const rows[] = {
      "1  PIC 16C84   1K    18     64", "2  PIC 16F84   1K    18     64",
      "3  PIC 16F873  4K    28    128", "4  PIC 16F874  4K    40    128",
      "5  PIC 16F876  8K    28    256", "6  PIC 16F877  8K    40    256",
  };
  for (int device = 1; device <= qdmain::kDeviceCount; ++device) {
    EXPECT_EQ(qdmain::SelectionRow(device), rows[device - 1]);
    // Shorter names are padded to nine characters, as the blank after PIC16C84 below shows.
    EXPECT_EQ(qdmain::DeviceOfType(device).FullName.size(), 9u);
    // Both sides are truth values: devices 3 to 6 must have this algorithm, and 1 and 2 must not.
    EXPECT_EQ(qdmain::DeviceOfType(device).Algorithm == qd::pic::Algorithm::k16F87x, device >= 3);
  }
  EXPECT_EQ(qdmain::DeviceOfType(1).FullName, "PIC16C84 ");
  EXPECT_EQ(qdmain::DeviceOfType(6).FullName, "PIC16F877");
}

TEST(PrintCentred, PutsTheTitleAtHalfTheRoomLeft) {
  DriveRoot root;
  auto services = root.Services();
  services->screen.SetColour(11);
  qd::PrintCentred(*services, 2, "******* READBACK PIC 84/87 CONFIG FACTORS *******");  // 49: (80 - 49) / 2 = 15
  // Half of 31 is 15 with the fraction dropped, so column 14 is still blank and the first star is
  // at 15.
  EXPECT_EQ(TextAt(services->screen, 2, 14, 9), " ******* ");
  EXPECT_EQ(services->screen.CellAt(2, 15).colour, 11);
  qd::PrintCentred(*services, 5, "ODD");  // (80 - 3) / 2 = 38
  EXPECT_EQ(TextAt(services->screen, 5, 38, 3), "ODD");
}

}  // namespace
