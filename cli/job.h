// What every command that works on the chip goes through: the device, the
// services without a screen, the board held for the job, the read-back the
// job needs, the pace of its waits, a signal that stops it, and the board
// switched off at its end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/progress.h"
#include "common/pic/devices.h"
#include "common/programmer/core.h"

namespace qd {
struct Services;
}

namespace qdcli {

// Thrown by a command for the one line it ends with on standard error.
struct CommandFailure {
  int status;
  std::string message;
};

// The options of one command, checked: a bad one fails with kBadInput.
struct JobOptions {
  bool verify = true;       // --no-verify clears it
  bool chip_pace = true;    // --pace chip (the default) or seed
  double wait_seconds = 0;  // --wait SECONDS
  bool quiet = false;       // --quiet
  bool verbose = false;     // --verbose, -v
  bool keep_eeprom = false; // --keep-eeprom
  // --only: the memories to write, none given meaning all of the file's.
  bool only = false;
  bool only_program = false, only_eeprom = false, only_config = false, only_ids = false;
  bool force = false;       // --force: go on with a chip other than --chip names
};
JobOptions ReadJobOptions(const Invocation& invocation);

// The device the command works on: --chip, else the simulated socket's chip
// or, on a real board, the device chosen last in QDFACTS.TXT (a successor
// chosen on the menu's successors page in its place). The chip's ID may
// change it (ChipJob::CheckSocket).
// With `by_id` given, a real board with no device chosen yet gives a
// stand-in and sets it: the chip's ID must name the chip, else exit 2.
const qd::pic::Device& ChooseDevice(const Invocation& invocation, bool* by_id = nullptr);

// The wait after each programming cycle (and after the erase), in
// nanoseconds: the chip's own published time, or the workbench's 10 ms.
std::int64_t ProgramWaitNs(const qd::pic::Device& device, bool chip_pace);
std::int64_t EraseWaitNs(const qd::pic::Device& device, bool chip_pace);
// The same for a data EEPROM byte: its own cycle where longer than a word's.
std::int64_t EepromWaitNs(const qd::pic::Device& device, bool chip_pace);

class ChipJob {
 public:
  // Checks the options and the device, then the board: a port that cannot be
  // used fails with kBoardUnusable before anything is sent.
  ChipJob(const Invocation& invocation, std::ostream& err);
  ~ChipJob();
  ChipJob(const ChipJob&) = delete;
  ChipJob& operator=(const ChipJob&) = delete;

  // Holds the board (waiting up to --wait), brings the simulated chip up to
  // date and, when the job reads the chip back, makes sure the board does
  // and takes the chip in the socket by its ID (CheckSocket).
  // A job that needs no read-back (qd program --no-verify) probes for it
  // with `probe_readback` and, on a board that reads back, still takes the
  // chip by its ID. Without an ID and with no device chosen, exit 2.
  void Begin(bool needs_readback, bool check_socket = true, bool probe_readback = false);
  // With the board reading back, the chip in the socket by its ID word
  // (2006h), as the menu's jobs take it: the device named or chosen, its
  // successor (said on `err` and used with its own algorithm), a chip
  // without an ID (taken as the device), another chip (with --chip: exit 1
  // naming both unless --force; without: the chip found), an unknown ID (the
  // device, said on `err`). Nothing answering fails with kBoardUnusable.
  // Leaves the board in programming mode at 2007h. Without read-back, nothing.
  void CheckSocket();
  // The progress bar and the stop request for the core.
  qd::programmer::JobControl Control();
  // The board off (08h, then 00h) and let go; a job stopped by a signal
  // fails here with 128 + the signal, `stopped` saying where.
  void End(const std::string& stopped = "");

  const qd::pic::Device& Device() const { return *device_; }
  const JobOptions& Options() const { return options_; }
  qd::programmer::LinkState& Link() { return link_; }
  qd::Services& Services() { return *services_; }
  // Whether a signal asks the job to stop.
  bool StopRequested() const;
  // Seconds on the programs' clock since Begin.
  double Seconds();
  // With --verbose, "qd: 0.012 s  erasing" on standard error.
  void Phase(const std::string& what);

 private:
  void UseDevice(const qd::pic::Device& device);

  JobOptions options_;
  // No device named or chosen: the chip's ID is to name it. Set while
  // device_ is made, so it comes first.
  bool by_id_ = false;
  const qd::pic::Device* device_;
  bool chip_given_;
  std::unique_ptr<qd::Services> services_;
  qd::programmer::LinkState link_;
  std::ostream& err_;
  std::unique_ptr<ProgressBar> bar_;
  std::int64_t started_ns_ = 0;
  bool begun_ = false;
  bool ended_ = false;
  // The pass last said by --verbose.
  bool phase_seen_ = false;
  qd::programmer::ChipPart phase_part_ = qd::programmer::ChipPart::kProgram;
  qd::programmer::JobPass phase_pass_ = qd::programmer::JobPass::kSending;
};

// "word 0005h" style: four upper-case hexadecimal digits and "h".
std::string Hex4h(int value);
std::string Hex2h(int value);
// The one line a job ends with when it was stopped after `done` of `total`
// units: "after 321 of 8192 program words".
std::string StoppedAfter(int done, int total, const std::string& units);

// "1 word", "21 words".
std::string Count(int n, const std::string& singular, const std::string& plural);

}  // namespace qdcli
