// The ppdev backend: Linux's parallel-port devices, one per port register.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "common/port/port.h"

namespace qd {

// The few system calls the backend makes, so tests can stand in for the kernel.
class PpdevSystem {
 public:
  virtual ~PpdevSystem() = default;
  virtual int Open(const std::string& path) = 0;  // a descriptor, or -1 with errno set
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;  // -1 with errno
  virtual int Close(int fd) = 0;
};

// The kernel's own calls.
std::shared_ptr<PpdevSystem> RealPpdevSystem();

// Port registers 1, 2, 3 (378h/379h, 278h/279h, 3BCh/3BDh: data and status)
// are the devices of the comma-separated list (QD_PARPORT; "" means
// /dev/parport0,/dev/parport1,/dev/parport2). A device is opened and claimed on
// its first use and kept claimed until the port is destroyed. A device that
// cannot be opened or claimed reads as a port with nothing behind it, with one
// message on `messages` the first time.
class PpdevPort final : public Port {
 public:
  PpdevPort(const std::string& devices, std::shared_ptr<PpdevSystem> system,
            std::ostream& messages);
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  void Out(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t In(std::uint16_t address) override;

  // Called when a device cannot be used: one that cannot be opened or claimed
  // (when `unusable_too`; it is then tried again at its next use, and fails
  // again until it can be used), and one that stopped answering after it was
  // claimed (unplugged, its driver gone). The device then reads as a port with
  // nothing behind it; the call may throw (the programs raise device fault).
  // Each device's failure is said on `messages` once.
  void OnFault(std::function<void()> fault, bool unusable_too);

  // The devices whose failure has been said, comma-separated, so that the
  // programs a run hands on to say it once for the run; Reported gives them
  // for the next, KnownReported takes them from the last.
  std::string Reported() const;
  void KnownReported(const std::string& paths);

  // The device of the last fault raised ("" before any), for the report
  // that names it.
  const std::string& FailedDevice() const { return failed_device_; }

 private:
  enum class State { kUnused, kClaimed, kFailed };
  struct Device {
    std::string path;
    State state = State::kUnused;
    int fd = -1;
    bool reported = false;  // its failure has been said
  };
  // The device of a register's data or status address, claimed; null when it
  // cannot be used or the address is neither.
  Device* Claimed(std::uint16_t address, bool status);
  void Fail(Device& device, const char* step, int error);
  void Gone(Device& device, int error);

  std::shared_ptr<PpdevSystem> system_;
  std::ostream& messages_;
  std::vector<Device> devices_;
  std::function<void()> fault_;
  bool unusable_is_fault_ = false;
  std::string failed_device_;
};

std::unique_ptr<PpdevPort> MakePpdevPort(const std::string& devices, std::ostream& messages);

// A fault injected between the backend and the kernel, to see what a user
// sees when a real board fails in the middle of a job.
struct PpdevFault {
  enum class Kind {
    kNone,
    kIoError,       // from the `after`-th register call on, each fails with EIO (the adapter's fault)
    kNoDevice,      // the same with ENXIO, and the device no longer opens (the adapter pulled out)
    kClaimRefused,  // every claim refused with EBUSY: another driver holds the port
  };
  Kind kind = Kind::kNone;
  int after = 0;  // register calls (data writes, status reads) that go through first
};
std::shared_ptr<PpdevSystem> WithPpdevFault(std::shared_ptr<PpdevSystem> kernel, PpdevFault fault);

// Why the device of port register `index` (1 to 3) cannot be opened and
// claimed, with the remedies, in lines of at most 80 columns; "" when it can.
// The device is released and closed again.
std::string PpdevProblem(const std::string& devices, int index, PpdevSystem& system);

}  // namespace qd
