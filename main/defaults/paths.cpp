/*
 * Turns typed keys and answers into function numbers and directory fields, and formats those
 * fields for display. Nothing is kept between calls. The caller splits a field into drive and
 * directory, passes each part with its answer to the matching function and joins the results, so a
 * rejected answer simply gives the old part back.
 */
#include "main/defaults/paths.h"
#include "common/pic/devices.h"
#include "common/text/text.h"

#include <cctype>

namespace qdmain::defaults {

namespace {

using qd::Upper;

// What cannot stand in a directory the editor stores: the facts file
// separates its fields with "/", and ".." or a drive would lead elsewhere.
bool StorableDirectory(std::string_view answer) {
  // front() needs a non-empty answer; DirectoryAnswer tests for that before calling.
  if (answer.front() == '\\') return false;
  if (answer.find("..") != std::string_view::npos) return false;
  for (const char c : answer) {
    // Where char is signed, bytes above 127 would be negative and count as control characters
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || std::string_view("/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

FunctionSides SidesOf(int function) {
  switch (function) {
    case 2:
    case 3:
    case 10:
      return {true, false};
    case 6:
    case 7:
    case 11:
      return {false, true};
    default:
      return {true, true};
  }
}

int FunctionOfKey(const std::string& key) {
  if (key == "S") return 10;
  if (key == "R") return 11;
  if (key.size() == 1 && key[0] >= '2' && key[0] <= '9') return key[0] - '0';
  return 0;
}

std::string DrivePart(const std::string& dir_field) { return dir_field.substr(0, 3); }

std::string DirectoryPart(const std::string& dir_field) {
  return dir_field.size() > 3 ? dir_field.substr(3) : std::string();
}

std::string DriveAnswer(const std::string& drive, std::string_view answer) {
  if (answer.empty()) return drive;
  const std::string upper = Upper(answer);
  // The whole string is compared, not its first letter: DATA lies in the range and gives D:\,
  // while ZX sorts after Z and keeps the old drive.
  if (upper < "A" || upper > "Z") return drive;
  return std::string(1, upper[0]) + ":\\";
}

std::string DirectoryAnswer(const std::string& directory, std::string_view answer) {
  if (answer.empty() || !StorableDirectory(answer)) return directory;
  // The cut comes before the backslash, so the result has at most 9 characters: SOURCEFILES
  // becomes SOURCEFI\.
  std::string upper = Upper(answer.substr(0, 8));
  if (upper.back() != '\\') upper.push_back('\\');
  return upper;
}

int NextDeviceType(int device_type) {
  // A value below 1 or past the last type also restarts at 1.
  return device_type >= qd::pic::kDeviceTypes || device_type < 1 ? 1 : device_type + 1;
}

std::string Fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string SideText(const std::string& dir, const std::string& name, const std::string& ext) {
  return Fitted(dir + name + ext, 20);
}

std::string_view ReadbackStatusText(int readback_flag) {
  return readback_flag == 1 ? "ENABLED " : "NOT AVAILABLE WITH CHOSEN PORT";
}

}  // namespace qdmain::defaults
