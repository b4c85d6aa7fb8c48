// Intel HEX to the raw binary image and back, on text and bytes alone: the
// record reader (option 4 and the image that option 3 sends) fed one line at
// a time, and the record writer (option 5). main/hex/hexconv.h puts them on screen.
//
// The .OBJ image: each 14-bit word as two bytes, high byte first, one word
// after another by location, from location 4 (locations 0-3 are never
// stored). A HEX record holds its words low byte first at byte address twice
// the location.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qd::programmer {

// Byte addresses above this lie beyond the program area: words 0 to 8191,
// the program memory of the largest chips (16F876, 16F877). The ID words,
// the configuration word and the EEPROM data begin at 4000h.
inline constexpr int kHighestProgramByteAddress = 0x3FFF;

enum class HexMode {
  kConversion,      // option 4: an .OBJ from location 4; data at 0-3 stops it
  kTemporaryImage,  // option 3: the image from location 0
};

enum class HexOutcome {
  kFinished,       // read to the end, or to HighAddressLine
  kLowLocations,   // conversion stopped by data in locations 0-3 (reported, key taken)
  kDamagedRecord,  // a line that is no sound record, or one whose words land where an
                   // earlier line's did (DamagedLine / DamagedLineNumber / DamagedReason)
  kNoProgramWords, // conversion: the file gave no program word at all (nothing written)
};

// What a HEX file holds besides the program, in the areas today's assemblers
// put it: the ID words at 4000h-4007h (the low 4 bits of each word's low
// byte), the configuration word at 400Eh and the data EEPROM from 4200h (the
// low byte of each word).
struct HexExtras {
  static constexpr int kAbsent = -1;
  std::array<int, 4> IdWords = {kAbsent, kAbsent, kAbsent, kAbsent};
  int ConfigWord = kAbsent;     // 14 bits
  std::vector<int> Eeprom;      // from address 0; kAbsent where the file gives no byte

  bool HasIdWords() const;
  int IdWordCount() const;
  bool HasConfig() const { return ConfigWord != kAbsent; }
  int EepromByteCount() const;
  bool Any() const { return HasIdWords() || HasConfig() || !Eeprom.empty(); }
};

// Takes a data record that lies wholly in those areas into `extras`; false
// (and nothing taken) for a record that reaches anywhere else.
bool TakeHexExtras(unsigned address, const std::vector<std::uint8_t>& data, HexExtras& extras);

// "configuration word, 64 EEPROM bytes, 4 ID words": what the file holds
// besides the program, as option 4 reports it left out.
std::string ExtrasText(const HexExtras& extras);

// The first line whose record reaches past a chip's program memory.
struct HexLineBeyond {
  int Words = 0;       // the program memory's size, in words
  int LineNumber = 0;  // from 1
  std::string Line;
};

struct HexResult {
  HexOutcome Outcome = HexOutcome::kFinished;
  std::string HighAddressLine;  // the line that ended the reading, or empty
  HexExtras Extras;             // read past, not into the image
  int PositionCounter = 0;      // the byte address the next byte would have taken
  std::string DamagedLine;
  int DamagedLineNumber = 0;  // from 1
  std::string DamagedReason;  // why the line cannot be used; empty for an unsound record
  // Per image byte: whether a record gave it (the rest are gaps).
  std::vector<bool> PlacedBytes;
  // For each program memory size a chip has that the image outgrows, the
  // line that first went past it.
  std::vector<HexLineBeyond> LinesBeyond;
};

// The reason of a line whose words land where an earlier line's did.
inline constexpr char kOverlapReason[] = "holds words for places that an earlier line already filled.";
// The reason of an empty line before the end record.
inline constexpr char kEmptyLineReason[] = "is empty, where a record should stand.";

// The first record of every HEX file the writer makes: GOTO 5, NOP, NOP, NOP
// at locations 0-3.
inline constexpr char kStartRecord[] = ":080000000528000000000000CB";

// The reading of one HEX file into the image, a line at a time.
class HexImageReader {
 public:
  explicit HexImageReader(HexMode mode);

  enum class Step {
    kGoOn,               // read on
    kStartRecordDropped, // conversion: the GOTO 5, NOP, NOP, NOP record was left out
    kLowLocations,       // conversion: other data in locations 0-3; it cannot go on
    kStop,               // a damaged line or a high address ends the reading
    kEnd,                // the end record: the lines after it are not read
  };
  // Takes the next line (its end-of-file mark already cut off), from line 1
  // on, and places each of its bytes in the image at its own address, a word
  // high byte first: records may come in any order and at odd addresses, a
  // gap between them is zero bytes (the half of a word no record gives too),
  // and a record with a byte where an earlier one gave one stops the reading
  // as a damaged line does (kStop, kDamagedRecord with kOverlapReason). An
  // empty line is damaged too (kEmptyLineReason); the end record is kEnd. Locations 0-3 are judged by the words they get, however
  // the records split them: GOTO 5, NOP, NOP, NOP is dropped once all four
  // stand (kStartRecordDropped), any other word there is kLowLocations.
  Step Take(const std::string& line, int line_number);
  // At the end of the file: kLowLocations when locations 0-3 were given only
  // in part (they cannot be the start words), else kGoOn.
  Step Finish();

  HexResult& Result() { return result_; }
  // The image made so far: in conversion mode from location 4, else from 0.
  const std::string& Image() const { return image_; }
  // Whether any record gave a word to the image (from location 4 in conversion mode).
  bool AnyWord() const { return any_word_; }
  // Per image byte: whether a record gave it.
  const std::vector<bool>& Placed() const { return placed_; }

 private:
  Step LowLocations();
  Step Damaged(const std::string& line, int line_number, const char* reason);
  // Places the bytes from `address`; false, with nothing placed, when a byte
  // there was placed before.
  bool Place(int address, const std::vector<std::uint8_t>& data);

  bool conversion_;
  int first_address_;  // the byte address of the image's first byte
  HexResult result_;
  std::string image_;
  std::vector<bool> placed_;  // per image byte: a record gave it
  bool any_word_ = false;
  std::array<bool, 8> low_seen_{};  // conversion: bytes 0-7 given so far, all as the start words
  bool low_dropped_ = false;
};

// A line that is a well-formed record: ":" and pairs of hexadecimal digits, at
// least the count, address, type and checksum, the count matching the data,
// all bytes summing to 0 modulo 256.
bool IsSoundRecord(std::string_view line);

// "Unacceptably high address value $" with the line's address field (columns
// 4-7) and " found in HEX code line reading".
std::string HighAddressText(const std::string& line);

// The image an .OBJ file holds: its bytes less the CR LF that ends every .OBJ
// the workbench writes (the assembler's and option 4's), where it has one.
// Options 2 and 5 both read an .OBJ so.
std::string ObjImage(std::string file_bytes);

// The lines of the HEX file an .OBJ image becomes (CR LF already dropped): the
// start record, data records up to each multiple of 16 bytes from address 8,
// the end record. An odd last byte becomes the high byte of one more word
// whose low byte is 0, the word that programming the .OBJ sends.
std::vector<std::string> HexRecordLines(std::string_view image);

}  // namespace qd::programmer
