#include "common/port/port.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "common/text/append_stream.h"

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

// "OUT 378 1A": the kind, the address in at least three and the value in two
// upper-case hexadecimal digits; written by hand, as it may run in a signal
// handler.
std::size_t AccessLine(char* line, const char* what, std::uint16_t address, std::uint8_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t n = 0;
  while (*what != '\0') line[n++] = *what++;
  line[n++] = ' ';
  int digits = 3;
  while (digits < 4 && (address >> (4 * digits)) != 0) ++digits;
  for (int d = digits - 1; d >= 0; --d) line[n++] = kDigits[(address >> (4 * d)) & 0xF];
  line[n++] = ' ';
  line[n++] = kDigits[value >> 4];
  line[n++] = kDigits[value & 0xF];
  return n;
}

// " 1234": a blank and the number in decimal.
std::size_t AppendDecimal(char* line, std::size_t n, std::int64_t number) {
  char digits[24];
  std::size_t count = 0;
  std::uint64_t rest = number < 0 ? 0 : static_cast<std::uint64_t>(number);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  line[n++] = ' ';
  while (count > 0) line[n++] = digits[--count];
  return n;
}

std::int64_t HostMonotonicNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class TracingPort final : public Port {
 public:
  TracingPort(std::unique_ptr<Port> inner, std::shared_ptr<TraceWriter> trace, TraceOptions options)
      : inner_(std::move(inner)), trace_(std::move(trace)), options_(std::move(options)) {
    if (!options_.monotonic_ns) options_.monotonic_ns = HostMonotonicNs;
  }

  void Out(std::uint16_t address, std::uint8_t value) override {
    inner_->Out(address, value);
    Trace("OUT", address, value);
    if (value == 0x00 && options_.times) trace_->Flush();  // the board off: a job's end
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
    char line[48];
    std::size_t n = AccessLine(line, what, address, value);
    if (options_.times) {
      // The trace begins at its first access, when the programs' clock is there.
      const std::int64_t now_ns = options_.monotonic_ns();
      if (!began_) began_ns_ = now_ns;
      began_ = true;
      n = AppendDecimal(line, n, now_ns - began_ns_);
    }
    line[n++] = '\n';
    trace_->Append(line, n);
  }

  std::unique_ptr<Port> inner_;
  std::shared_ptr<TraceWriter> trace_;
  TraceOptions options_;
  bool began_ = false;
  std::int64_t began_ns_ = 0;
};

}  // namespace

// A FIFO or a device is a stream too: opened without waiting for a reader,
// refused at once when nothing reads it.
TraceWriter::TraceWriter(const std::string& path, bool kept)
    : kept_(kept), failed_text_("cannot write the port trace " + path + ": ") {
  fd_ = OpenAppendStream(path);
  if (fd_ < 0) {
    throw std::runtime_error("cannot open the port trace " + path + ": " + AppendStreamProblem(errno));
  }
  if (kept_) block_ = std::make_unique<char[]>(kBlockBytes);
}

TraceWriter::~TraceWriter() {
  Flush();
  ::close(fd_);
}

void TraceWriter::Append(const char* line, std::size_t size) {
  if (!kept_) return Write(line, size);
  if (used_ + size > kBlockBytes) Flush();
  if (size > kBlockBytes) return Write(line, size);
  std::memcpy(block_.get() + used_, line, size);
  used_ += size;
}

void TraceWriter::Flush() {
  if (used_ == 0) return;
  const std::size_t size = used_;
  used_ = 0;
  Write(block_.get(), size);
}

// A trace that takes no more (a full disk) is said once on standard error,
// with write(2) alone: the board-off write may come from a signal handler.
void TraceWriter::Write(const char* data, std::size_t size) {
  if (WriteWhole(fd_, data, size) || failed_) return;
  failed_ = true;
  const char* reason = std::strerror(errno);
  [[maybe_unused]] bool said = WriteWhole(STDERR_FILENO, failed_text_.data(), failed_text_.size()) &&
                               WriteWhole(STDERR_FILENO, reason, std::strlen(reason)) &&
                               WriteWhole(STDERR_FILENO, "\n", 1);
}

std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, const std::string& trace_path) {
  return MakeTracingPort(std::move(inner), std::make_shared<TraceWriter>(trace_path, false), {});
}

std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, std::shared_ptr<TraceWriter> trace,
                                      TraceOptions options) {
  return std::make_unique<TracingPort>(std::move(inner), std::move(trace), std::move(options));
}

}  // namespace qd
