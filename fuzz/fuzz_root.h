// A temporary drive root for one fuzzing process, made on first use and
// removed when the process ends.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qdfuzz {

inline const std::filesystem::path& FuzzRoot() {
  // Never destroyed, so that the clean-up at exit can still read it.
  static const std::filesystem::path* root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qdfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* path = new std::filesystem::path(pattern);
    std::filesystem::create_directories(*path / "C" / "PIC");
    return path;
  }();
  static const bool cleaned_at_exit = [] {
    return std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*root, ignored);
    }) == 0;
  }();
  (void)cleaned_at_exit;
  return *root;
}

}  // namespace qdfuzz
