#include "common/programmer/records.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "common/pic/devices.h"
#include "common/pic/intel_hex.h"
#include "common/text/text.h"

namespace qd::programmer {

namespace {

// The start words GOTO 5 (2805h), NOP, NOP, NOP as the bytes of locations 0-3,
// low byte first.
constexpr std::array<std::uint8_t, 8> kStartWordBytes = {0x05, 0x28, 0, 0, 0, 0, 0, 0};
// The byte address of location 4, where an .OBJ begins.
constexpr int kObjFirstByteAddress = 8;

// A field read as hexadecimal from a column (from 1), stopping at the first
// character that is no hexadecimal digit; an empty field reads as 0.
int HexField(std::string_view line, std::size_t column, std::size_t width) {
  int value = 0;
  for (std::size_t i = column - 1; i < column - 1 + width && i < line.size(); ++i) {
    const int digit = qd::HexDigit(line[i]);
    if (digit < 0) break;
    value = value * 16 + digit;
  }
  return value;
}

namespace pic = qd::pic;

constexpr unsigned kIdAreaEnd = pic::kHexIdBase + 8;
constexpr unsigned kConfigAreaEnd = pic::kHexConfigWord + 2;
// Room for the largest EEPROM, 256 bytes.
constexpr unsigned kEepromAreaEnd = pic::kHexEepromBase + 2 * 256;

bool InExtrasArea(unsigned at) {
  return (at >= pic::kHexIdBase && at < kIdAreaEnd) ||
         (at >= pic::kHexConfigWord && at < kConfigAreaEnd) ||
         (at >= pic::kHexEepromBase && at < kEepromAreaEnd);
}

}  // namespace


bool HexExtras::HasIdWords() const { return IdWordCount() > 0; }

int HexExtras::IdWordCount() const {
  int count = 0;
  for (int id : IdWords) count += id != kAbsent;
  return count;
}

int HexExtras::EepromByteCount() const {
  int count = 0;
  for (int byte : Eeprom) count += byte != kAbsent;
  return count;
}

bool TakeHexExtras(unsigned address, const std::vector<std::uint8_t>& data, HexExtras& extras) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (!InExtrasArea(address + static_cast<unsigned>(i))) return false;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    const unsigned at = address + static_cast<unsigned>(i);
    const int byte = data[i];
    const bool high_byte = (at & 1) != 0;
    if (at >= pic::kHexEepromBase) {
      if (high_byte) continue;  // an EEPROM byte is its word's low byte
      const std::size_t n = (at - pic::kHexEepromBase) / 2;
      if (extras.Eeprom.size() <= n) extras.Eeprom.resize(n + 1, HexExtras::kAbsent);
      extras.Eeprom[n] = byte;
    } else if (at >= pic::kHexConfigWord) {
      int word = extras.HasConfig() ? extras.ConfigWord : pic::kErasedWord;
      word = high_byte ? (word & 0x00FF) | (byte << 8) : (word & 0xFF00) | byte;
      extras.ConfigWord = word & 0x3FFF;
    } else if (!high_byte) {
      extras.IdWords[(at - pic::kHexIdBase) / 2] = byte & 0x0F;  // only the low 4 bits count
    }
  }
  return true;
}

std::string ExtrasText(const HexExtras& extras) {
  std::string text;
  auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  if (extras.HasConfig()) add("configuration word");
  if (!extras.Eeprom.empty()) add(std::to_string(extras.EepromByteCount()) + " EEPROM bytes");
  if (extras.HasIdWords()) {
    const int ids = extras.IdWordCount();
    add(std::to_string(ids) + (ids == 1 ? " ID word" : " ID words"));
  }
  return text;
}

bool IsSoundRecord(std::string_view line) { return qd::pic::ParseHexRecord(line).has_value(); }

std::string HighAddressText(const std::string& line) {
  return "Unacceptably high address value $" +
         (line.size() > 3 ? line.substr(3, 4) : std::string()) + " found in HEX code line reading";
}

HexImageReader::HexImageReader(HexMode mode)
    : conversion_(mode == HexMode::kConversion), first_address_(conversion_ ? kObjFirstByteAddress : 0) {
  result_.PositionCounter = first_address_;
}

bool HexImageReader::Place(int address, const std::vector<std::uint8_t>& data) {
  // Each byte at its own address: an even one is its word's low byte, an odd
  // one the high byte, which the image holds first.
  const auto offset = [this](int at) {
    return static_cast<std::size_t>((at & ~1) - first_address_ + ((at & 1) != 0 ? 0 : 1));
  };
  const int size = static_cast<int>(data.size());
  for (int i = 0; i < size; ++i) {
    const std::size_t at = offset(address + i);
    if (at < placed_.size() && placed_[at]) return false;
  }
  // The image grows to the end of the record's last word: a gap before it,
  // and the half of a word that no record gives, become zero bytes.
  const int end = (address + size + 1) & ~1;
  if (end > result_.PositionCounter) {
    result_.PositionCounter = end;
    image_.resize(static_cast<std::size_t>(end - first_address_), '\0');
    placed_.resize(image_.size(), false);
  }
  for (int i = 0; i < size; ++i) {
    const std::size_t at = offset(address + i);
    image_[at] = static_cast<char>(data[static_cast<std::size_t>(i)]);
    placed_[at] = true;
  }
  any_word_ = any_word_ || size > 0;
  return true;
}

