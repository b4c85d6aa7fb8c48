/*
 * Drives the board through Linux's ppdev devices, one for each port register. Out and In go
 * through Claimed, which opens and claims a device at its first use and keeps it until the port is
 * destroyed or a call fails. Fail and Gone mark a device as failed, share one flag so that each
 * device is reported once, and may call the fault callback. The system calls pass through
 * PpdevSystem, which lets FaultyPpdev stand in front of the kernel and inject errors. PpdevProblem
 * tries the same open and claim on its own, without a PpdevPort.
 */
#include "common/port/ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace qd {

namespace {

class KernelPpdev final : public PpdevSystem {
 public:
  int Open(const std::string& path) override { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    return ::ioctl(fd, request, argument);
  }
  int Close(int fd) override { return ::close(fd); }
};

constexpr const char* kDefaultDevices[3] = {"/dev/parport0", "/dev/parport1", "/dev/parport2"};

}  // namespace

std::shared_ptr<PpdevSystem> RealPpdevSystem() { return std::make_shared<KernelPpdev>(); }

namespace {

// Gives exactly three paths. An empty or absent item takes the default of its place, so
// ",/dev/parport5" gives parport0, parport5 and parport2; items after the third are ignored.
std::vector<std::string> DevicePaths(const std::string& devices) {
  std::vector<std::string> named;
  std::stringstream list(devices);
  for (std::string item; std::getline(list, item, ',');) named.push_back(item);
  std::vector<std::string> paths(3);
  for (std::size_t i = 0; i < 3; ++i) {
    paths[i] = i < named.size() && !named[i].empty() ? named[i] : kDefaultDevices[i];
  }
  return paths;
}

// What to do about a device that cannot be used, by what failed.
std::string Remedies(bool opening, int error) {
  std::string text;
  if (opening) {
    text += "  Load the parallel-port driver: sudo modprobe parport_pc ppdev\n"
            "  Get read-write access to the device: sudo adduser $USER lp, then log in again\n";
  }
  // EBUSY means another user of the port only when the claim fails, hence the test on opening.
  if (!opening && error == EBUSY) text += "  Another program is using the port: end it first\n";
  text += "  Name the device of each port register: --parport LIST (QD_PARPORT)\n";
  text += "  Or work without a board, on the simulated one: --board sim\n";
  return text;
}

}  // namespace

PpdevPort::PpdevPort(const std::string& devices, std::shared_ptr<PpdevSystem> system,
                     std::ostream& messages)
    : system_(std::move(system)), messages_(messages), devices_(3) {
  const std::vector<std::string> paths = DevicePaths(devices);
  for (std::size_t i = 0; i < 3; ++i) devices_[i].path = paths[i];
}

std::string PpdevPort::Reported() const {
  std::string paths;
  for (const Device& device : devices_) {
    if (device.reported) paths += (paths.empty() ? "" : ",") + device.path;
  }
  return paths;
}

// Takes a list in the form Reported returns and marks those devices as already told, so their
// messages are not printed again. Paths that match no device are skipped.
void PpdevPort::KnownReported(const std::string& paths) {
  std::stringstream list(paths);
  for (std::string path; std::getline(list, path, ',');) {
    for (Device& device : devices_) {
      if (device.path == path) device.reported = true;
    }
  }
}

// With unusable_too, a device that cannot be opened or claimed calls fault as well; without it,
// only one that fails after being claimed does.
void PpdevPort::OnFault(std::function<void()> fault, bool unusable_too) {
  fault_ = std::move(fault);
  unusable_is_fault_ = unusable_too;
}

PpdevPort::~PpdevPort() {
  for (Device& device : devices_) {
    // Only a claimed device holds an open descriptor: the failure paths close theirs themselves.
    if (device.state != State::kClaimed) continue;
    system_->Ioctl(device.fd, PPRELEASE, nullptr);
    system_->Close(device.fd);
  }
}

// step goes into the message and also picks the remedies, by comparison with "open", so that word
// must stay the same in Claimed.
void PpdevPort::Fail(Device& device, const char* step, int error) {
  device.state = State::kFailed;
  if (!device.reported) {
    device.reported = true;
    messages_ << "quarden: cannot " << step << " the parallel port " << device.path << ": "
              << std::strerror(error) << ";\n  it reads as a port with nothing behind it.\n"
              << Remedies(std::strcmp(step, "open") == 0, error) << std::flush;
  }
  // The callback comes last, when the state and failed_device_ are already set for it to look at.
  if (unusable_is_fault_ && fault_) {
    failed_device_ = device.path;
    fault_();
  }
}

// Finds the device for an address, or null when there is none to use. Out asks for the base itself
// and In for base + 1, so with 378h only a write to 378h and a read of 379h reach the device;
// other addresses match nothing.
PpdevPort::Device* PpdevPort::Claimed(std::uint16_t address, bool status) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (address != kPortAddresses[i] + (status ? 1 : 0)) continue;
    Device& device = devices_[i];
    // Where an unusable device is a fault, each use tries it again: nothing
    // may pass as sent to a board that never got it, and one plugged in
    // since is taken.
    if (device.state == State::kFailed && unusable_is_fault_) device.state = State::kUnused;
    if (device.state == State::kUnused) {
      device.fd = system_->Open(device.path);
      if (device.fd < 0) {
        Fail(device, "open", errno);
        return nullptr;
      }
      // Exclusive use is asked for but not insisted on: another driver sharing
      // the port (lp) is no reason to refuse the board.
      system_->Ioctl(device.fd, PPEXCL, nullptr);
      if (system_->Ioctl(device.fd, PPCLAIM, nullptr) < 0) {
        // Saved before Close, which may change errno.
        int error = errno;
        system_->Close(device.fd);
        device.fd = -1;
        Fail(device, "claim", error);
        return nullptr;
      }
      device.state = State::kClaimed;
    }
    // A device that failed earlier and is not to be retried ends here as null, without a new open.
    return device.state == State::kClaimed ? &device : nullptr;
  }
  return nullptr;
}

