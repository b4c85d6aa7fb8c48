#include "common/dos/drive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/dos/errors.h"
#include "common/dos/short_names.h"
#include "common/text/text.h"

namespace fs = std::filesystem;

namespace qd {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Characters DOS never takes in a name; * and ? only as listing wildcards.
bool Forbidden(unsigned char c) {
  return c < 32 || c == 127 || c == '<' || c == '>' || c == '|' || c == '"';
}

// An entry's kind as lstat sees it: a link is not followed.
std::optional<struct stat> LinkStatus(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

// Puts a name at the end of a host path kept as text: a path object splits
// itself into its components on every change, and resolving adds one name
// at a time.
void AppendName(std::string& path, const std::string& name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
}

bool Within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing "" of a root written with a slash
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

Drive::Drive(fs::path root, RuntimeErrors& errors) : root_(std::move(root)), errors_(errors) {
  drive_folders_['C'] = {"PIC"};
}

Drive::Parsed Drive::Parse(std::string_view dos_path, bool wildcards_last) const {
  Parsed parsed;
  parsed.bad = true;
  std::size_t i = 0;
  while (i < dos_path.size() && dos_path[i] == ' ') ++i;
  std::string_view rest = dos_path.substr(i);
  if (rest.empty()) return parsed;

  parsed.drive = current_[0];
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!std::isalpha(static_cast<unsigned char>(rest[0]))) return parsed;
    parsed.drive = UpperChar(rest[0]);
    rest.remove_prefix(2);
  }
  if (!rest.empty() && IsSeparator(rest[0])) {
    rest.remove_prefix(1);
  } else if (auto known = drive_folders_.find(parsed.drive); known != drive_folders_.end()) {
    parsed.components = known->second;
  }

  // Split; one separator may end the path, an empty name inside it is bad.
  std::vector<std::string> names;
  std::string name;
  for (std::size_t k = 0; k <= rest.size(); ++k) {
    if (k == rest.size() || IsSeparator(rest[k])) {
      if (name.empty() && k != rest.size()) return parsed;
      names.push_back(name);
      name.clear();
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(rest[k]);
    if (Forbidden(c) || c == ':') return parsed;
    name += rest[k];
  }
  if (names.size() > 1 && names.back().empty()) names.pop_back();
  if (names.size() == 1 && names[0].empty()) names.clear();  // "C:" or "C:\"

  for (std::size_t n = 0; n < names.size(); ++n) {
    std::string& part = names[n];
    while (!part.empty() && part.back() == ' ') part.pop_back();  // DOS ignores trailing blanks
    if (part.empty()) return parsed;
    const bool last = n + 1 == names.size();
    if (part.find_first_of("*?") != std::string::npos && !(wildcards_last && last)) return parsed;
    if (part == ".") continue;
    if (part == "..") {
      if (parsed.components.empty()) return parsed;  // above the drive's root
      parsed.components.pop_back();
      continue;
    }
    if (part.find_first_not_of('.') == std::string::npos) return parsed;
    if (part.size() > 1 && part.back() == '.') part.pop_back();  // "NAME." is NAME
    parsed.components.push_back(part);
  }
  parsed.bad = false;
  return parsed;
}

// The exact spelling first, else the first in name order of the folder's
// entries, so the choice is stable. info: the entry's lstat.
std::optional<std::string> Drive::MatchEntry(std::string& folder, const std::string& name,
                                             struct stat& info) {
  const std::size_t folder_size = folder.size();
  const auto status_of = [&](const std::string& entry) {
    AppendName(folder, entry);
    auto status = LinkStatus(folder);
    folder.resize(folder_size);
    return status;
  };
  if (auto status = status_of(name)) {
    info = *status;
    return name;
  }
  const std::string key = Upper(name);
  // The entry of the upper-case name in a folder's sorted entries, or null.
  const auto find = [&key](const FolderEntries& entries) -> const std::string* {
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const auto& entry, const std::string& k) { return entry.first < k; });
    return at != entries.end() && at->first == key ? &at->second : nullptr;
  };
  auto known = names_.find(folder);
  if (known != names_.end()) {
    // A name that has gone since is looked for again, as one never seen.
    if (const std::string* entry = find(known->second)) {
      if (auto status = status_of(*entry)) {
        info = *status;
        return *entry;
      }
    }
  }
  // Read with readdir: a directory iterator makes a full path of every entry.
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    names_.erase(folder);
    return std::nullopt;
  }
  FolderEntries entries;
  entries.reserve(known != names_.end() ? known->second.size() + 8 : 32);
  while (const dirent* read = ::readdir(dir)) {
    std::string entry = read->d_name;
    if (entry == "." || entry == "..") continue;
    std::string upper = Upper(entry);
    entries.emplace_back(std::move(upper), std::move(entry));
  }
  ::closedir(dir);
  // Names that differ in case only: the first in name order stands for them.
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                entries.end());
  const FolderEntries& cached = names_[folder] = std::move(entries);
  const std::string* entry = find(cached);
  if (entry == nullptr) {
    // A long name, as the listing shows it.
    const auto host = HostNameOfAlias(fs::path(folder), name);
    if (!host) return std::nullopt;
    const auto status = status_of(*host);
    if (!status) return std::nullopt;
    info = *status;
    return host;
  }
  const auto status = status_of(*entry);
  if (!status) return std::nullopt;  // gone while it was being read
  info = *status;
  return *entry;
}

