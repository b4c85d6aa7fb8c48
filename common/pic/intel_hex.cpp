/*
 * Turns Intel HEX text into records and back. Reading goes through one checker, which decodes a
 * line to bytes and names the first fault; a record is built only from bytes the checker has
 * passed. Writing goes through one formatter, which works out the checksum, and longer data is
 * first cut into aligned pieces for it.
 */
#include "common/pic/intel_hex.h"

#include <algorithm>

#include "common/text/text.h"

namespace qd::pic {

namespace {

constexpr std::size_t kShortestRecord = 11;  // ":" and count, address, type, checksum
constexpr std::size_t kHeaderBytes = 4;     // count, address (2), type
constexpr std::size_t kRecordBytesBesideData = kHeaderBytes + 1;
constexpr std::size_t kLongestDataRecord = 16;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The line's bytes, or a fault.
RecordFault Bytes(std::string_view line, std::vector<std::uint8_t>& bytes) {
  // An even number of digits lets the loop below read pairs without running past the end, and the
  // minimum length guarantees the five bytes that the count check and FromBytes index.
  if (line.size() < kShortestRecord || line[0] != ':' || (line.size() - 1) % 2 != 0) {
    return RecordFault::kNotARecord;
  }
  bytes.clear();
  unsigned sum = 0;
  for (std::size_t i = 1; i < line.size(); i += 2) {
    const int high = HexDigit(line[i]);
    const int low = HexDigit(line[i + 1]);
    if (high < 0 || low < 0) return RecordFault::kNotARecord;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    sum += bytes.back();
  }
  // The count covers the data alone, so ":00000001FF" with count 0 must have 0 + 5 bytes. A line
  // that also sums wrongly is reported as a count mismatch.
  if (bytes.size() != bytes[0] + kRecordBytesBesideData) return RecordFault::kCountMismatch;
  if ((sum & 0xFF) != 0) return RecordFault::kChecksum;
  return RecordFault::kNone;
}

// Needs bytes that Bytes has passed: with fewer than five the data range would be invalid.
HexRecord FromBytes(const std::vector<std::uint8_t>& bytes) {
  HexRecord record;
  record.Address = (static_cast<unsigned>(bytes[1]) << 8) | bytes[2];
  record.Type = bytes[3];
  record.Data.assign(bytes.begin() + kHeaderBytes, bytes.end() - 1);
  return record;
}

}  // namespace

RecordFault CheckHexRecord(std::string_view line) {
  std::vector<std::uint8_t> bytes;
  return Bytes(line, bytes);
}

std::optional<HexRecord> ParseHexRecord(std::string_view line) {
  std::vector<std::uint8_t> bytes;
  if (Bytes(line, bytes) != RecordFault::kNone) return std::nullopt;
  return FromBytes(bytes);
}

std::string_view RecordFaultText(RecordFault fault) {
  switch (fault) {
    case RecordFault::kNone:
      break;
    case RecordFault::kNotARecord:
      return "not an Intel HEX record";
    case RecordFault::kCountMismatch:
      return "the byte count does not match the record";
    case RecordFault::kChecksum:
      return "incorrect checksum";
    case RecordFault::kEmptyLine:
      return "an empty line";
  }
  return "";
}

std::string FormatHexRecord(unsigned address, int type, const std::vector<std::uint8_t>& data) {
  const auto count = static_cast<unsigned>(data.size());
  unsigned sum = count + ((address >> 8) & 0xFF) + (address & 0xFF) + static_cast<unsigned>(type);
  std::string line;
  line.reserve(kShortestRecord + 2 * data.size());
  line += ':';
  line += HexDigits(count, 2);
  line += HexDigits(address, 4);
  line += HexDigits(static_cast<unsigned>(type), 2);
  for (const std::uint8_t byte : data) {
    line += HexDigits(byte, 2);
    sum += byte;
  }
  // Two's complement of the sum's low byte: the end record sums to 1, and 100h - 1 gives FFh.
  line += HexDigits(0x100 - (sum & 0xFF), 2);
  return line;
}

HexLines ReadHexText(std::string_view text) {
  HexLines result;
  std::vector<std::uint8_t> bytes;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // After a last line without LF this lies past the end and stops the loop; a final LF adds no
    // empty line.
    start = end + 1;
    ++line_number;
    while (!line.empty() && IsSpace(line.back())) line.remove_suffix(1);
    result.Fault = line.empty() ? RecordFault::kEmptyLine : Bytes(line, bytes);
    if (result.Fault != RecordFault::kNone) {
      result.FaultLine = line_number;
      return result;
    }
    result.Records.push_back(FromBytes(bytes));
    result.LineNumbers.push_back(line_number);
    // The end record is kept before stopping. A text that runs out without one still returns
    // kNone.
    if (result.Records.back().Type == kEndOfFileRecord) break;
  }
  return result;
}

std::vector<std::string> DataRecords(unsigned base, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned address = base + static_cast<unsigned>(i);
    // With 20 bytes from 4208h, room is 16 - 8 = 8; the next record starts at 4210h and takes the
    // remaining 12.
    const std::size_t room = kLongestDataRecord - (address % kLongestDataRecord);
    const std::size_t n = std::min(room, bytes.size() - i);
    lines.push_back(FormatHexRecord(address, kDataRecord,
                                    std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(i),
                                                              bytes.begin() + static_cast<long>(i + n))));
    i += n;
  }
  return lines;
}

}  // namespace qd::pic
