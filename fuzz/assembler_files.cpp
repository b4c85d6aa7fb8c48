// The whole assembler program over real DOS files: the input up to its first
// NUL byte is C:\PIC\FUZZ.ASM, the parts after each further NUL the include
// files A.INC, B.INC and C.INC beside it (a missing part, a missing file).
// The program is driven by keys as a user would: the source name, then Enter
// at the final menu. Whatever the files hold, the run ends by starting the
// main program or by the error screen's restart, and never leaves a file
// outside the drive root's C:\PIC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "assembler/assembler.h"
#include "common/dos/errors.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"
#include "fuzz/fuzz_services.h"
#include "setup/contents.h"

namespace fs = std::filesystem;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWorkFiles();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const fs::path pic = qdfuzz::FuzzRoot() / "C" / "PIC";
  std::error_code ignored;
  for (const char* name : {"A.INC", "B.INC", "C.INC", "FUZZ.OBJ", "QDTEMP.LST", "QDTEMP.ERR", "QDTEMP.REF"}) {
    fs::remove(pic / name, ignored);
  }
  std::size_t start = 0;
  for (const char* name : {"FUZZ.ASM", "A.INC", "B.INC", "C.INC"}) {
    if (start > input.size()) break;
    std::size_t end = input.find('\0', start);
    if (end == std::string::npos) end = input.size();
    std::ofstream(pic / name, std::ios::binary | std::ios::trunc) << input.substr(start, end - start);
    start = end + 1;
  }

  // The source's name, then Enter at the final menu (or past the error
  // screen, which restarts and asks again: M then leaves for the menu).
  qd::Services& services = qdfuzz::ServicesForRun("QDPROG02", "FUZZ\n\rM\n");
  try {
    qdprog::Run(services);
  } catch (const qd::ProgramExit&) {
  }
  for (const auto& entry : fs::directory_iterator(qdfuzz::FuzzRoot() / "C")) {
    if (entry.path().filename() != "PIC") std::abort();
  }
  return 0;
}
