// The whole assembler program over real DOS files: the input up to its first
// NUL byte is C:\PIC\FUZZ.ASM, the parts after each further NUL the include
// files A.INC, B.INC and C.INC beside it (a missing part, a missing file).
// The program is driven by keys as a user would: the source name, then Enter
// at the final menu. Whatever the files hold, the run ends by starting the
// main program or by the error screen's restart, and never leaves a file
// outside the drive root's C:\PIC.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "assembler/assembler.h"
#include "common/dos/errors.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"
#include "fuzz/fuzz_services.h"
#include "setup/contents.h"

namespace {

// The work files as setup leaves them, written once.
void WriteWorkFiles() {
  static const bool written = [] {
    auto services = qd::MakeTestServices("QDSET06", qdfuzz::FuzzRoot().string(), "");
    qdsetup::WriteDefaultSet(services->files, qdsetup::DefaultSetValues{});
    return true;
  }();
  (void)written;
}

// The host paths of files in C:\PIC, made once for all runs.
template <std::size_t N>
std::array<std::string, N> InPic(const std::array<const char*, N>& names) {
  const std::string pic = (qdfuzz::FuzzRoot() / "C" / "PIC").string() + "/";
  std::array<std::string, N> paths;
  for (std::size_t i = 0; i < N; ++i) paths[i] = pic + names[i];
  return paths;
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(fd);
}

// Whether the drive's C:\ holds nothing but its PIC folder.
bool OnlyPicInC() {
  static const std::string c = (qdfuzz::FuzzRoot() / "C").string();
  DIR* dir = ::opendir(c.c_str());
  if (dir == nullptr) return false;
  bool only_pic = true;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != "PIC") only_pic = false;
  }
  ::closedir(dir);
  return only_pic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWorkFiles();
  // Each run starts with no output of the run before it.
  static const auto outputs =
      InPic<7>({"A.INC", "B.INC", "C.INC", "FUZZ.OBJ", "QDTEMP.LST", "QDTEMP.ERR", "QDTEMP.REF"});
  static const auto inputs = InPic<4>({"FUZZ.ASM", "A.INC", "B.INC", "C.INC"});
  for (const std::string& path : outputs) ::unlink(path.c_str());
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  for (const std::string& path : inputs) {
    if (start > input.size()) break;
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos) end = input.size();
    WriteWhole(path, input.substr(start, end - start));
    start = end + 1;
  }

  // The source's name, then Enter at the final menu (or past the error
  // screen, which restarts and asks again: M then leaves for the menu).
  qd::Services& services = qdfuzz::ServicesForRun("QDPROG02", "FUZZ\n\rM\n");
  try {
    qdprog::Run(services);
  } catch (const qd::ProgramExit&) {
  }
  if (!OnlyPicInC()) std::abort();
  return 0;
}
