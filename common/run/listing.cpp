// Listings read for the run page, and the record of the file sent to a chip.
#include "common/run/listing.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/pic/instructions.h"
#include "common/text/text.h"

namespace qd::run {

namespace {

namespace fs = std::filesystem;

// The listing QDTEMP.LST our assembler writes in the workbench's folder.
constexpr char kOurListing[] = "C:\\PIC\\QDTEMP.LST";
// "C:\PIC\QDTEST1.ASM LIST FILE 01-01-2000 12:00:00": our listing's header.
constexpr std::string_view kListFile = " LIST FILE ";
constexpr std::string_view kEquates = "EQUATES VALUES - TOTAL";
constexpr std::string_view kLabels = "LABEL VALUES - TOTAL";
constexpr std::string_view kGpasmHead = "gpasm-";
constexpr std::string_view kSymbolTable = "SYMBOL TABLE";
// Where the columns lie: ours "0021  000B 0A 85     LOOPIT: incf PORTA,F",
// gpasm's "0009   0806           00011 loop:   movf PORTB,W".
constexpr std::size_t kOurSource = 21;
// Counted from 0: in the example above the line number fills columns 22 to 26 and the source text
// starts at 28.
constexpr std::size_t kGpasmNumber = 22;
constexpr std::size_t kGpasmSource = 28;

bool IsHex(std::string_view text) {
  // Empty text is refused too, which matters to HexValue: std::stoul throws when it finds no
  // digit, so its callers ask here first.
  return !text.empty() && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

unsigned HexValue(std::string_view text) {
  return static_cast<unsigned>(std::stoul(std::string(text), nullptr, 16));
}

// Tabs and runs of blanks folded to one blank; an indented line keeps one.
std::string Folded(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A blank is written only once a further character follows, so blanks at the end of the line
    // vanish: "  movf   PORTB,W  " becomes " movf PORTB,W".
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The label a source line starts with at its first column, without its colon.
std::string LeadingName(std::string_view source) {
  if (source.empty() || source[0] == ' ' || source[0] == '\t' || source[0] == ';') return "";
  // With no delimiter the search gives npos and the whole line is the name. "loop:   movf PORTB,W"
  // gives "loop".
  std::size_t end = source.find_first_of(" \t:;");
  return std::string(source.substr(0, end));
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Reads the lines in one pass, with `part` saying whether the code or one of the two tables is
// being read. It takes the first line as the header without a check: ParseListing has already
// found " LIST FILE " in it.
std::optional<Listing> ParseOurs(const std::vector<std::string>& lines) {
  Listing listing;
  // The source's DOS path, which ProgramOfChip later resolves to tell whether this listing belongs
  // to the file sent.
  listing.Source = lines[0].substr(0, lines[0].find(kListFile));
  enum { kCode, kEquateTable, kLabelTable } part = kCode;
  std::vector<std::pair<std::string, std::uint16_t>> labels;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(kEquates, 0) == 0) {
      part = kEquateTable;
      continue;
    }
    if (line.rfind(kLabels, 0) == 0) {
      part = kLabelTable;
      continue;
    }
    if (part != kCode) {
      // "$10 COUNT1 *" and "$000D CT1".
      std::istringstream fields(line);
      std::string value, name;
      // Headings and empty lines within the tables fail this test and are passed over.
      if (!(fields >> value >> name) || value.size() < 2 || value[0] != '$' ||
          !IsHex(value.substr(1)))
        continue;
      const unsigned number = HexValue(value.substr(1));
      if (part == kEquateTable) {
        // emplace keeps the first name given for a number; later names for the same register are
        // dropped.
        listing.Registers.emplace(static_cast<int>(number), name);
      } else {
        labels.emplace_back(name, static_cast<std::uint16_t>(number));
      }
      continue;
    }
    // A listed line has hexadecimal digits in columns 0-3 and its address in columns 6-9; page
    // headings and the like have not. The length test comes first so that both substr calls stay
    // within the line.
    if (line.size() < 10 || !IsHex(line.substr(0, 4)) || !IsHex(line.substr(6, 4))) continue;
    SourceLine source;
    source.Text = Folded(line.size() > kOurSource ? line.substr(kOurSource) : "");
    // Only a line with both code bytes, in columns 11-12 and 14-15, gets an address and a word.
    // Others are kept for their text.
    if (line.size() >= 16 && IsHex(line.substr(11, 2)) && line[13] == ' ' &&
        IsHex(line.substr(14, 2))) {
      source.Address = static_cast<int>(HexValue(line.substr(6, 4)));
      // The high byte is printed first: "0A 85" gives 0x0A * 256 + 0x85 = 0x0A85.
      source.Words.push_back(
          static_cast<std::uint16_t>(HexValue(line.substr(11, 2)) * 256 + HexValue(line.substr(14, 2))));
    }
    listing.Lines.push_back(source);
  }
  for (const auto& [name, address] : labels) listing.Labels.emplace(address, name);
  return listing;
}

// Works in two stages, because the symbol table comes after the code: names at the first column
// are gathered with their addresses while the lines are read, and sorted into labels and registers
// once the symbols' values are known.
std::optional<Listing> ParseGpasm(const std::vector<std::string>& lines) {
  Listing listing;
  std::map<std::string, unsigned> symbols;
  bool in_symbols = false;
  std::vector<std::pair<std::uint16_t, std::string>> leading;  // address, name at column 0
  for (const std::string& line : lines) {
    if (line.rfind(kSymbolTable, 0) == 0) {
      in_symbols = true;
      continue;
    }
    if (in_symbols) {
      std::istringstream fields(line);
      std::string name, value;
      // A symbol's value is printed as exactly eight hexadecimal digits, which keeps headings out.
      if (fields >> name >> value && value.size() == 8 && IsHex(value)) symbols[name] = HexValue(value);
      continue;
    }
    // A source line has its line number in its column.
    if (line.size() < kGpasmSource - 1 || line.rfind(kGpasmHead, 0) == 0) continue;
    const std::string number = line.substr(kGpasmNumber, 5);
    if (number.find_first_not_of("0123456789") != std::string::npos) continue;
    SourceLine source;
    const std::string text = line.size() > kGpasmSource ? line.substr(kGpasmSource) : "";
    source.Text = Folded(text);
    // The blank after four digits matters: an eight-digit value in these columns is not an address
    // and leaves the line without one.
    if (IsHex(line.substr(0, 4)) && line[4] == ' ') {
      const unsigned address = HexValue(line.substr(0, 4));
      std::istringstream words(line.substr(5, kGpasmNumber - 5));
      for (std::string word; words >> word;) {
        // Takes each four-digit group between the address and the line number, so a line can hold
        // several words, at consecutive addresses.
        if (word.size() == 4 && IsHex(word)) source.Words.push_back(static_cast<std::uint16_t>(HexValue(word)));
      }
      if (address >= pic::kConfigArea) source.Words.clear();  // the ID and configuration words
      if (!source.Words.empty() || address < pic::kConfigArea) {
        // A line that made no words gets -1, which LineOf and ListingMatches skip. Its label is
        // still gathered below, so a label alone on its line is not lost.
        source.Address = source.Words.empty() ? -1 : static_cast<int>(address);
        if (const std::string name = LeadingName(text); !name.empty() && address < pic::kConfigArea)
          leading.emplace_back(static_cast<std::uint16_t>(address), name);
      }
    }
    listing.Lines.push_back(source);
  }
  // A name at the first column whose symbol is its line's address is a
  // label; every other symbol may name a register.
  for (const auto& [address, name] : leading) {
    const auto found = symbols.find(name);
    if (found != symbols.end() && found->second == address) {
      listing.Labels.emplace(address, name);
      // Taken out so that a label at a low address does not also name a register: a label at 0005
      // would otherwise be listed as register 05h. This happens even when another label already
      // holds the address.
      symbols.erase(found);
    }
  }
  for (const auto& [name, value] : symbols) {
    // Values beyond the file registers cannot name one. The map runs in order of name, so of
    // several symbols with one value the first in that order is kept.
    if (value < static_cast<unsigned>(kFileRegisterCount)) listing.Registers.emplace(static_cast<int>(value), name);
  }
  return listing;
}

}  // namespace

std::optional<Listing> ParseListing(std::string_view text) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return std::nullopt;
  // The first line alone decides the format; text that starts with neither header is no listing.
  if (lines[0].rfind(kGpasmHead, 0) == 0) return ParseGpasm(lines);
  if (lines[0].find(kListFile) != std::string::npos) return ParseOurs(lines);
  return std::nullopt;
}

std::optional<Listing> ReadListing(const std::string& host_path) {
  std::error_code error;
  if (host_path.empty() || !fs::is_regular_file(host_path, error)) return std::nullopt;
  // A listing is a few hundred kilobytes at most; anything far larger is none.
  if (fs::file_size(host_path, error) > 16u * 1024 * 1024 || error) return std::nullopt;
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) return std::nullopt;
  return ParseListing(text.str());
}

