// A fresh drive root for one test, removed afterwards.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace qdtest {

class TempDriveRoot {
 public:
  // Creates ROOT/C/PIC in a new temporary folder.
  TempDriveRoot();
  ~TempDriveRoot();
  TempDriveRoot(const TempDriveRoot&) = delete;
  TempDriveRoot& operator=(const TempDriveRoot&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string Root() const { return path_.string(); }

  // The host path of a DOS path ("C:\PIC\QDFILE.TXT"; without a drive it is
  // relative to C:\PIC): existing components matched in any case, the rest as written.
  std::filesystem::path HostPath(const std::string& dos_path) const;
  // Writes a DOS file's bytes exactly (folders made as needed).
  void Write(const std::string& dos_path, const std::string& bytes) const;
  // Writes text lines, each ended by CR LF.
  void WriteLines(const std::string& dos_path, const std::initializer_list<std::string>& lines) const;
  // A DOS file's bytes; "" when it does not exist.
  std::string Read(const std::string& dos_path) const;
  bool Exists(const std::string& dos_path) const;

 private:
  std::filesystem::path path_;
};

}  // namespace qdtest
