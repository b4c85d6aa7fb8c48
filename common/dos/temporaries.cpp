/*
 * Names, creates and sweeps the hidden files that outputs are first written to. Creating and
 * sweeping depend on one name pattern: the maker puts its process id and a counter into the name,
 * and the sweep parses the id back out to learn whether the owner is gone. A change to the pattern
 * has to be made on both sides.
 */
#include "common/dos/temporaries.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "common/dos/processes.h"

namespace fs = std::filesystem;

namespace qd {

namespace {

constexpr char kTemporaryMark[] = ".qd-";

// The temporary file beside a target: hidden, so no listing shows it, and
// unique to this process.
fs::path TemporaryBeside(const fs::path& target) {
  static unsigned long counter = 0;
  std::string name(1, '.');
  name.append(target.filename().string());
  name.append(kTemporaryMark).append(std::to_string(::getpid()));
  name.append("-").append(std::to_string(++counter));
  return target.parent_path() / name;
}

// The process id of a temporary's name (".NAME.qd-PID-N"), 0 for any other name.
pid_t TemporaryOwner(const std::string& name) {
  const auto digits = [](std::string_view text) {
    // Nine digits at most keep the value below 2^31, so the conversion to pid_t cannot overflow.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  if (name.size() < 2 || name[0] != '.') return 0;
  const std::size_t dash = name.rfind('-');
  const std::size_t mark = name.rfind(kTemporaryMark, dash == std::string::npos ? 0 : dash);
  if (dash == std::string::npos || mark == std::string::npos || mark < 2) return 0;
  const std::string_view view(name);
  const std::size_t pid_start = mark + sizeof kTemporaryMark - 1;
  // In .A.qd-12 the last dash is the mark's own, at 5, and the id would start at 6; without this
  // test the length below would wrap around.
  if (pid_start > dash) return 0;
  const std::string_view pid = view.substr(pid_start, dash - pid_start);
  if (!digits(pid) || !digits(view.substr(dash + 1))) return 0;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

std::FILE* CreateTemporaryBeside(const fs::path& target, fs::path& temporary) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = TemporaryBeside(target);
    std::FILE* file = std::fopen(temporary.c_str(), "wbxe");
    // Only a taken name is worth another try, with the next count; any other failure returns null
    // at once.
    if (file != nullptr || errno != EEXIST) return file;
  }
  return nullptr;
}

std::size_t RemoveStrayTemporaries(const fs::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const pid_t owner = TemporaryOwner(it->path().filename().string());
    if (owner <= 0) continue;
    // The calling process is itself at work, so its own id has to bypass that test for its
    // leftovers to go.
    if (owner != ::getpid() && ProcessAtWork(owner)) continue;
    std::error_code kind_ec;
    const auto status = it->symlink_status(kind_ec);
    if (kind_ec || !(fs::is_regular_file(status) || fs::is_symlink(status))) continue;
    if (::unlink(it->path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace qd
