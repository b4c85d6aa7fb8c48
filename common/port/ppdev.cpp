#include "common/port/ppdev.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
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

PpdevPort::PpdevPort(const std::string& devices, std::shared_ptr<PpdevSystem> system,
                     std::ostream& messages)
    : system_(std::move(system)), messages_(messages), devices_(3) {
  std::vector<std::string> named;
  std::stringstream list(devices);
  for (std::string item; std::getline(list, item, ',');) named.push_back(item);
  for (std::size_t i = 0; i < 3; ++i) {
    devices_[i].path = i < named.size() && !named[i].empty() ? named[i] : kDefaultDevices[i];
  }
}

PpdevPort::~PpdevPort() {
  for (Device& device : devices_) {
    if (device.state != State::kClaimed) continue;
    system_->Ioctl(device.fd, PPRELEASE, nullptr);
    system_->Close(device.fd);
  }
}

void PpdevPort::Fail(Device& device, const char* step, int error) {
  device.state = State::kFailed;
  messages_ << "quarden: cannot " << step << " the parallel port " << device.path << ": "
            << std::strerror(error) << "; it reads as a port with nothing behind it.\n"
            << "  Load the driver (sudo modprobe parport_pc ppdev), and give your user read-write"
               " access to the device (sudo adduser $USER lp, then log in again), or name the"
               " right devices with QD_PARPORT.\n"
            << std::flush;
}

PpdevPort::Device* PpdevPort::Claimed(std::uint16_t address, bool status) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (address != kPortAddresses[i] + (status ? 1 : 0)) continue;
    Device& device = devices_[i];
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
        int error = errno;
        system_->Close(device.fd);
        device.fd = -1;
        Fail(device, "claim", error);
        return nullptr;
      }
      device.state = State::kClaimed;
    }
    return device.state == State::kClaimed ? &device : nullptr;
  }
  return nullptr;
}

void PpdevPort::Out(std::uint16_t address, std::uint8_t value) {
  if (Device* device = Claimed(address, false)) {
    unsigned char data = value;
    system_->Ioctl(device->fd, PPWDATA, &data);
  }
}

std::uint8_t PpdevPort::In(std::uint16_t address) {
  Device* device = Claimed(address, true);
  if (device == nullptr) return kEmptyPortReading;
  unsigned char status = 0;
  if (system_->Ioctl(device->fd, PPRSTATUS, &status) < 0) return kEmptyPortReading;
  // PPRSTATUS hands back the status register as the hardware presents it, BUSY
  // (bit 7) still inverted: exactly what a DOS INP of base+1 returns, which is
  // what the programs expect, so it passes through unchanged.
  return status;
}

std::unique_ptr<Port> MakePpdevPort(const std::string& devices) {
  return std::make_unique<PpdevPort>(devices, RealPpdevSystem(), std::cerr);
}

}  // namespace qd
