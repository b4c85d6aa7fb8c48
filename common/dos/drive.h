// DOS drives and paths under one folder on the host, the drive root.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct stat;

namespace qd {

class RuntimeErrors;

// C:\PIC\QDTEST1.ASM is ROOT/C/PIC/QDTEST1.ASM. Existing names match in any
// case, and a long name also by the alias the listing shows for it
// (MY_7QK~1.HEX); new names are created as written. A path without a drive is relative to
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
  // through_link, when given, tells whether a link below the drive root lies
  // on the way: without one, two paths name the same file only as the same
  // text.
  std::optional<std::filesystem::path> Resolve(std::string_view dos_path,
                                               bool* through_link = nullptr);

  // Resolve for a probe: the same host path, or nullopt without raising.
  std::optional<std::filesystem::path> TryResolve(std::string_view dos_path,
                                                  bool* through_link = nullptr);

  // A listing pattern ("C:\PIC\*.ASM"): the folder resolved as by Resolve, the
  // last component kept apart, where * and ? may stand. A pattern that ends in a
  // separator (or names only a drive) lists "*.*". nullopt after raising 64.
  struct Pattern {
    std::filesystem::path folder;  // host folder
    std::string dos_folder;        // "C:\PIC", "C:\" as the listing shows it
    std::string name;              // "*.ASM"
  };
  std::optional<Pattern> ResolvePattern(std::string_view dos_pattern);

 private:
  struct Parsed {
    char drive = 'C';
    std::vector<std::string> components;  // folded, as written
    bool bad = false;
  };
  Parsed Parse(std::string_view dos_path, bool wildcards_last) const;
  std::optional<std::filesystem::path> HostPath(const Parsed& parsed, bool* through_link = nullptr);
  static std::string DosForm(const Parsed& parsed);
  // The entry of a host folder that name names in any case (and its lstat), or
  // nullopt. The folder's path is lent to look at its entries and given back as it came.
  std::optional<std::string> MatchEntry(std::string& folder, const std::string& name,
                                        struct stat& info);

  std::filesystem::path root_;
  // The drive root with its links followed, worked out once (when a link below
  // it first needs checking).
  std::optional<std::filesystem::path> real_root_;
  // Per host folder, the entries last read there by upper-case name, so that a
  // name written in another case needs no listing of the folder each time. A
  // name not among them reads the folder again: another program may have made
  // it since. Where links lead is never kept: that is looked at on every use.
  // Kept as (upper-case name, name) pairs in order, one for each upper-case name.
  using FolderEntries = std::vector<std::pair<std::string, std::string>>;
  std::unordered_map<std::string, FolderEntries> names_;
  RuntimeErrors& errors_;
  std::string current_ = "C:\\PIC";
  // The current folder of every drive used so far, as components ("PIC").
  std::map<char, std::vector<std::string>> drive_folders_;
};

}  // namespace qd