// One-sided on purpose of its use: each word the listing gives must be in the chip, but chip words
// that the listing does not mention are not looked at.
bool ListingMatches(const Listing& listing, const ChipImage& image) {
  int words = 0;
  for (const SourceLine& line : listing.Lines) {
    for (std::size_t i = 0; i < line.Words.size() && line.Address >= 0; ++i) {
      const std::size_t address = static_cast<std::size_t>(line.Address) + i;
      // The image's words are 14 bits, so the listing's are cut to the same width before they are
      // compared. An address beyond the program memory is a mismatch.
      if (address >= image.Program.size() || image.Program[address] != (line.Words[i] & 0x3FFF))
        return false;
      ++words;
    }
  }
  // A listing without a single word would agree with any chip, so it counts as no match.
  return words > 0;
}

std::string DecodedWord(std::uint16_t word) {
  const pic::Instruction* instruction = pic::DecodeInstruction(word & 0x3FFF);
  // A word that is no instruction is shown as data, with all its bits.
  if (instruction == nullptr) return ".DW $" + HexDigits(word, 4);
  std::string text(instruction->Mnemonic);
  const pic::Operands form = instruction->Form;
  // The first operand lies in the low bits and the second above it; the form's masks give their
  // widths. 0x0A85 has file register 05h and destination bit 1, so its operands read "$05,F".
  const unsigned first = word & pic::FirstOperandMask(form);
  const unsigned second = (word >> pic::kSecondOperandShift) & pic::SecondOperandMask(form);
  switch (form) {
    case pic::Operands::kNone:
      break;
    case pic::Operands::kFile:
    case pic::Operands::kLiteral:
      text += " $" + HexDigits(first, 2);
      break;
    case pic::Operands::kFileDestination:
      text += " $" + HexDigits(first, 2) + (second != 0 ? ",F" : ",W");
      break;
    case pic::Operands::kFileBit:
      text += " $" + HexDigits(first, 2) + "," + std::to_string(second);
      break;
    case pic::Operands::kAddress:
      text += " $" + HexDigits(first, 3);
      break;
  }
  return text;
}

