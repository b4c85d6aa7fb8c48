// The simulated programmer board with a PIC chip in its socket, as a port backend.
//
// The board's lines, as the port test shows them: data register DA0 data, DA1
// clock, DA3 reset (holds the chip's reset pin at 0 V and wins over DA4), DA4
// programming voltage on the reset pin, DA7 the marker of a programming wait.
// The chip's clock and data pins are live only while DA4 is on. Status bit 6
// (ACK) is the chip's data pin: the chip's own output while it drives the pin,
// otherwise DA0 — and 0 whenever DA4 is off. The other status bits are fixed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/port/port.h"
#include "common/sim/chip.h"

namespace qd {

struct SimOptions {
  std::string chip{pic::kDefaultDeviceName};  // a device's name (pic::FindDevice), or none
  std::string fault;           // "", "noack", "stuck:N", "stuckconfig", "slow:MS"
  std::string board_dir;       // where <chip>.hex persists ("" = no persistence)
  std::string trace_path;      // protocol violations are appended here too ("" = nowhere)
  // Where they go instead, in order with the port trace's own lines.
  std::shared_ptr<TraceWriter> trace;
  std::uint16_t port_base = kPortAddresses[0];  // the data register the board hangs on
  // The clock of the programs, monotonic nanoseconds, that the chip times its
  // programming cycles on (unset: UseClock, or no timing at all).
  std::function<std::int64_t()> monotonic_ns;
};

// The status register's bits other than ACK, as the board leaves them: the
// unconnected inputs pulled high, BUSY (inverted) reading 0.
inline constexpr std::uint8_t kSimStatusFixedBits = 0x3F;

class SimBoard final : public Port {
 public:
  // Throws std::runtime_error for an unknown chip or fault setting and for a
  // chip file that cannot be read as Intel HEX.
  explicit SimBoard(const SimOptions& options);
  // Ends programming mode as a power-off would (the chip file is written).
  ~SimBoard() override;
  SimBoard(const SimBoard&) = delete;
  SimBoard& operator=(const SimBoard&) = delete;

  void Out(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t address) override;

  // The chip in the socket; null for an empty socket.
  SimChip* Chip() { return chip_.get(); }
  const SimChip* Chip() const { return chip_.get(); }

  // Protocol violations seen so far, oldest first, each a line of text.
  const std::vector<std::string>& Violations() const;

  // Times the chip's programming cycles on this clock (monotonic nanoseconds).
  void UseClock(std::function<std::int64_t()> monotonic_ns);
  bool HasClock() const { return chip_ && static_cast<bool>(chip_->now_ns); }

  // $board_dir/<chip>.hex, or "" without persistence or chip.
  const std::string& ChipFile() const { return chip_file_; }

  // Why the chip's file could not be saved when programming mode was last
  // left, once; "" when it was.
  std::string TakeProblem() override;
  // Reads the chip's file again (none: an erased chip) when it is no longer
  // as this board last read or wrote it: another process has programmed the
  // chip since.
  void BeginJob() override;

 private:
  std::optional<std::string> ChipFileText() const;
  void LoadChipFile();
  void OnViolation(const std::string& text);
  void Persist();

  SimOptions options_;
  bool no_ack_;  // the "noack" fault, read at every status read
  std::unique_ptr<SimChip> chip_;
  std::vector<std::string> no_violations_;
  std::string chip_file_;
  std::optional<std::string> seen_text_;  // the chip file as last read or written
  std::string problem_;    // the last save's failure, not yet taken
  std::string reported_;   // the failure last said on standard error
  std::uint8_t data_ = 0;  // the data register as last written
  std::shared_ptr<TraceWriter> trace_;
};

std::unique_ptr<Port> MakeSimBoard(const SimOptions& options);

}  // namespace qd
