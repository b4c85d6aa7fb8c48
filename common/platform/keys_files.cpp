#include "common/platform/keys_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/dos/processes.h"
#include "common/text/append_stream.h"

namespace qd {

namespace {

// Scripted keys travel with every hand-off. A headless program takes its keys
// from the file QD_KEYS_FILE names, when set, else from standard input; on
// every way out it writes the keys it did not take back to that file, and
// before it execs another program without such a file it makes a temporary
// one (QD_KEYS_FILE_TEMPORARY=1), which the next program reads and removes.
// The launcher keeps one file for the whole run; so a script of keys runs on
// across the programs as the keyboard of the PC would.
constexpr const char kKeysFileVariable[] = "QD_KEYS_FILE";
constexpr const char kKeysFileTemporaryVariable[] = "QD_KEYS_FILE_TEMPORARY";

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The run's keys files lie in the drive root, hidden, named with the id of
// the process that made them (".qdkeys-PID-XXXXXX"), so that one left by a
// killed launcher is found and removed by the next start.
constexpr char kKeysFilePrefix[] = ".qdkeys-";

std::string NewKeysFilePattern(const std::string& root) {
  return (std::filesystem::path(root) / (kKeysFilePrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
}

// The file QD_KEYS_FILE names when it is one of the run's own, in this drive
// root; "" otherwise. A file of anyone else's is never read or written.
std::string RunKeysFileOf(const std::string& root) {
  const char* named = std::getenv(kKeysFileVariable);
  if (named == nullptr || *named == '\0') return "";
  const std::filesystem::path path(named);
  std::error_code ec;
  if (path.filename().string().rfind(kKeysFilePrefix, 0) != 0 ||
      std::filesystem::weakly_canonical(path.parent_path(), ec) !=
          std::filesystem::weakly_canonical(root, ec)) {
    return "";
  }
  return named;
}

bool WriteKeysFile(const std::string& path, const std::string& keys) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << keys;
  return static_cast<bool>(out.flush());
}

}  // namespace

void RemoveStrayKeysFiles(const std::string& root) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.rfind(kKeysFilePrefix, 0) != 0) continue;
    const std::size_t dash = name.find('-', sizeof kKeysFilePrefix - 1);
    const std::string pid = name.substr(sizeof kKeysFilePrefix - 1, dash - (sizeof kKeysFilePrefix - 1));
    if (dash == std::string::npos || pid.empty() || pid.size() > 9 ||
        pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto owner = static_cast<pid_t>(std::stol(pid));
    if (owner == ::getpid() || ProcessAtWork(owner)) continue;
    std::error_code kind_ec;
    if (std::filesystem::is_regular_file(it->symlink_status(kind_ec))) ::unlink(it->path().c_str());
  }
}

std::unique_ptr<RunKeysFile> RunKeysFile::FromStandardInput(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);  // a first run's root is made here
  RemoveStrayKeysFiles(root);
  std::string pattern = NewKeysFilePattern(root);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  const std::string keys = ReadAll(STDIN_FILENO);
  const bool copied = WriteWhole(fd, keys.data(), keys.size());
  const int error = errno;
  ::close(fd);
  if (!copied) {
    // Standard input is read: the programs would find no keys in it.
    ::unlink(pattern.c_str());
    throw std::runtime_error("the keys on standard input cannot be kept in the drive root " + root +
                             " (" + std::strerror(error) + ")");
  }
  ::setenv(kKeysFileVariable, pattern.c_str(), 1);
  ::unsetenv(kKeysFileTemporaryVariable);
  return std::unique_ptr<RunKeysFile>(new RunKeysFile(pattern, keys.empty()));
}

RunKeysFile::~RunKeysFile() { ::unlink(path_.c_str()); }

std::string TakeHandedOnKeys(const std::string& root, bool& from_file) {
  const std::string file = RunKeysFileOf(root);
  from_file = !file.empty();
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (std::getenv(kKeysFileTemporaryVariable) != nullptr) {
      ::unlink(file.c_str());
      ::unsetenv(kKeysFileVariable);
      ::unsetenv(kKeysFileTemporaryVariable);
    }
    return text.str();
  }
  // A file named by anyone else is left alone, and not passed on.
  ::unsetenv(kKeysFileVariable);
  ::unsetenv(kKeysFileTemporaryVariable);
  return ReadAll(STDIN_FILENO);
}

void HandBackKeys(const std::string& root, const std::string& keys_left) {
  const std::string path = RunKeysFileOf(root);
  if (!path.empty()) WriteKeysFile(path, keys_left);
}

void HandOnKeys(const std::string& root, const std::string& keys_left) {
  if (!RunKeysFileOf(root).empty()) return;  // written on the way out
  std::string pattern = NewKeysFilePattern(root);
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return;
  ::close(fd);
  if (WriteKeysFile(pattern, keys_left)) {
    ::setenv(kKeysFileVariable, pattern.c_str(), 1);
    ::setenv(kKeysFileTemporaryVariable, "1", 1);
  } else {
    ::unlink(pattern.c_str());
  }
}

}  // namespace qd
