/*
 * Keeps a temporary folder that stands in for the DOS drives, with a subfolder for each drive
 * letter. The constructor makes the folder and the destructor deletes it with all it holds. Write,
 * Read and Exists go through HostPath, which resolves a DOS path against what is on disk at that
 * moment, so the same path can resolve differently once files are added.
 */
#include "tests/support/temp_drive_root.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qdtest {

namespace {

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

TempDriveRoot::TempDriveRoot() {
  // mkdtemp writes the final name into pattern, so path_ is set from it afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "qdtest-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::create_directories(path_ / "C" / "PIC");
}

TempDriveRoot::~TempDriveRoot() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDriveRoot::HostPath(const std::string& dos_path) const {
  std::string rest = dos_path;
  std::vector<std::string> parts;
  // "c:\PIC\A.TXT" gives C, PIC, A.TXT; "SUB\A.TXT" gives C, PIC, SUB, A.TXT.
  if (rest.size() >= 2 && rest[1] == ':') {
    parts.push_back(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])))));
    rest = rest.substr(2);
    if (!rest.empty() && rest[0] == '\\') rest = rest.substr(1);
  } else {
    parts = {"C", "PIC"};
  }
  std::stringstream components(rest);
  for (std::string part; std::getline(components, part, '\\');) {
    if (!part.empty()) parts.push_back(part);
  }
  std::filesystem::path host = path_;
  for (const std::string& part : parts) {
    // The spelling as written stands unless the folder has an entry that differs at most in case.
    // Below a missing folder nothing can match, so the remaining parts stay as written.
    std::filesystem::path next = host / part;
    std::error_code error;
    if (std::filesystem::is_directory(host, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(host, error)) {
        if (SameName(entry.path().filename().string(), part)) {
          next = entry.path();
          break;
        }
      }
    }
    host = next;
  }
  return host;
}

void TempDriveRoot::Write(const std::string& dos_path, const std::string& bytes) const {
  // Since case is matched first, writing "a.txt" over an existing "A.TXT" replaces it instead of
  // adding a second file.
  std::filesystem::path host = HostPath(dos_path);
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
}

void TempDriveRoot::WriteLines(const std::string& dos_path,
                               const std::initializer_list<std::string>& lines) const {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  Write(dos_path, bytes);
}

std::string TempDriveRoot::Read(const std::string& dos_path) const {
  std::ifstream in(HostPath(dos_path), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDriveRoot::Exists(const std::string& dos_path) const {
  return std::filesystem::exists(HostPath(dos_path));
}

}  // namespace qdtest