Listing DecodedListing(const ChipImage& image) {
  Listing listing;
  listing.Decoded = true;
  for (std::size_t address = 0; address < image.Program.size(); ++address) {
    const std::uint16_t word = image.Program[address];
    // One line for each word, in address order, so here a line's index is also its address. Labels
    // and registers stay empty.
    listing.Lines.push_back({static_cast<int>(address), {word}, DecodedWord(word)});
  }
  return listing;
}

int LineOf(const Listing& listing, std::uint16_t address) {
  for (std::size_t i = 0; i < listing.Lines.size(); ++i) {
    const SourceLine& line = listing.Lines[i];
    if (line.Address < 0) continue;
    // A line covers as many addresses as it has words: one at 0x10 with two words answers for 0x10
    // and 0x11. A line without words covers none.
    if (address >= line.Address && address < line.Address + static_cast<int>(line.Words.size()))
      return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::uint16_t> ParseAddress(const Listing& listing, const pic::Device& device,
                                          std::string_view text) {
  // Labels come before numbers, so a label such as "ADD" is found by its name and not read as
  // 0xADD.
  for (const auto& [address, label] : listing.Labels) {
    if (EqualIgnoringCase(label, text)) return address;
  }
  std::string digits(text);
  // "0x21", "21h" and "21" all mean 0x21; numbers are hexadecimal with or without a mark. The
  // length tests leave a lone "0x" or "h" as it is, and IsHex then refuses it.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
  if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) digits.pop_back();
  if (!IsHex(digits) || digits.size() > 4) return std::nullopt;
  const unsigned address = HexValue(digits);
  if (address >= static_cast<unsigned>(device.ProgramWords)) return std::nullopt;
  return static_cast<std::uint16_t>(address);
}

namespace {

std::string SentRecordPath(const std::string& root) {
  return (fs::path(root) / "board" / "sent.txt").string();
}

// "C:\PIC\QDTEST1.ASM" and "/root/C/PIC/QDTEST1.OBJ": the same name but for
// the extension.
bool SameStem(const fs::path& a, const fs::path& b) {
  // The folder is compared as well as the name, and case is ignored in both.
  return Lower((a.parent_path() / a.stem()).string()) == Lower((b.parent_path() / b.stem()).string());
}

}  // namespace

void RecordSentFile(const std::string& root, const std::string& host_path) {
  // A record that cannot be written only costs the page its listing.
  std::error_code error;
  fs::create_directories(fs::path(root) / "board", error);
  // Stored as an absolute path, because the program that reads it later may run in another folder.
  const fs::path absolute = fs::absolute(host_path, error);
  const std::string path = SentRecordPath(root);
  // Written under another name and then renamed, so that a reader finds the old record or the new
  // one and not a half-written file. The inner block closes the file before the rename.
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << absolute.string() << "\n";
    if (!out) {
      fs::remove(temporary, error);
      return;
    }
  }
  fs::rename(temporary, path, error);
  if (error) fs::remove(temporary, error);
}

