// The device selection screen and the centred title.
#include <gtest/gtest.h>

#include <string>

#include "main/program/device.h"
#include "tests/main/spine_fixture.h"

namespace {

using spine_test::DriveRoot;
using spine_test::TextAt;

constexpr int kTop = 4;

class DeviceSelection : public ::testing::Test {
 protected:
  // The setup's facts with the device type given, then the selection with keys.
  int Select(const std::string& keys, int device_type) {
    root_.WriteDefaultSet();
    services_ = root_.Services(keys);
    qdmain::LoadFacts(state_, *services_);
    if (device_type != 1) {
      state_.link.DeviceType = device_type;
      qdmain::SaveFacts(state_, *services_);
    }
    services_->screen.SetColour(15);
    return qdmain::SelectDevice(state_, *services_, kTop);
  }
  std::string FactsLine13() { return root_.Lines("QDFACTS.TXT").at(12); }
  // The row whose marker says DEFAULT (0: none).
  int MarkedDevice() {
    int marked = 0;
    for (int device = 1; device <= 6; ++device) {
      if (TextAt(services_->screen, kTop + device, 13, 7) == "DEFAULT") {
        EXPECT_EQ(marked, 0) << "two markers";
        EXPECT_EQ(services_->screen.CellAt(kTop + device, 13).colour, 14);
        marked = device;
      }
    }
    return marked;
  }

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
  EXPECT_TRUE(spine_test::InColour(screen, 21, 40, 22, 14));
  EXPECT_EQ(MarkedDevice(), 2);
  EXPECT_EQ(screen.CursorRow(), 11);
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
  const Case cases[] = {
      {"{DOWN}\n", 6, 1},          {"{UP}\n", 1, 6},         {"{PGDN}{PGDN}\n", 5, 1},
      {"{PGUP}{UP}{DOWN}\n", 2, 1}, {"7\n", 4, 4},            {"98\x35", 1, 5},
      {"X", 3, 3},                  {"{LEFT}{HOME}\n", 4, 4}, {"{UP}7{UP}\n", 1, 5},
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

TEST(DeviceTable, SelectionRowsShowEachDevicesFacts) {
  const char* const rows[] = {
      "1  PIC 16C84   1K    18     64", "2  PIC 16F84   1K    18     64",
      "3  PIC 16F873  4K    28    128", "4  PIC 16F874  4K    40    128",
      "5  PIC 16F876  8K    28    256", "6  PIC 16F877  8K    40    256",
  };
  for (int device = 1; device <= qdmain::kDeviceCount; ++device) {
    EXPECT_EQ(qdmain::SelectionRow(device), rows[device - 1]);
    EXPECT_EQ(qdmain::DeviceOfType(device).FullName.size(), 9u);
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
  EXPECT_EQ(TextAt(services->screen, 2, 14, 9), " ******* ");
  EXPECT_EQ(services->screen.CellAt(2, 15).colour, 11);
  qd::PrintCentred(*services, 5, "ODD");  // (80 - 3) / 2 = 38
  EXPECT_EQ(TextAt(services->screen, 5, 38, 3), "ODD");
}

}  // namespace
