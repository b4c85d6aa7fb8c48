/*
 * Turns a .hex or .obj file into the chip image a job sends, and a chip reading into Intel HEX
 * text. Input goes from path to bytes, then through the parser the name selects, then past a check
 * against the device's sizes. Output goes through a path check, a temporary file and a rename. The
 * functions share no state, and what they refuse leaves as a CommandFailure with kBadInput. Bytes
 * and image are separate steps, so the bytes can be read before the device is known.
 */
#include "cli/images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/job.h"
#include "common/dos/files.h"
#include "common/pic/intel_hex.h"
#include "common/programmer/obj.h"
#include "common/programmer/records.h"
#include "common/programmer/whole_hex.h"

namespace qdcli {

namespace {

namespace fs = std::filesystem;
namespace pic = qd::pic;

constexpr char kLineEnd[] = "\r\n";
// 16 * 1048576 = 16777216 bytes. Exactly that many are accepted, one more is refused.
constexpr std::size_t kMaxInputBytes = 16u << 20;

// What a path that is no regular file is, for the message.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

// Reads at most kMaxInputBytes + 1 bytes of an open descriptor.
std::string ReadAll(int fd, const std::string& name) {
  std::string text;
  char buffer[65536];
  // The loop goes on at exactly the limit, since only one more read tells a full-size input from a
  // longer one. It can overshoot by up to one buffer, and an endless stream still ends here.
  while (text.size() <= kMaxInputBytes) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal that arrives before any data is no read error, so the read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw CommandFailure{kBadInput, "cannot read " + name + ": " + std::strerror(errno)};
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() > kMaxInputBytes) {
    throw CommandFailure{kBadInput, "cannot read " + name + ": it holds more than 16 MB, far more than any chip"};
  }
  return text;
}

std::string ReadWhole(const std::string& path) {
  // Standard input skips the test for a regular file, so a pipe works; its size is unknown until
  // ReadAll has counted it.
  if (path == kStandardStream) return ReadAll(STDIN_FILENO, "standard input");
  // Opened without blocking, so that a FIFO with no writer is refused at once
  // rather than waited for; only a regular file is then read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw CommandFailure{kBadInput, "cannot read " + path + ": " + std::strerror(errno)};
  struct stat info {};
  // The open descriptor is examined, not the path, so the file tested is the file read even if the
  // name is replaced in between.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const std::string kind = KindOf(info.st_mode);
    ::close(fd);
    std::error_code error;
    // fstat saw what the link leads to; the path is asked again only so that the message can say a
    // link was followed.
    const bool link = fs::is_symlink(path, error);
    throw CommandFailure{kBadInput, "cannot read " + path + ": it is " + (link ? "a link to " : "") + kind +
                                        ", not a regular file"};
  }
  // Refuses an oversized file before any of it is read. ReadAll counts again, which catches a file
  // that grows after this point.
  if (static_cast<std::uintmax_t>(info.st_size) > kMaxInputBytes) {
    ::close(fd);
    throw CommandFailure{kBadInput, "cannot read " + path + ": it holds more than 16 MB, far more than any chip"};
  }
  const std::string text = ReadAll(fd, path);
  ::close(fd);
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i) {
    // Only the text is lowered, so `end` must be given in lower case: "PROG.OBJ" ends with ".obj",
    // but nothing ends with ".OBJ".
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
  }
  return true;
}