std::string SentFile(const std::string& root) {
  std::ifstream in(SentRecordPath(root), std::ios::binary);
  std::string line;
  // With no record to read, the line stays empty, which ProgramOfChip takes as no file sent.
  std::getline(in, line);
  return line;
}

// Looks for a listing in a fixed order: the one named, else the one that goes with the file last
// sent. Whatever is found must still agree with the chip's words; failing that, the chip's own
// words are decoded and the second field says why. A named listing that cannot be read does not
// fall back to the sent file.
ChipProgram ProgramOfChip(const std::string& root, const ChipImage& image,
                          const std::string& named) {
  std::optional<Listing> listing;
  std::string from = named;
  if (!named.empty()) {
    listing = ReadListing(named);
  } else if (const std::string sent = SentFile(root); !sent.empty()) {
    const fs::path file(sent);
    const std::string extension = Upper(file.extension().string());
    if (extension == ".OBJ") {
      // QDTEMP.LST is the last assembly's: it belongs to this .OBJ when its
      // header names the .OBJ's source.
      RuntimeErrors errors;
      Drive drive(root, errors);
      const auto ours = drive.TryResolve(kOurListing);
      if (ours) listing = ReadListing(ours->string());
      if (ours) from = ours->string();
      if (listing) {
        // The header holds a DOS path and the record a host path, so the first is resolved before
        // they are compared. For QDTEST1.OBJ, a listing of QDTEST1.ASM in the same folder is kept
        // and one of QDTEST2.ASM is dropped.
        const auto source = drive.TryResolve(listing->Source);
        if (!source || !SameStem(*source, file)) listing.reset();
      }
    } else {
      // Both spellings are tried, since a host file system may tell upper case from lower; the
      // first that reads as a listing is taken.
      for (const char* beside : {".lst", ".LST"}) {
        fs::path candidate = file;
        candidate.replace_extension(beside);
        if ((listing = ReadListing(candidate.string()))) {
          from = candidate.string();
          break;
        }
      }
    }
  }
  if (!listing) return {DecodedListing(image), kNoListing, ""};
  // The file may have been assembled again since the chip was programmed, or the chip changed;
  // showing its source then would put the wrong text beside the addresses.
  if (!ListingMatches(*listing, image)) return {DecodedListing(image), kListingMismatch, ""};
  return {*listing, "", Upper(fs::path(from).filename().string())};
}

}  // namespace qd::run
