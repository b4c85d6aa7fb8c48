// Intel HEX records, as text: ":" count(2) address(4) type(2) data
// checksum(2), every byte of a record summing to 0 modulo 256. Pure: text in,
// records or a complaint out; reading and writing files is the callers' part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qd::pic {

enum RecordType : int {
  kDataRecord = 0,
  kEndOfFileRecord = 1,
  kExtendedSegmentAddressRecord = 2,
  kExtendedLinearAddressRecord = 4,  // INHX32: the upper 16 bits of the address
};

struct HexRecord {
  unsigned Address = 0;
  int Type = kDataRecord;
  std::vector<std::uint8_t> Data;
};

// Why a line is not a record, in the order the checks are made.
enum class RecordFault {
  kNone,
  kNotARecord,     // no ":", too short, an odd number of digits, or a character no digit
  kCountMismatch,  // the count does not match the bytes
  kChecksum,       // the bytes do not sum to 0
  kEmptyLine,      // an empty line where a record should stand (before the end record)
};

// The fault of one line, as it stands (no line end), or kNone for a sound record.
RecordFault CheckHexRecord(std::string_view line);
// The record on a line, or nothing when it is not sound.
std::optional<HexRecord> ParseHexRecord(std::string_view line);
// "not an Intel HEX record", "the byte count does not match the record",
// "incorrect checksum", "an empty line".
std::string_view RecordFaultText(RecordFault fault);

// A record's line, upper case, with its checksum and no line end.
std::string FormatHexRecord(unsigned address, int type, const std::vector<std::uint8_t>& data);
inline constexpr char kEndOfFileLine[] = ":00000001FF";

// The records of a whole text, up to and with the end-of-file record; what
// follows that is not read. Lines end in LF or CR LF; trailing white space is
// passed over, but a line left empty before the end record is a fault.
struct HexLines {
  std::vector<HexRecord> Records;
  std::vector<int> LineNumbers;  // each record's line, from 1
  RecordFault Fault = RecordFault::kNone;
  int FaultLine = 0;  // the first line that is no record, when Fault is set
};
HexLines ReadHexText(std::string_view text);

// Bytes from `base` on, as the lines of data records of at most 16 bytes
// that never cross a 16-byte boundary (none for no bytes).
std::vector<std::string> DataRecords(unsigned base, const std::vector<std::uint8_t>& bytes);

}  // namespace qd::pic