// The reason is followed by ": " and the quoted line in the message, where a full stop would read
// badly.
std::string WithoutFullStop(std::string text) {
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// A record outside every memory of the chip.
std::string MisplacedReason(const std::string& line) {
  // Meant for a line on which the reader stopped for a cause other than damage. An address record
  // is told apart because it carries no data of its own to place.
  const auto record = pic::ParseHexRecord(line);
  if (record && (record->Type == pic::kExtendedLinearAddressRecord ||
                 record->Type == pic::kExtendedSegmentAddressRecord)) {
    return "an address record beyond the first 64K, where the chip has no memory";
  }
  return "data at byte address " + Hex4h(record ? static_cast<int>(record->Address) : 0) +
         ", where the chip has no memory";
}

// The first lines that took the image past the chip's memories (0: none).
struct LinesBeyond {
  int words = 0;
  int eeprom = 0;
};

std::string AtLine(int line) { return line > 0 ? " line " + std::to_string(line) : ""; }

// Tests the finished image, so it serves both file kinds. `lines` only adds a line number to the
// message; without it the message names the file alone.
void CheckFits(const std::string& path, const FileImage& file, const pic::Device& device,
               const LinesBeyond& lines = {}) {
  const std::string chip = "the PIC" + std::string(device.Name) + "'s ";
  const int last = qd::programmer::LastHeldWord(file.image.Words);
  // Words count from 0: with 1024 program words, last word 1023 (03FFh) fits and 1024 (0400h) is
  // refused.
  if (last >= device.ProgramWords) {
    throw CommandFailure{kBadInput, path + AtLine(lines.words) + ": holds program words up to " + Hex4h(last) +
                                        ", more than " + chip + std::to_string(device.ProgramWords) +
                                        " words (0000h to " + Hex4h(device.ProgramWords - 1) + ")"};
  }
  // Compares the extent of the EEPROM image, not eeprom_bytes, the count of bytes given. For a
  // device with 64 bytes a size of 64 passes and 65 fails.
  if (static_cast<int>(file.image.Eeprom.size()) > device.EepromBytes) {
    throw CommandFailure{kBadInput, path + AtLine(lines.eeprom) + ": holds EEPROM bytes up to byte " +
                                        std::to_string(file.image.Eeprom.size()) + ", more than " + chip +
                                        std::to_string(device.EepromBytes)};
  }
}

// Fills the program words only; EEPROM, ID words and configuration word keep the defaults of a new
// image, and their counts stay 0.
FileImage ReadObj(const std::string& path, const std::string& bytes) {
  // An .OBJ with no word in it is no program: the menu calls it not found too.
  if (bytes.empty() || bytes == "\r\n") throw CommandFailure{kBadInput, path + ": file not found: it is empty"};
  FileImage file;
  file.from_obj = true;
  file.image.Words = qd::programmer::ObjImageWords(bytes);
  file.words = qd::programmer::HeldWordCount(file.image.Words);
  return file;
}

// Feeds the text to the reader line by line and builds the image once all lines are taken. A
// record the reader stops on fails at once, while data past the device's size is only noted, so a
// damaged record further down is reported first.
FileImage ReadHex(const std::string& path, const std::string& text, const pic::Device& device) {
  qd::programmer::HexImageReader reader(qd::programmer::HexMode::kTemporaryImage);
  LinesBeyond beyond;
  int line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // A line ends in LF, CR LF or CR alone, as option 3 takes them.
    std::size_t end = text.find_first_of("\r\n", start);
    // A last line without a line end still counts; `start` then lands past the size and ends the
    // loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Takes CR LF as one end, or the line numbers in messages would double. In "AB\r\nCD" the CR
    // is at 2, `start` becomes 3, finds the LF and moves to 4.
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    ++line_number;
    // Any step but kStop goes on to the next line, blank lines included, so line_number agrees
    // with what an editor shows.
    if (reader.Take(line, line_number) != qd::programmer::HexImageReader::Step::kStop) {
      // Records come in any order: the first that reaches past a memory is the one to name.
      if (beyond.words == 0 && reader.Image().size() > 2 * static_cast<std::size_t>(device.ProgramWords)) {
        beyond.words = line_number;
      }
      if (beyond.eeprom == 0 && reader.Result().Extras.Eeprom.size() > static_cast<std::size_t>(device.EepromBytes)) {
        beyond.eeprom = line_number;
      }
      continue;
    }
    const qd::programmer::HexResult& result = reader.Result();
    const std::string where = path + " line " + std::to_string(line_number) + ": ";
    if (result.Outcome == qd::programmer::HexOutcome::kDamagedRecord) {
      // The reader's own reason comes first; when it gives none, the line is checked again by
      // itself to name the fault.
      const std::string reason = !result.DamagedReason.empty()
                                     ? WithoutFullStop(result.DamagedReason)
                                     : std::string(pic::RecordFaultText(pic::CheckHexRecord(line)));
      throw CommandFailure{kBadInput, where + reason + ": " + Quoted(line)};
    }
    throw CommandFailure{kBadInput, where + MisplacedReason(line) + ": " + Quoted(line)};
  }
  FileImage file;
  file.image.Words = qd::programmer::HeldWords(reader.Image(), reader.Placed());
  const qd::programmer::HexExtras& extras = reader.Result().Extras;
  file.image.Eeprom = extras.Eeprom;
  file.image.IdWords = extras.IdWords;
  file.image.ConfigWord = extras.ConfigWord;
  file.words = qd::programmer::HeldWordCount(file.image.Words);
  file.eeprom_bytes = extras.EepromByteCount();
  file.id_words = extras.IdWordCount();
  // Checked here, while the line numbers are at hand; ImageOfFile's later check has none to give.
  CheckFits(path, file, device, beyond);
  // A file with only EEPROM bytes, ID words or a configuration word is accepted; it fails only
  // when all of these and the program words are missing.
  if (file.words == 0 && !extras.Any()) {
    throw CommandFailure{kBadInput, path + ": holds no program words, no EEPROM bytes, no ID words and "
                                           "no configuration word"};
  }
  return file;
}

