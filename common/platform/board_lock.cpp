/*
 * Keeps two processes off one board with an flock on a file that stands for it. TakeBoard turns
 * the port address into a register index, PathFor turns that and the settings into a path, and
 * Take locks the path or throws BoardRefused. The refusal text comes from /proc: the lock table
 * gives the holder's pid, its cmdline the command. The lock then lives in Services until
 * ReleaseBoard.
 */
#include "common/platform/board_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/platform/services.h"
#include "common/port/port.h"

namespace qd {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(50);
constexpr std::size_t kLongestCommand = 60;

std::string RegisterName(int register_index) {
  char name[8];
  std::snprintf(name, sizeof name, "%03Xh", kPortAddresses[register_index - 1]);
  return name;
}

// What a process was started as: its arguments, the program by its file name.
std::string CommandOf(long pid) {
  // The arguments in cmdline are separated by NUL bytes, hence the '\0' delimiter; a process
  // already gone yields an empty text.
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string text, command;
  std::getline(in, text, '\0');
  if (text.empty()) return "";
  command = std::filesystem::path(text).filename().string();
  for (std::string argument; std::getline(in, argument, '\0');) command += " " + argument;
  // A longer command keeps 57 characters and gets "...", 60 in all.
  if (command.size() > kLongestCommand) command = command.substr(0, kLongestCommand - 3) + "...";
  return command;
}

}  // namespace

// An index outside 1 to 3 counts as 1. For ppdev the index picks from the comma-separated list:
// with two devices listed, index 3 gives an empty path, for which Take returns null.
std::string BoardLock::PathFor(const Settings& settings, int register_index) {
  if (register_index < 1 || register_index > 3) register_index = 1;
  if (settings.board == "ppdev") {
    std::vector<std::string> devices;
    std::stringstream list(settings.parport);
    for (std::string device; std::getline(list, device, ',');) devices.push_back(device);
    const auto at = static_cast<std::size_t>(register_index - 1);
    return at < devices.size() ? devices[at] : "";
  }
  if (settings.board == "ioport") {
    const std::string name = "quarden-port-" + RegisterName(register_index) + ".lock";
    return (::access("/run/lock", W_OK) == 0 ? "/run/lock/" : "/tmp/") + name;
  }
  const std::filesystem::path folder = std::filesystem::path(settings.root) / "board";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder.string();
}

std::unique_ptr<BoardLock> BoardLock::Take(const std::string& path, double wait_seconds,
                                           bool make_missing) {
  if (path.empty()) return nullptr;
  struct stat info {};
  const bool present = ::stat(path.c_str(), &info) == 0;
  if (!present && !make_missing) return nullptr;
  // A device is only opened here, never claimed or written; a lock file of
  // our own is made when missing.
  const int fd = !present ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)
                 : S_ISDIR(info.st_mode) ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                         : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // A zero or negative wait still gets one try, since the deadline is checked only after a failed
  // flock.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(wait_seconds > 0 ? wait_seconds : 0));
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return std::unique_ptr<BoardLock>(new BoardLock(fd));
    if (errno == EINTR) continue;
    // Only a lock held elsewhere is worth waiting for; any other error ends the loop at once.
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  ::close(fd);
  throw BoardRefused(BoardInUseText(path));
}

// Closing the descriptor drops the flock. A lock file stays on disk.
BoardLock::~BoardLock() { ::close(fd_); }

std::string BoardHolder(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "another process";
  char id[64];
  // Built as /proc/locks prints it: device major and minor in hexadecimal, inode in decimal.
  std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long>(info.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:247066 0 EOF"; waiters are "1: -> FLOCK ...".
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, file;
    long pid = 0;
    // On a waiter's line the "->" shifts the fields by one, so the pid is read from "WRITE",
    // fails, and the line is passed over.
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> file)) continue;
    if (kind != "FLOCK" || file != id || pid <= 0) continue;
    const std::string command = CommandOf(pid);
    return "process " + std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
  }
  return "another process";
}

std::string BoardInUseText(const std::string& path) {
  return "the board is in use by " + BoardHolder(path);
}

void TakeBoard(Services& services, std::uint16_t port_base, double wait_seconds) {
  // Holds are not counted: a nested call does nothing, and the first ReleaseBoard ends the hold
  // for all.
  if (services.board_held) return;
  int index = 1;
  for (int i = 0; i < 3; ++i) {
    if (kPortAddresses[i] == port_base) index = i + 1;
  }
  std::unique_ptr<BoardLock> lock = BoardLock::Take(BoardLock::PathFor(services.settings, index),
                                                    wait_seconds, services.settings.board == "ioport");
  // The lock is still local here, so a throw releases it and leaves the services unchanged.
  try {
    services.port->BeginJob();
  } catch (const std::runtime_error& error) {
    throw BoardRefused(error.what());
  }
  services.board_lock = std::move(lock);
  // Set even when Take returned null, so this flag, not the pointer, tells that a job is running.
  services.board_held = true;
}

void ReleaseBoard(Services& services) {
  services.board_lock.reset();
  services.board_held = false;
}

}  // namespace qd
