// The append-only streams a run writes beside its work (the headless screen
// log, the port trace): a file, a FIFO or a device named by the user. They
// are only ever added to, never read back whole.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace qd {

// Opens `path` for appending, made when missing. A FIFO or a device is
// opened without waiting for a reader: a FIFO that nothing reads is refused
// at once (ENXIO); once open, writes wait as on any stream. -1 with errno
// set when it cannot be opened.
inline int OpenAppendStream(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// Why a stream could not be opened or written, for a message.
inline std::string AppendStreamProblem(int error) {
  if (error == ENXIO) return "it is a FIFO that nothing reads";
  return std::strerror(error);
}

// Writes the bytes whole; false (errno set) when the stream takes no more.
// Safe in a signal handler.
inline bool WriteWhole(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace qd
