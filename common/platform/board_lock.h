// One board, one job at a time. Two processes that drove the port together
// would mix their frames on the wire, so every job on the chip (the menu's
// functions as well as the command line's) holds the board exclusively for its
// length: an advisory lock on the port's device (ppdev), on the simulated
// board's folder, or on a lock file for direct port I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/platform/settings.h"

namespace qd {

struct Services;

// The board could not be had for a job: what() says why, and who holds it.
struct BoardRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class BoardLock {
 public:
  // The file held for the board the settings name, reached through port
  // register `register_index` (1 to 3).
  static std::string PathFor(const Settings& settings, int register_index);

  // Holds `path`, waiting up to `wait_seconds` of real time for another
  // process to let it go. Throws BoardRefused naming the holder when it does
  // not; null when the file cannot be opened at all (a device that is not
  // there: the port itself says so at its first use). A missing file is
  // made only with `make_missing` (a lock file of our own): a device's path
  // is never made, so no plain file ever stands in /dev where a driver's
  // node belongs.
  static std::unique_ptr<BoardLock> Take(const std::string& path, double wait_seconds,
                                         bool make_missing = false);

  ~BoardLock();
  BoardLock(const BoardLock&) = delete;
  BoardLock& operator=(const BoardLock&) = delete;

 private:
  explicit BoardLock(int fd) : fd_(fd) {}
  int fd_;
};

// "process 1234 (qd program blink.hex)": the process that holds `path`, as
// the system's lock table names it; "another process" when it cannot tell.
std::string BoardHolder(const std::string& path);

// "the board is in use by process 1234 (qdmain02)".
std::string BoardInUseText(const std::string& path);

// The services' hold of the board for the job that begins: taken (waiting up
// to `wait_seconds`) unless already held, then the port brought up to date
// (Port::BeginJob). Throws BoardRefused when the board is held elsewhere or
// what stands behind the port cannot be read.
void TakeBoard(Services& services, std::uint16_t port_base, double wait_seconds = 0);
// The job is over: the board goes back.
void ReleaseBoard(Services& services);

}  // namespace qd
