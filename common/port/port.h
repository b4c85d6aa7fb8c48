// The printer-port service: a byte out to a port address, a byte in from one.
#pragma once

#include <cstdint>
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

// Appends every access to a trace file, one line each ("OUT 378 1A",
// "IN 379 40": upper-case hexadecimal), and passes it on. A file that cannot be
// opened throws std::runtime_error.
std::unique_ptr<Port> MakeTracingPort(std::unique_ptr<Port> inner, const std::string& trace_path);

}  // namespace qd