// `base` is a byte address, not a word number.
void AddRecords(std::string& out, unsigned base, const std::vector<std::uint8_t>& bytes) {
  for (const std::string& line : pic::DataRecords(base, bytes)) out += line + kLineEnd;
}

}  // namespace

std::string ReadInputFile(const std::string& path) { return ReadWhole(path); }

FileImage ReadImageFile(const std::string& path, const pic::Device& device) {
  return ImageOfFile(path, ReadWhole(path), device);
}

FileImage ImageOfFile(const std::string& path, const std::string& bytes, const pic::Device& device) {
  // The name alone decides the format. Standard input, "-", has no ending and is therefore read as
  // Intel HEX.
  FileImage file = EndsWith(path, ".obj") ? ReadObj(path, bytes) : ReadHex(path, bytes, device);
  // This is the size check an .obj gets; a HEX image has already passed it in ReadHex.
  CheckFits(path, file, device);
  return file;
}

std::string ReadingAsHex(const qd::programmer::ChipReading& reading) {
  // Sets the upper address half to zero, so it must come before the data records, whose own
  // addresses have 16 bits.
  std::string out = pic::FormatHexRecord(0, pic::kExtendedLinearAddressRecord, {0, 0}) + kLineEnd;
  std::vector<std::uint8_t> bytes;
  // Appends to the shared `bytes`, which is why it is cleared between memories. A word keeps its
  // 14 low bits: 2805h becomes 05 28, and 3FFFh becomes FF 3F.
  const auto word_bytes = [&bytes](int word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((word >> 8) & 0x3F));
  };
  for (int word : reading.Words) word_bytes(word);
  AddRecords(out, 0, bytes);
  bytes.clear();
  for (int id : reading.IdWords) word_bytes(id);
  AddRecords(out, pic::kHexIdBase, bytes);
  bytes.clear();
  word_bytes(reading.ConfigWord);
  AddRecords(out, pic::kHexConfigWord, bytes);
  bytes.clear();
  for (int byte : reading.Eeprom) {
    bytes.push_back(static_cast<std::uint8_t>(byte & 0xFF));
    // Each EEPROM byte fills a two-byte place like a word, with the high byte zero, so byte 3
    // lands 6 bytes past the base.
    bytes.push_back(0);
  }
  AddRecords(out, pic::kHexEepromBase, bytes);
  return out + pic::kEndOfFileLine + kLineEnd;
}

void CheckOutputPath(const std::string& path) {
  if (path == kStandardStream) return;
  const fs::path target(path);
  std::error_code error;
  if (path.empty()) throw CommandFailure{kBadInput, "cannot write an empty name"};
  // Only a regular file is replaced: a FIFO, a device or a folder is left as it is.
  struct stat info {};
  // A path that does not exist passes, as the file is then created. stat follows links, so a link
  // to a regular file passes too.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    throw CommandFailure{kBadInput, "cannot write " + path + ": it is " + KindOf(info.st_mode) +
                                        ", and only a regular file is replaced"};
  }
  // A bare name such as "out.hex" has an empty parent path, which stands for the current folder.
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  if (!fs::is_directory(folder, error)) {
    throw CommandFailure{kBadInput, "cannot write " + path + ": no folder " + folder.string()};
  }
  // The folder must be writable, not the old file, because the new file is created in it and
  // renamed.
  if (::access(folder.c_str(), W_OK) != 0) {
    throw CommandFailure{kBadInput, "cannot write " + path + ": " + std::strerror(errno)};
  }
}

void WriteOutputFile(const std::string& path, const std::string& text) {
  if (path == kStandardStream) {
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed here so that a full disk or closed pipe shows as a failure of this job and not after
    // it has reported success.
    std::cout.flush();
    if (!std::cout) throw CommandFailure{kBadInput, "cannot write standard output"};
    return;
  }
  CheckOutputPath(path);  // again: it may have changed while the chip was read
  // Made absolute so that parent_path() names a folder even for a bare file name.
  const fs::path target = fs::absolute(path);
  // A temporary that a killed job left here is swept first; one of this job
  // lives only while it is written.
  qd::RemoveStrayTemporaries(target.parent_path());
  fs::path temporary;
  std::FILE* file = qd::CreateTemporaryBeside(target, temporary);
  if (file == nullptr) throw CommandFailure{kBadInput, "cannot write " + path + ": " + std::strerror(errno)};
  // fwrite may only fill the buffer; the flush brings a write error out while the old file is
  // still in place.
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  // Saved at once, since fclose can overwrite errno.
  const int error = errno;
  const bool closed = std::fclose(file) == 0;
  // The order matters: rename runs only when the data was written and the file closed without
  // error, so a failure leaves the older file untouched and removes the temporary.
  if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
    const int why = !written ? error : errno;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw CommandFailure{kBadInput, "cannot write " + path + ": " + std::strerror(why)};
  }
}

}  // namespace qdcli
