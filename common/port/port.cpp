#include "common/port/port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/text/append_stream.h"

namespace qd {

std::uint8_t NullPort::In(std::uint16_t) { return kEmptyPortReading; }

void RecordingPort::Out(std::uint16_t address, std::uint8_t value) {
  accesses.push_back({true, address, value});
}

std::uint8_t RecordingPort::In(std::uint16_t address) {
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
  // A FIFO or a device is a stream too: opened without waiting for a reader,
  // refused at once when nothing reads it.
  TracingPort(std::unique_ptr<Port> inner, const std::string& path)
      : inner_(std::move(inner)), failed_text_("cannot write the port trace " + path + ": ") {
    fd_ = OpenAppendStream(path);
    if (fd_ < 0) {
      throw std::runtime_error("cannot open the port trace " + path + ": " + AppendStreamProblem(errno));
    }
  }
  ~TracingPort() override { ::close(fd_); }
  TracingPort(const TracingPort&) = delete;
  TracingPort& operator=(const TracingPort&) = delete;

  void Out(std::uint16_t address, std::uint8_t value) override {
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
    int n = std::snprintf(line, sizeof line, "%s %03X %02X\n", what, address, value);
    if (n > 0 && !WriteWhole(fd_, line, static_cast<std::size_t>(n))) Failed(errno);
  }

  // A trace that takes no more (a full disk) is said once on standard error,
  // with write(2) alone: the board-off write may come from a signal handler.
  void Failed(int error) {
    if (failed_) return;
    failed_ = true;
    const char* reason = std::strerror(error);
    [[maybe_unused]] bool said = WriteWhole(STDERR_FILENO, failed_text_.data(), failed_text_.size()) &&
                                 WriteWhole(STDERR_FILENO, reason, std::strlen(reason)) &&
                                 WriteWhole(STDERR_FILENO, "\n", 1);
  }

  std::unique_ptr<Port> inner_;
  int fd_ = -1;
  std::string failed_text_;
  volatile bool failed_ = false;
};

}  // namespace

std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, const std::string& trace_path) {
  return std::make_unique<TracingPort>(std::move(inner), trace_path);
}

}  // namespace qd
