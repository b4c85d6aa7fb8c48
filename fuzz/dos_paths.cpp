// DOS paths on a drive root that holds folders in mixed case, a file, and
// links that lead inside, outside and nowhere. Each input line is one call:
// its first character picks CHDIR (c), FullPath (f), TryResolve (t),
// ResolvePattern (p) or Resolve (anything else); the rest is the path.
// Whatever the path, a host path that comes back lies under the root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "fuzz/fuzz_root.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
  static const fs::path root = [] {
    const fs::path r = qdfuzz::FuzzRoot();
    fs::create_directories(r / "C" / "PIC" / "SUB");
    fs::create_directories(r / "C" / "Mixed" / "deeper");
    fs::create_directories(r / "D");
    std::ofstream(r / "C" / "PIC" / "A.ASM") << "x";
    std::error_code ignored;
    fs::create_directory_symlink("/", r / "C" / "PIC" / "OUT", ignored);
    fs::create_directory_symlink("../..", r / "C" / "PIC" / "UP", ignored);
    fs::create_directory_symlink("../../..", r / "C" / "PIC" / "UP3", ignored);
    fs::create_directory_symlink("SUB", r / "C" / "PIC" / "IN", ignored);
    fs::create_symlink("/nonexistent/qdfuzz", r / "C" / "PIC" / "DANGLE", ignored);
    return r;
  }();
  return root;
}

// Lexically under the root with no ".." step, and under it once links are followed.
void CheckUnderRoot(const fs::path& host) {
  const fs::path& root = Root();
  auto h = host.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++h) {
    if (r->empty()) continue;
    if (h == host.end() || *h != *r) std::abort();
  }
  for (; h != host.end(); ++h) {
    if (*h == "..") std::abort();
  }
  std::error_code ec;
  const fs::path real_root = fs::weakly_canonical(root, ec);
  const fs::path real = fs::weakly_canonical(host, ec);
  if (ec) return;  // a name the host cannot follow reaches nothing
  const std::string real_text = real.string(), root_text = real_root.string();
  if (real_text.compare(0, root_text.size(), root_text) != 0) std::abort();
  if (real_text.size() > root_text.size() && real_text[root_text.size()] != '/') std::abort();
}

// "X:\" and folded names: no "." or ".." step is left.
void CheckFullPath(const std::string& full) {
  if (full.size() < 3 || full[1] != ':' || full[2] != '\\') std::abort();
  std::string_view rest = std::string_view(full).substr(3);
  while (!rest.empty()) {
    const std::size_t cut = rest.find('\\');
    const std::string_view name = rest.substr(0, cut);
    if (name.empty() || name == "." || name == "..") std::abort();
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  qd::RuntimeErrors errors;
  errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
  qd::Drive drive(Root(), errors);
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string_view line = std::string_view(input).substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string_view path = line.substr(1);
    switch (line[0]) {
      case 'c':
        drive.ChangeDirectory(path);
        CheckFullPath(drive.CurrentDirectory());
        break;
      case 'f':
        if (auto full = drive.FullPath(path)) CheckFullPath(*full);
        break;
      case 't':
        if (auto host = drive.TryResolve(path)) CheckUnderRoot(*host);
        break;
      case 'p':
        if (auto pattern = drive.ResolvePattern(path)) {
          CheckUnderRoot(pattern.value().folder);
          CheckFullPath(pattern.value().dos_folder);
        }
        break;
      default:
        if (auto host = drive.Resolve(path)) CheckUnderRoot(*host);
        break;
    }
  }
  return 0;
}