std::optional<fs::path> Drive::HostPath(const Parsed& parsed, bool* passed_link) {
  if (parsed.bad) return std::nullopt;
  std::error_code ec;
  std::string host;
  host.reserve(root_.native().size() + 64);
  host = root_.native();
  bool matching = true;
  bool through_link = false;
  auto add = [&](const std::string& name) -> bool {
    if (matching) {
      struct stat info {};
      if (auto found = MatchEntry(host, name, info)) {
        AppendName(host, *found);
        if (S_ISLNK(info.st_mode)) {
          // A link that leads nowhere could be created through: never follow it.
          if (!fs::exists(fs::status(host, ec))) return false;
          through_link = true;
        }
        return true;
      }
      matching = false;
    }
    AppendName(host, name);
    return true;
  };
  if (!add(std::string(1, parsed.drive))) return std::nullopt;
  for (const std::string& name : parsed.components)
    if (!add(name)) return std::nullopt;

  if (passed_link != nullptr) *passed_link = through_link;
  // Links must not lead out of the drive root. A path with none below the
  // root (no component is "." or "..") lies inside it as written.
  if (!through_link) return fs::path(std::move(host));
  if (!real_root_) {
    fs::path real_root = fs::weakly_canonical(root_, ec);
    if (ec) return std::nullopt;
    real_root_ = std::move(real_root);
  }
  const fs::path real = fs::weakly_canonical(host, ec);
  if (ec || !Within(real, *real_root_)) return std::nullopt;
  return fs::path(std::move(host));
}

std::string Drive::DosForm(const Parsed& parsed) {
  std::string text(1, parsed.drive);
  text += ":\\";
  for (std::size_t n = 0; n < parsed.components.size(); ++n) {
    if (n > 0) text += '\\';
    text += parsed.components[n];
  }
  return text;
}

void Drive::ChangeDirectory(std::string_view dos_path) {
  const Parsed parsed = Parse(dos_path, false);
  const auto host = HostPath(parsed);
  if (!host) return errors_.Raise(kBadFileName);
  std::error_code ec;
  if (!fs::is_directory(*host, ec)) return errors_.Raise(kPathNotFound);
  // DOS shows the folders as they are named on the disk, in upper case.
  std::vector<std::string> shown(parsed.components.size());
  fs::path walk = *host;
  for (std::size_t n = shown.size(); n > 0; --n) {
    shown[n - 1] = Upper(walk.filename().string());
    walk = walk.parent_path();
  }
  drive_folders_[parsed.drive] = shown;
  Parsed now = parsed;
  now.components = shown;
  current_ = DosForm(now);
}

std::optional<std::string> Drive::FullPath(std::string_view dos_path) {
  const Parsed parsed = Parse(dos_path, false);
  if (parsed.bad) {
    errors_.Raise(kBadFileName);
    return std::nullopt;
  }
  return DosForm(parsed);
}

std::optional<fs::path> Drive::Resolve(std::string_view dos_path, bool* through_link) {
  auto host = HostPath(Parse(dos_path, false), through_link);
  if (!host) errors_.Raise(kBadFileName);
  return host;
}

std::optional<fs::path> Drive::TryResolve(std::string_view dos_path, bool* through_link) {
  return HostPath(Parse(dos_path, false), through_link);
}

std::optional<Drive::Pattern> Drive::ResolvePattern(std::string_view dos_pattern) {
  std::string_view text = dos_pattern;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  const bool folder_only = text.empty() || IsSeparator(text.back()) ||
                           (text.size() == 2 && text[1] == ':');
  Parsed parsed = Parse(text.empty() ? std::string_view(".") : text, true);
  std::optional<fs::path> folder;
  Pattern pattern;
  if (!parsed.bad) {
    if (folder_only) {
      pattern.name = "*.*";
    } else if (!parsed.components.empty()) {
      // The last written name is the pattern, unless it was "." or ".." folded away.
      const std::size_t cut = text.find_last_of("\\/:");
      const std::string_view last = cut == std::string_view::npos ? text : text.substr(cut + 1);
      if (last.find_first_not_of(". ") == std::string_view::npos) {
        pattern.name = "*.*";
      } else {
        pattern.name = parsed.components.back();
        parsed.components.pop_back();
      }
    } else {
      pattern.name = "*.*";
    }
    folder = HostPath(parsed);
  }
  if (!folder) {
    errors_.Raise(kBadFileName);
    return std::nullopt;
  }
  pattern.folder = *folder;
  pattern.dos_folder = Upper(DosForm(parsed));
  return pattern;
}

}  // namespace qd
