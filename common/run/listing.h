// The program the run page shows: the listing of what is in the chip (our
// assembler's QDTEMP.LST or gpasm's .lst), checked against the chip's words,
// or the chip's own words decoded when there is none.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/pic/devices.h"
#include "common/run/run.h"

namespace qd::run {

struct SourceLine {
  int Address = -1;  // the program address of its first word; -1 for a line without one
  std::vector<std::uint16_t> Words;
  std::string Text;  // the source text, blanks folded
};

struct Listing {
  std::string Source;  // the source file the header names ("" when it names none)
  std::vector<SourceLine> Lines;
  std::map<std::uint16_t, std::string> Labels;  // program address -> label
  std::map<int, std::string> Registers;         // register address -> equate's name
  bool Decoded = false;                         // the chip's words, not a listing
};

// Our assembler's listing or gpasm's; nullopt for text that is neither.
std::optional<Listing> ParseListing(std::string_view text);
// The listing in a file on this machine; nullopt when it cannot be read or is none.
std::optional<Listing> ReadListing(const std::string& host_path);
// Whether the listing holds at least one program word and every one it holds
// is the chip's at its address.
bool ListingMatches(const Listing& listing, const ChipImage& image);
// One line per program word, each decoded as an instruction: "GOTO $005".
Listing DecodedListing(const ChipImage& image);
std::string DecodedWord(std::uint16_t word);

// The index of the line whose first word is at `address`; -1 when none is.
int LineOf(const Listing& listing, std::uint16_t address);
// A program address as typed: a label of the listing (any case), or
// hexadecimal digits ("12", "0x12", "12h"). nullopt for neither, or past the chip.
std::optional<std::uint16_t> ParseAddress(const Listing& listing, const pic::Device& device,
                                          std::string_view text);

// The record of the file the programming jobs last sent to the chip:
// board/sent.txt in the drive root, the file's path on this machine. (It is
// checked against the chip's words before use, so a record of another chip
// or board costs nothing but the listing.)
void RecordSentFile(const std::string& root, const std::string& host_path);
std::string SentFile(const std::string& root);

// What the page and `qd run --break` show of the program in the chip.
struct ChipProgram {
  Listing Program;
  std::string Note;  // why the chip's own words are shown; "" for a listing that matches
  std::string From;  // the listing's file name when it is shown
};
inline constexpr char kListingMismatch[] = "THE LISTING DOES NOT MATCH THE PIC";
inline constexpr char kNoListing[] = "NO LISTING: THE PIC'S OWN WORDS";
// The listing `named` (a path on this machine, "" for none), else the one
// beside the file last sent to the chip: QDTEMP.LST for an .OBJ of our
// assembler when its header names that .OBJ's source, gpasm's .lst of the
// same name for a HEX.
ChipProgram ProgramOfChip(const std::string& root, const ChipImage& image,
                          const std::string& named);
// QD_RUN_LISTING: the listing `qd run --listing` names for the page.
inline constexpr char kListingVariable[] = "QD_RUN_LISTING";

}  // namespace qd::run
