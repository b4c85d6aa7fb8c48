#include "main/hex/hexconv.h"

#include <cstdint>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/pic/intel_hex.h"
#include "common/platform/services.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "main/program/device.h"
#include "main/qdmain02.h"
#include "main/select.h"

namespace qdmain {

namespace {

constexpr int kHexFileNumber = 1;
constexpr int kImageFileNumber = 2;

// The start record's first 25 characters: its count, address, type and the
// eight data bytes GOTO 5, NOP, NOP, NOP.
constexpr std::string_view kStartRecordData = ":080000000528000000000000";
// The byte address of location 4, where an .OBJ begins.
constexpr int kObjFirstByteAddress = 8;

constexpr int kMessageWidth = 76;  // columns 3 to 78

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

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text.substr(0, width);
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

HexResult ConvertHexRecords(MainState&, qd::Services& services, const std::string& hex_path,
                            const std::string& output_path, HexMode mode) {
  qd::Files& files = services.files;
  const bool conversion = mode == HexMode::kConversion;
  HexResult result;
  files.Open(kHexFileNumber, hex_path, qd::FileMode::kInput);
  files.Open(kImageFileNumber, output_path, qd::FileMode::kOutput);
  int& counter = result.PositionCounter;
  counter = conversion ? kObjFirstByteAddress : 0;
  if (conversion) {
    PrintAt(services, 13, 21, services.screen.Colour(), "OUTPUT TO " + output_path);
  }

  int line_number = 0;
  std::optional<qd::pic::HexRecord> record;
  // A file that vanished after it was chosen fails to open with an error the
  // program lets pass; the end test of a file never opened is never true, so
  // such a file is read as the empty file it now is.
  bool at_end_mark = files.Length(kHexFileNumber) == 0;
  while (!at_end_mark && !files.AtEnd(kHexFileNumber)) {
    std::string line = files.ReadLine(kHexFileNumber);
    ++line_number;
    // A DOS end-of-file mark ends the file wherever it stands.
    if (const std::size_t mark = line.find('\x1A'); mark != std::string::npos) {
      line.erase(mark);
      at_end_mark = true;
      if (line.empty()) break;
    }

    // Only sound records are used, and of those only the ones that carry
    // program data: an address record for the first 64K (INHX32's first line)
    // is passed over, one for any higher area ends the reading as a high
    // address does. An empty line reads as before.
    if (!line.empty()) {
      record = qd::pic::ParseHexRecord(line);
      if (!record) {
        result.Outcome = HexOutcome::kDamagedRecord;
        result.DamagedLine = line;
        result.DamagedLineNumber = line_number;
        break;
      }
      const int type = record->Type;
      if (type == qd::pic::kExtendedLinearAddressRecord ||
          type == qd::pic::kExtendedSegmentAddressRecord) {
        if (HexField(line, 10, 4) == 0) continue;
        result.HighAddressLine = line;
        break;
      }
      if (type != qd::pic::kDataRecord && type != qd::pic::kEndOfFileRecord) continue;
    } else {
      record.reset();
    }

    const int address = record ? static_cast<int>(record->Address) : 0;
    // Locations 0-3 are byte addresses 0 to 7: a record starting at 2, 4 or 6
    // holds them as surely as one at 0, and would otherwise land at location 4.
    if (conversion && address < kObjFirstByteAddress) {
      if (line.compare(0, kStartRecordData.size(), kStartRecordData) == 0) {
        PrintAt(services, 20, 3, qd::kLightGreen,
                "Code equivalent to GOTO 5, NOP, NOP, NOP for locations 0-3 has been dropped.");
        PrintAt(services, 21, 3, qd::kLightGreen,
                "It will be re-added when the OBJ file is sent to the PIC. This action has");
        PrintAt(services, 22, 3, qd::kLightGreen,
                "been taken to suit TASM OBJ programmers as variously discussed in ZUM.");
        services.screen.Locate(1, 1);
        continue;  // the start record holds those four words and nothing else
      } else if (line.compare(0, 3, ":00") != 0) {
        files.Close(kHexFileNumber);
        files.Close(kImageFileNumber);
        PrintAt(services, 13, 21, qd::kBlue, "OUTPUT TO " + output_path);
        PrintAt(services, 20, 3, qd::kLightGreen,
                "This code contains data in locations 0-3 which is unsuitable for TASM use as");
        PrintAt(services, 21, 3, qd::kLightGreen,
                "an OBJ file, as variously discussed in ZUM. The conversion cannot continue.");
        PrintAt(services, 24, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
        services.screen.Locate(1, 1);
        ReadKey(services);
        result.Outcome = HexOutcome::kLowLocations;
        return result;
      }
    }
    if (address > kHighestProgramByteAddress) {
      // The areas today's assemblers fill beyond the program are kept aside;
      // a record anywhere else ends the reading.
      if (record && record->Type == qd::pic::kDataRecord &&
          TakeHexExtras(record->Address, record->Data, result.Extras)) {
        continue;
      }
      result.HighAddressLine = line;
      break;
    }

    std::string bytes;
    if (address > counter) {
      bytes.assign(static_cast<std::size_t>(address - counter), '\0');
      counter = address;
    }
    // A word is two bytes, low byte first; a trailing odd byte is not a word.
    if (record) {
      const std::vector<std::uint8_t>& data = record->Data;
      for (std::size_t i = 0; i + 2 <= data.size(); i += 2) {
        bytes += static_cast<char>(data[i + 1]);
        bytes += static_cast<char>(data[i]);
        counter += 2;
      }
    }
    if (!bytes.empty()) files.Write(kImageFileNumber, bytes, false);
  }
  if (result.Outcome == HexOutcome::kDamagedRecord) {
    // Nothing read from a damaged file may stand as a sound image: the output
    // is thrown away, and an earlier file of that name stays as it was.
    files.DiscardAll();
    return result;
  }
  files.Close(kHexFileNumber);
  files.Close(kImageFileNumber);
  return result;
}

void ReportDamagedRecord(qd::Services& services, const HexResult& result,
                         const std::string& consequence) {
  PrintAt(services, 20, 3, qd::kLightGreen,
          Padded("HEX code line" + qd::NumText(result.DamagedLineNumber) +
                     " is damaged: it is not a record whose checksum matches.",
                 kMessageWidth));
  PrintAt(services, 21, 3, qd::kYellow, Padded(result.DamagedLine, kMessageWidth));
  PrintAt(services, 22, 3, qd::kLightGreen, Padded(consequence, kMessageWidth));
  services.console->Beep();
  PrintAt(services, 24, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
  services.screen.Locate(1, 1);
  ReadKey(services);
}

void ConvertHexToObj(MainState& state, qd::Services& services) {
  constexpr int kOption = 4;
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const SourceRequest request =
      FileRequest(state, kOption, "    ********* CONVERT MPASM HEX CODE TO TASM BINARY FILE ********");

  const SourceChoice choice = SelectSourceFile(state, services, request);
  if (choice.ChosenFile.empty() || choice.ChosenFile == kMenuChoice) return;
  const std::string output_path =
      facts.DestDir[kOption] + choice.SourceBaseName + facts.DestExt[kOption];
  services.files.CloseAll();
  services.screen.SetColour(qd::kYellow);

  const std::string earlier_obj_default = state.DefaultFiles[2];
  const std::string earlier_hand_off_file = state.HandOffFile;
  state.DefaultFiles[4] = choice.ChosenFile;
  state.DefaultFiles[2] = output_path;
  SaveDefaults(state, services);
  state.HandOffFile = output_path;

  const HexResult result =
      ConvertHexRecords(state, services, choice.ChosenFile, output_path, HexMode::kConversion);
  if (result.Outcome == HexOutcome::kDamagedRecord) {
    // Option 2 must not be offered what a damaged file would have become: its
    // default is put back (the reader has thrown the output away).
    state.DefaultFiles[2] = earlier_obj_default;
    state.HandOffFile = earlier_hand_off_file;
    SaveDefaults(state, services);
  }
  services.files.CloseAll();
  if (result.Outcome == HexOutcome::kLowLocations) return;
  if (result.Outcome == HexOutcome::kDamagedRecord) {
    PrintAt(services, 13, 21, qd::kBlue, "OUTPUT TO " + output_path);
    ReportDamagedRecord(services, result, "The conversion cannot continue.");
    return;
  }

  ShowLoadStats(services, choice.ChosenFile, result.PositionCounter / 2, 9);
  PrintAt(services, 23, 17, services.screen.Colour(), std::string(46, ' '));
  PrintAt(services, 17, 21, qd::kYellow, "FINISHED CONVERSION");
  PrintAt(services, 19, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
  if (result.Extras.Any()) {
    PrintAt(services, 18, 7, qd::kLightGreen, "Left out of the OBJ file: " + ExtrasText(result.Extras));
  }
  if (!result.HighAddressLine.empty()) {
    PrintAt(services, 20, 7, qd::kLightGreen, HighAddressText(result.HighAddressLine));
    PrintAt(services, 21, 21, qd::kYellow, result.HighAddressLine);
    services.console->Beep();
    PrintAt(services, 22, 5, qd::kLightGreen,
            "Code still been converted. It may only be an embedded MPASM Config value.");
    services.screen.SetColour(qd::kYellow);
  }
  ReadKey(services);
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

void ConvertObjToHex(MainState& state, qd::Services& services) {
  constexpr int kOption = 5;
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const SourceRequest request =
      FileRequest(state, kOption, "    ********* CONVERT TASM BINARY FILE TO MPASM HEX CODE ********");

  const SourceChoice choice = SelectSourceFile(state, services, request);
  if (choice.ChosenFile == kMenuChoice) return;
  std::string image = choice.LoadedText;
  if (image.size() >= 2 && image.compare(image.size() - 2, 2, "\r\n") == 0)
    image.resize(image.size() - 2);
  const auto words = static_cast<int>(image.size() / 2);

  PrintAt(services, 7, 21, qd::kYellow,
          choice.ChosenFile + qd::PrintNumber(words) + "BYTES LOADED" + std::string(14, ' '));
  PrintAt(services, 8, 21, qd::kYellow, std::string(45, ' '));

  const std::string output_path =
      facts.DestDir[kOption] + choice.SourceBaseName + facts.DestExt[kOption];
  state.DefaultFiles[5] = choice.ChosenFile;
  state.DefaultFiles[4] = output_path;
  state.DefaultFiles[3] = output_path;
  SaveDefaults(state, services);

  PrintAt(services, 9, 6, qd::kLightCyan, "CONVERTING TASM " + choice.ChosenFile + " TO MPASM " + output_path);
  services.files.RewriteLines(output_path, HexRecordLines(image));
  services.files.CloseAll();
  PrintAt(services, 24, 3, qd::kLightGreen,
          "Code equiv to GOTO 5, NOP, NOP, NOP has been added to Hex file locations 0-3");
  services.screen.Locate(1, 1);

  PrintAt(services, 11, 16, qd::kYellow, "FINISHED CONVERTING TASM BINARY TO MPASM HEX");
  PrintAt(services, 23, 17, qd::kWhite, std::string(46, ' '));
  PrintAt(services, 13, 22, qd::kWhite, qd::kPressAnyKeyForMenu);
  ReadKey(services);
}

}  // namespace qdmain
