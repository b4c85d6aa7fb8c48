// The files the commands read and write: a .hex or .obj as the image of a
// chip, and a chip read back as an Intel HEX file.
#pragma once

#include <string>

#include "common/pic/devices.h"
#include "common/programmer/core.h"

namespace qdcli {

// "-" as a file names standard input, as an output standard output.
inline constexpr char kStandardStream[] = "-";

struct FileImage {
  qd::programmer::ChipImage image;
  bool from_obj = false;
  int words = 0;         // program words the file holds
  int eeprom_bytes = 0;  // EEPROM bytes it holds
  int id_words = 0;      // ID words it holds
};

// Reads a host file (a regular file of at most 16 MB, or standard input for
// "-"; anything else fails with kBadInput without blocking): a .obj as option 2 sends it (GOTO 5 and three NOPs at 0
// to 3, the file's words from 4), anything else as Intel HEX (INHX8M or
// INHX32), each word at its own address. A file that cannot be read, a
// damaged record, one at an address where the chip has no memory, one that
// lands on words an earlier record gave, or more than the device holds fail
// with kBadInput, naming the file and the line.
FileImage ReadImageFile(const std::string& path, const qd::pic::Device& device);
// The same in two steps, for a job that learns the chip only after the file
// is read (standard input can be read once): the file's bytes, then the
// image they make for a device.
std::string ReadInputFile(const std::string& path);
FileImage ImageOfFile(const std::string& path, const std::string& bytes, const qd::pic::Device& device);

// A whole chip as INHX32, as gpasm lays it out: the extended address record
// for the first 64K, program word n at byte address 2n low byte first, the ID
// words at 4000h, the configuration word at 400Eh, EEPROM byte n at 4200h +
// 2n; 16-byte records, CR LF line ends.
std::string ReadingAsHex(const qd::programmer::ChipReading& reading);

// Fails with kBadInput when `path` cannot be written (its folder missing or
// not writable, or it names something other than a regular file), before
// the chip is touched.
void CheckOutputPath(const std::string& path);
// Writes the file whole beside itself, then renames it over `path`: an older
// file of that name stays until the new one is complete.
void WriteOutputFile(const std::string& path, const std::string& text);

}  // namespace qdcli
