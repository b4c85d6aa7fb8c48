/*
 * Checks that Intel HEX text is read, judged and written correctly. Single lines go through
 * CheckHexRecord, which names the fault, and ParseHexRecord, which yields a record only when there
 * is none. ReadHexText takes a whole text and collects records with their line numbers until the
 * end record or the first fault. In the other direction FormatHexRecord and DataRecords make
 * lines, which are compared with the source lines or parsed back.
 */
#include "common/pic/intel_hex.h"

#include <gtest/gtest.h>

namespace {

using qd::pic::RecordFault;

TEST(IntelHex, ReadsAndWritesTheRecordsOfAPicImage) {
  // A 16F84A program with configuration 3FF1h, IDs and three EEPROM bytes, as
  // today's PIC tools write it.
  const char* const lines[] = {":020000000428D2", ":084000000100020003000400AE", ":02400E00F13F80",
                               ":0642000011002200330052", ":00000001FF"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  const qd::pic::HexLines read = qd::pic::ReadHexText(text);
  ASSERT_EQ(read.Fault, RecordFault::kNone);
  ASSERT_EQ(read.Records.size(), 5u);
  // Addresses count bytes, two to a program word, so word 0x2007 stands at byte 0x400E. The low
  // byte comes first: F1 3F is 3FF1h.
  EXPECT_EQ(read.Records[2].Address, 0x400Eu);
  EXPECT_EQ(read.Records[2].Data, (std::vector<std::uint8_t>{0xF1, 0x3F}));
  EXPECT_EQ(read.Records[4].Type, qd::pic::kEndOfFileRecord);
  for (std::size_t i = 0; i < read.Records.size(); ++i) {
    const qd::pic::HexRecord& record = read.Records[i];
    EXPECT_EQ(qd::pic::FormatHexRecord(record.Address, record.Type, record.Data), lines[i]);
    EXPECT_EQ(read.LineNumbers[i], static_cast<int>(i) + 1);
  }
}

TEST(IntelHex, NamesWhatIsWrongWithALine) {
  const struct {
    const char* line;
    RecordFault fault;
  } cases[] = {
      {":020000000428D2", RecordFault::kNone},
      {":020000000428d2", RecordFault::kNone},  // lower-case digits are digits
      {"020000000428D2", RecordFault::kNotARecord},
      {":0000001FF", RecordFault::kNotARecord},      // shorter than count, address, type, checksum
      {":020000000428D", RecordFault::kNotARecord},  // half a byte
      {":02000000042GD2", RecordFault::kNotARecord},
      {":02000000 428D2", RecordFault::kNotARecord},
      {":030000000428D2", RecordFault::kCountMismatch},
      {":020000000428D3", RecordFault::kChecksum},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qd::pic::CheckHexRecord(c.line), c.fault) << c.line;
    EXPECT_EQ(qd::pic::ParseHexRecord(c.line).has_value(), c.fault == RecordFault::kNone) << c.line;
  }
}

TEST(IntelHex, TextStopsAtTheEndRecordOrTheFirstDamagedLine) {
  const qd::pic::HexLines damaged =
      qd::pic::ReadHexText(":020000000428D2\r\n:020000000428D3\r\n:00000001FF\r\n");
  // The good record before the fault is kept; the end record after it is not read.
  EXPECT_EQ(damaged.Records.size(), 1u);
  EXPECT_EQ(damaged.Fault, RecordFault::kChecksum);
  EXPECT_EQ(damaged.FaultLine, 2);
  EXPECT_EQ(qd::pic::RecordFaultText(damaged.Fault), "incorrect checksum");

  // An empty line, or one of blanks, before the end record is damaged; after
  // it nothing is read, an empty line as little as any other.
  for (const char* text : {":020000000428D2\n\n:00000001FF\n", ":020000000428D2\r\n  \r\n:00000001FF\r\n"}) {
    const qd::pic::HexLines empty = qd::pic::ReadHexText(text);
    EXPECT_EQ(empty.Fault, RecordFault::kEmptyLine) << text;
    EXPECT_EQ(empty.FaultLine, 2) << text;
  }
  const qd::pic::HexLines ended = qd::pic::ReadHexText(":00000001FF\r\n\r\nnot a record\n");
  EXPECT_EQ(ended.Fault, RecordFault::kNone);
  // The end record itself counts as a record.
  EXPECT_EQ(ended.Records.size(), 1u);
}

TEST(IntelHex, DataRecordsKeepToSixteenByteRows) {
  std::vector<std::uint8_t> bytes(40);
  // Each byte's value is its index, so the first byte of a record tells where in the input it
  // starts: 0, 8 and 24.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const std::vector<std::string> lines = qd::pic::DataRecords(8, bytes);
  ASSERT_EQ(lines.size(), 3u);  // 8 bytes to address 16, then 16, then the last 16
  const unsigned addresses[] = {8, 16, 32};
  const std::size_t counts[] = {8, 16, 16};
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto record = qd::pic::ParseHexRecord(lines[i]);
    ASSERT_TRUE(record) << lines[i];
    EXPECT_EQ(record->Address, addresses[i]);
    EXPECT_EQ(record->Data.size(), counts[i]);
    EXPECT_EQ(record->Data.front(), bytes[at]);
    at += counts[i];
  }
  EXPECT_TRUE(qd::pic::DataRecords(0, {}).empty());
}

}  // namespace
