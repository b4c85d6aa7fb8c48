// A temporary drive root for one fuzzing process, made on first use and
// removed when the process ends. It lies in memory (/dev/shm) where the
// machine has that and TMPDIR names no other place: the targets rewrite files
// on every run, and a disk file system makes each rename over a file wait for
// its data to be written.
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
    std::filesystem::path base = std::filesystem::temp_directory_path();
    if (std::getenv("TMPDIR") == nullptr && ::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
    std::string pattern = (base / "qdfuzz-XXXXXX").string();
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
