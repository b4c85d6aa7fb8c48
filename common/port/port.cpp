/*
 * Implements the ports that need no device: one answers a constant, one keeps accesses in memory
 * and replays prepared answers, and one wraps another port, which it owns, and logs each forwarded
 * access to a file. Problem reports and job starts pass through the wrapper without a line.
 */
#include "common/port/port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace qd {

std::uint8_t NullPort::In(std::uint16_t) { return kEmptyPortReading; }

void RecordingPort::Out(std::uint16_t address, std::uint8_t value) {
  accesses.push_back({true, address, value});
}

std::uint8_t RecordingPort::In(std::uint16_t address) {
  // next_read stands still once the answers run out, so ones appended later are still served: with
  // reads {40h}, two calls give 40h, then 0.
  std::uint8_t value = next_read < reads.size() ? reads[next_read++] : 0;
  accesses.push_back({false, address, value});
  return value;
}

namespace {

// Each line goes out with one write(2) on an O_APPEND descriptor: nothing sits
// in a buffer when a signal ends the program, and the board-off write made from
// the signal handler lands in the trace too.
class TracingPort final : public Port {
 public:
  TracingPort(std::unique_ptr<Port> inner, const std::string& path) : inner_(std::move(inner)) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      throw std::runtime_error("cannot open the port trace " + path + ": " + std::strerror(errno));
    }
  }
  ~TracingPort() override { ::close(fd_); }
  TracingPort(const TracingPort&) = delete;
  TracingPort& operator=(const TracingPort&) = delete;

  void Out(std::uint16_t address, std::uint8_t value) override {
    // Forwarded first: if the inner port throws, no line is written for the access.
    inner_->Out(address, value);
    Trace("OUT", address, value);
  }
  std::uint8_t In(std::uint16_t address) override {
    std::uint8_t value = inner_->In(address);
    Trace("IN", address, value);
    return value;
  }
  std::string TakeProblem() override { return inner_->TakeProblem(); }
  void BeginJob() override { inner_->BeginJob(); }

 private:
  void Trace(const char* what, std::uint16_t address, std::uint8_t value) {
    char line[32];
    // The longest line, "OUT FFFF FF" with its newline, is 12 characters, so n stays below the
    // buffer size.
    int n = std::snprintf(line, sizeof line, "%s %03X %02X\n", what, address, value);
    if (n > 0) {
      [[maybe_unused]] ssize_t written = ::write(fd_, line, static_cast<std::size_t>(n));
    }
  }

  std::unique_ptr<Port> inner_;
  int fd_ = -1;
};

}  // namespace

std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, const std::string& trace_path) {
  return std::make_unique<TracingPort>(std::move(inner), trace_path);
}

}  // namespace qd