HexImageReader::Step HexImageReader::Damaged(const std::string& line, int line_number,
                                             const char* reason) {
  result_.Outcome = HexOutcome::kDamagedRecord;
  result_.DamagedLine = line;
  result_.DamagedLineNumber = line_number;
  result_.DamagedReason = reason;
  return Step::kStop;
}

HexImageReader::Step HexImageReader::Take(const std::string& line, int line_number) {
  // Only sound records are used, and of those only the ones that carry
  // program data: an address record for the first 64K (INHX32's first line)
  // is passed over, one for any higher area ends the reading as a high
  // address does. The end record ends the file: what follows it (an empty
  // line, often) is not read. An empty line before it is no record.
  if (line.empty()) return Damaged(line, line_number, kEmptyLineReason);
  std::optional<qd::pic::HexRecord> record = qd::pic::ParseHexRecord(line);
  if (!record) return Damaged(line, line_number, "");
  const int type = record->Type;
  if (type == qd::pic::kEndOfFileRecord) return Step::kEnd;
  if (type == qd::pic::kExtendedLinearAddressRecord ||
      type == qd::pic::kExtendedSegmentAddressRecord) {
    if (HexField(line, 10, 4) == 0) return Step::kGoOn;
    result_.HighAddressLine = line;
    return Step::kStop;
  }
  if (type != qd::pic::kDataRecord) return Step::kGoOn;

  int address = static_cast<int>(record->Address);
  std::vector<std::uint8_t>& data = record->Data;
  Step step = Step::kGoOn;
  // Locations 0-3 are byte addresses 0 to 7, whatever record carries them:
  // gpasm, for one, puts the start words in one record with the code after
  // them. Every byte there must be the start words' own; the rest of the
  // record, from location 4 on, is kept.
  if (conversion_ && address < kObjFirstByteAddress) {
    std::size_t taken = 0;
    for (; taken < data.size() && address + static_cast<int>(taken) < kObjFirstByteAddress; ++taken) {
      const std::size_t at = static_cast<std::size_t>(address) + taken;
      if (data[taken] != kStartWordBytes[at]) return LowLocations();
      low_seen_[at] = true;
    }
    if (!low_dropped_ && std::all_of(low_seen_.begin(), low_seen_.end(), [](bool b) { return b; })) {
      low_dropped_ = true;
      step = Step::kStartRecordDropped;
    }
    if (taken == data.size()) return step;
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
    address = kObjFirstByteAddress;
  }
  // Words from location 4 on while locations 0-3 stand only in part.
  if (conversion_ && !data.empty() && !low_dropped_ &&
      std::any_of(low_seen_.begin(), low_seen_.end(), [](bool b) { return b; })) {
    return LowLocations();
  }
  if (address > kHighestProgramByteAddress) {
    // The areas today's assemblers fill beyond the program are kept aside;
    // a record anywhere else ends the reading.
    if (TakeHexExtras(record->Address, data, result_.Extras)) return Step::kGoOn;
    result_.HighAddressLine = line;
    return Step::kStop;
  }

  if (!Place(address, data)) return Damaged(line, line_number, kOverlapReason);
  return step;
}

HexImageReader::Step HexImageReader::LowLocations() {
  result_.Outcome = HexOutcome::kLowLocations;
  return Step::kLowLocations;
}

HexImageReader::Step HexImageReader::Finish() {
  if (conversion_ && !low_dropped_ &&
      std::any_of(low_seen_.begin(), low_seen_.end(), [](bool b) { return b; })) {
    return LowLocations();
  }
  return Step::kGoOn;
}

std::string ObjImage(std::string file_bytes) {
  if (file_bytes.size() >= 2 && file_bytes.compare(file_bytes.size() - 2, 2, "\r\n") == 0) {
    file_bytes.resize(file_bytes.size() - 2);
  }
  return file_bytes;
}

std::vector<std::string> HexRecordLines(std::string_view image) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(image.size() + 1);
  for (std::size_t i = 0; i < image.size(); i += 2) {
    const auto high = static_cast<std::uint8_t>(image[i]);
    const auto low = i + 1 < image.size() ? static_cast<std::uint8_t>(image[i + 1]) : std::uint8_t{0};
    bytes.push_back(low);
    bytes.push_back(high);
  }
  std::vector<std::string> lines{kStartRecord};
  if (bytes.empty()) {
    // An empty image still gets its (empty) record at location 4.
    lines.push_back(qd::pic::FormatHexRecord(kObjFirstByteAddress, qd::pic::kDataRecord, {}));
  }
  for (std::string& line : qd::pic::DataRecords(kObjFirstByteAddress, bytes)) lines.push_back(std::move(line));
  lines.push_back(qd::pic::kEndOfFileLine);
  return lines;
}

}  // namespace qd::programmer
