// The device table: rows that agree with themselves, and the lookups by name
// and by DeviceType.
#include "common/pic/devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "common/text/text.h"

namespace {

using qd::pic::Device;
using qd::pic::kDevices;

// What a new row must get right: the facts that follow from others.
TEST(DeviceTable, EveryRowAgreesWithItself) {
  std::set<std::string> names;
  for (const Device& device : kDevices) {
    SCOPED_TRACE(std::string(device.Name));
    EXPECT_TRUE(names.insert(qd::Upper(device.Name)).second) << "two rows of one name";
    EXPECT_EQ(device.FullName.size(), 9u);
    EXPECT_FALSE(device.GpsimName.empty());
    EXPECT_EQ(device.AddressMask, std::min(device.ProgramWords, 2048) - 1);
    EXPECT_GT(device.PortCount(), 0);
    EXPECT_EQ(device.HasDeviceId(), device.RevisionBits > 0);
    EXPECT_EQ(device.DeviceId & ((1 << device.RevisionBits) - 1), 0);
    EXPECT_EQ(device.Registers == qd::pic::RegisterList::kBuiltIn, !device.BuiltInRegisters.empty());
    EXPECT_NE(device.ConfigProtectBits, 0);
    EXPECT_EQ(qd::pic::FindDevice(qd::Lower(device.Name)), &device);
  }
  EXPECT_NE(qd::pic::FindDevice(qd::pic::kDefaultDeviceName), nullptr);
  EXPECT_EQ(qd::pic::FindDevice("16F8"), nullptr);
}

// DeviceType 1..6 names the selection page's rows; any other value the first
// row, or none where the caller asks.
TEST(DeviceTable, DeviceTypeNamesTheSelectionPagesRows) {
  for (int type = 1; type <= qd::pic::kDeviceTypes; ++type) {
    EXPECT_EQ(qd::pic::DeviceTypeOf(qd::pic::DeviceOfType(type)), type);
    EXPECT_EQ(qd::pic::FindDeviceOfType(type), &qd::pic::DeviceOfType(type));
  }
  for (const int type : {0, -1, qd::pic::kDeviceTypes + 1}) {
    EXPECT_EQ(qd::pic::FindDeviceOfType(type), nullptr);
    EXPECT_EQ(&qd::pic::DeviceOfType(type), &kDevices[0]);
  }
  for (std::size_t row = qd::pic::kDeviceTypes; row < kDevices.size(); ++row) {
    EXPECT_EQ(qd::pic::DeviceTypeOf(kDevices[row]), 0) << kDevices[row].Name;
  }
}

TEST(DeviceTable, ListsTheNamesAndKnowsAnIdWhateverTheRevision) {
  EXPECT_EQ(qd::pic::DeviceNameList().substr(0, 13), "16C84, 16F84,");
  EXPECT_EQ(qd::pic::DeviceNameList().find(", none"), std::string::npos);
  const std::string with_none = qd::pic::DeviceNameList("none");
  EXPECT_EQ(with_none.substr(with_none.size() - 8), " or none");

  const Device& f877 = *qd::pic::FindDevice("16F877");
  EXPECT_TRUE(f877.MatchesDeviceId(0x09A0));
  EXPECT_TRUE(f877.MatchesDeviceId(0x09A7));  // revision 7
  EXPECT_FALSE(f877.MatchesDeviceId(0x0960));
  EXPECT_FALSE(qd::pic::FindDevice("16F84")->HasDeviceId());
  EXPECT_FALSE(qd::pic::FindDevice("16F84")->MatchesDeviceId(0x3FFF));
}

}  // namespace
