// DOS drives and paths under one folder on the host, the drive root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qd {

class RuntimeErrors;

// C:\PIC\QDTEST1.ASM is ROOT/C/PIC/QDTEST1.ASM. Existing names match in any
// case; new names are created as written. A path without a drive is relative to
// the current DOS directory (C:\PIC at start). Nothing outside the root is ever
// reached: a path that would leave it, has characters DOS forbids or an empty
// name raises 64 (bad file name).
class Drive {
 public:
  Drive(std::filesystem::path root, RuntimeErrors& errors);

  const std::filesystem::path& Root() const { return root_; }

  // The current directory as DOS shows it, "C:\PIC".
  const std::string& CurrentDirectory() const { return current_; }
  // CHDIR (also "C:", "\PIC", "..").  Raises 76 when the folder does not exist.
  void ChangeDirectory(std::string_view dos_path);

  // The full DOS form of a path: drive, backslashes, "." and ".." folded, upper
  // case kept as written. nullopt (after raising 64) when it cannot name a file.
  std::optional<std::string> FullPath(std::string_view dos_path);

  // The host path of a DOS path, each existing component matched
  // case-insensitively, the rest as written. nullopt after raising 64.
  std::optional<std::filesystem::path> Resolve(std::string_view dos_path);

 private:
  std::filesystem::path root_;
  RuntimeErrors& errors_;
  std::string current_ = "C:\\PIC";
};

}  // namespace qd