void PpdevPort::Out(std::uint16_t address, std::uint8_t value) {
  if (Device* device = Claimed(address, false)) {
    // PPWDATA takes the address of an unsigned char, so the value is copied into one.
    unsigned char data = value;
    if (system_->Ioctl(device->fd, PPWDATA, &data) < 0) Gone(*device, errno);
  }
}

// A claimed device that no longer takes its register calls: it is let go,
// said once, and reported as the device fault it is.
void PpdevPort::Gone(Device& device, int error) {
  // Closing and leaving the claimed state go together: the destructor then passes this device by,
  // and its descriptor is not closed twice.
  system_->Close(device.fd);
  device.fd = -1;
  device.state = State::kFailed;
  if (!device.reported) {
    device.reported = true;
    messages_ << "quarden: the parallel port " << device.path
              << " stopped answering: " << std::strerror(error) << "\n" << std::flush;
  }
  // Unlike in Fail, this does not depend on unusable_is_fault_: losing a device already in use is
  // a fault either way.
  if (fault_) {
    failed_device_ = device.path;
    fault_();
  }
}

std::uint8_t PpdevPort::In(std::uint16_t address) {
  Device* device = Claimed(address, true);
  if (device == nullptr) return kEmptyPortReading;
  unsigned char status = 0;
  if (system_->Ioctl(device->fd, PPRSTATUS, &status) < 0) {
    Gone(*device, errno);
    return kEmptyPortReading;
  }
  // PPRSTATUS hands back the status register as the hardware presents it, BUSY
  // (bit 7) still inverted: exactly what a DOS INP of base+1 returns, which is
  // what the programs expect, so it passes through unchanged.
  return status;
}

namespace {

// Passes each call on to the wrapped system, except those the chosen fault makes fail, with errno
// set as a kernel call would leave it.
class FaultyPpdev final : public PpdevSystem {
 public:
  FaultyPpdev(std::shared_ptr<PpdevSystem> kernel, PpdevFault fault)
      : kernel_(std::move(kernel)), fault_(fault) {}
  int Open(const std::string& path) override {
    // Once the device has vanished, opening it again fails too. After an I/O error, opening still
    // works but the register calls go on failing.
    if (fault_.kind == PpdevFault::Kind::kNoDevice && struck_) {
      errno = ENXIO;
      return -1;
    }
    return kernel_->Open(path);
  }
  int Ioctl(int fd, unsigned long request, void* argument) override {
    if (request == PPCLAIM && fault_.kind == PpdevFault::Kind::kClaimRefused) {
      errno = EBUSY;
      return -1;
    }
    const bool register_call = request == PPWDATA || request == PPRSTATUS;
    // Lets `after` register calls through and fails from the next one on: with 2, the third call
    // fails. struck_ is tested first, so the count stops once the fault has struck.
    if (register_call && (fault_.kind == PpdevFault::Kind::kIoError || fault_.kind == PpdevFault::Kind::kNoDevice) &&
        (struck_ || calls_++ >= fault_.after)) {
      struck_ = true;
      errno = fault_.kind == PpdevFault::Kind::kIoError ? EIO : ENXIO;
      return -1;
    }
    return kernel_->Ioctl(fd, request, argument);
  }
  int Close(int fd) override { return kernel_->Close(fd); }

 private:
  std::shared_ptr<PpdevSystem> kernel_;
  PpdevFault fault_;
  int calls_ = 0;
  bool struck_ = false;
};

}  // namespace

std::shared_ptr<PpdevSystem> WithPpdevFault(std::shared_ptr<PpdevSystem> kernel, PpdevFault fault) {
  return std::make_shared<FaultyPpdev>(std::move(kernel), fault);
}

std::unique_ptr<PpdevPort> MakePpdevPort(const std::string& devices, std::ostream& messages) {
  return std::make_unique<PpdevPort>(devices, RealPpdevSystem(), messages);
}

// Returns the reason the register's device cannot be used, or "" when it can. An index out of
// range is clamped: 0 is taken as 1, and 9 as 3.
std::string PpdevProblem(const std::string& devices, int index, PpdevSystem& system) {
  const std::string path = DevicePaths(devices)[static_cast<std::size_t>(std::clamp(index, 1, 3) - 1)];
  char register_name[48];
  std::snprintf(register_name, sizeof register_name, " (port register %d, %Xh)", std::clamp(index, 1, 3),
                kPortAddresses[std::clamp(index, 1, 3) - 1]);
  const int fd = system.Open(path);
  if (fd < 0) {
    // Kept at once, as building the message may change errno.
    const int error = errno;
    return "the board cannot be reached: cannot open " + path + register_name + ":\n  " +
           std::strerror(error) + ".\n" + Remedies(true, error);
  }
  system.Ioctl(fd, PPEXCL, nullptr);
  if (system.Ioctl(fd, PPCLAIM, nullptr) < 0) {
    const int error = errno;
    system.Close(fd);
    // These two errors come from a file that opened but does not know the claim request, so their
    // system text would say little.
    std::string why = error == ENOTTY || error == EINVAL ? "it is not a parallel port"
                                                         : std::strerror(error);
    return "the board cannot be reached: cannot claim " + path + register_name + ":\n  " + why +
           ".\n" + Remedies(false, error);
  }
  // The trial leaves the port free for whoever claims it next.
  system.Ioctl(fd, PPRELEASE, nullptr);
  system.Close(fd);
  return "";
}

}  // namespace qd
