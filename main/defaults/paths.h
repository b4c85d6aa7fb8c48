// The answers of the directory paths and defaults editor: what a drive or
// directory answer makes of a function's directory field, the next default
// chip, and the texts the editor shows. Pure: no screen, no files.
#pragma once

#include <string>
#include <string_view>

namespace qdmain::defaults {

// What the editor shows and asks for one function (2..11).
struct FunctionSides {
  bool source;
  bool destination;
};
// 2, 3 and S (10) read a file into the chip: their source only; 6, 7 and R
// (11) read the chip into a file: their destination only; the converters
// (4, 5, 8, 9) both.
FunctionSides SidesOf(int function);

// The function a key edits: "2".."9" their number, "S" 10, "R" 11; 0 for any
// other key.
int FunctionOfKey(const std::string& key);

// A directory field is a drive part of three characters ("C:\") and a
// directory part; "PIC" (the chip) has no directory part.
std::string DrivePart(const std::string& dir_field);
std::string DirectoryPart(const std::string& dir_field);

// The drive after an answer: an empty answer, or one that does not compare
// between "A" and "Z" once upper-cased, keeps `drive`; otherwise its first
// letter and ":\".
std::string DriveAnswer(const std::string& drive, std::string_view answer);

// The directory after an answer: an empty answer keeps `directory`; otherwise
// the upper-cased answer cut to 8 characters, with a backslash appended unless
// it ends with one. An answer that would lead out of the drive or could not be
// stored in the facts file (a "..", a slash, a drive colon, a character DOS
// forbids in names, a leading backslash) keeps `directory` too.
std::string DirectoryAnswer(const std::string& directory, std::string_view answer);

// The next default chip: 1..6, back to 1 after 6.
int NextDeviceType(int device_type);

// Directory, name and extension joined, blank-filled or cut to 20 characters.
std::string SideText(const std::string& dir, const std::string& name, const std::string& ext);

// Blank-filled or cut to `width` characters.
std::string Fitted(std::string text, std::size_t width);

// The read-back status as the editor names it.
std::string_view ReadbackStatusText(int readback_flag);

}  // namespace qdmain::defaults
