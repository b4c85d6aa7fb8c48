// The printer-port service: a byte out to a port address, a byte in from one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qd {

class Port {
 public:
  virtual ~Port() = default;
  virtual void Out(std::uint16_t address, std::uint8_t value) = 0;
  virtual std::uint8_t In(std::uint16_t address) = 0;
  // What went wrong behind the port beyond the wire that the user must be
  // told (the simulated chip's file could not be saved), once: "" when nothing.
  virtual std::string TakeProblem() { return {}; }
  // A job on the chip begins, with the board held for it: what stands behind
  // the port is brought up to date (the simulated chip reads its file again,
  // which another process may have rewritten). Throws std::runtime_error when
  // it cannot be.
  virtual void BeginJob() {}
};

// The three port registers the system knows, as PortAddressTable holds them.
inline constexpr std::uint16_t kPortAddresses[3] = {0x378, 0x278, 0x3BC};

// What any register of a port with nothing behind it reads.
inline constexpr std::uint8_t kEmptyPortReading = 0x7F;

// A port with nothing behind it: writes go nowhere, every register reads 7Fh,
// the floating input lines pulled high (BUSY, inverted, reads 0). The ACK bit
// (40h) never changes, so no read-back is ever detected.
class NullPort final : public Port {
 public:
  void Out(std::uint16_t, std::uint8_t) override {}
  std::uint8_t In(std::uint16_t) override;
};

// Records every access for tests; reads are answered from a queue (then 0).
class RecordingPort final : public Port {
 public:
  struct Access {
    bool is_write;
    std::uint16_t address;
    std::uint8_t value;
    bool operator==(const Access&) const = default;
  };
  void Out(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t address) override;

  std::vector<Access> accesses;
  std::vector<std::uint8_t> reads;  // answers to In, first first
  std::size_t next_read = 0;
};

// A port trace file, opened for appending (a file that cannot be opened
// throws std::runtime_error), and the one path its lines go out by. Plain,
// each line goes out with one write(2) as it comes: nothing sits in a buffer
// when a signal ends the program, and the board-off write made from the
// signal handler lands in the trace too. Kept, lines wait in memory and go
// out in blocks, at each write of 00h (the board switched off: every job's
// end, and the signal handler's), and when the writer goes: between two
// port accesses comes no system call but a full block's write.
class TraceWriter {
 public:
  TraceWriter(const std::string& path, bool kept);
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // One line, with its line end.
  void Append(const char* line, std::size_t size);
  void Flush();

 private:
  void Write(const char* data, std::size_t size);

  static constexpr std::size_t kBlockBytes = 64 * 1024;
  int fd_ = -1;
  bool kept_;
  std::string failed_text_;
  volatile bool failed_ = false;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
};

struct TraceOptions {
  // Each line ends with a blank and the monotonic nanoseconds since the
  // trace began, in decimal (QD_PORT_TRACE_TIMES=1); lines are then kept.
  bool times = false;
  // The clock of the programs (unset: the host's monotonic clock).
  std::function<std::int64_t()> monotonic_ns;
};

// Appends every access to a trace file, one line each ("OUT 378 1A",
// "IN 379 40": upper-case hexadecimal), and passes it on. A file that cannot be
// opened throws std::runtime_error.
std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, const std::string& trace_path);
// The same through a writer that others (the simulated chip's violations)
// may share, in the order things happen.
std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, std::shared_ptr<TraceWriter> trace,
                                      TraceOptions options);

}  // namespace qd
