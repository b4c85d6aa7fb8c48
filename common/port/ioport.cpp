#include "common/port/ioport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace qd {

#if defined(__x86_64__) || defined(__i386__)

namespace {

class IoPort final : public Port {
 public:
  IoPort() {
    for (std::uint16_t base : kPortAddresses) {
      if (::ioperm(base, 3, 1) != 0) {
        char address[8];
        std::snprintf(address, sizeof address, "%X", base);
        throw std::runtime_error(std::string("direct port I/O (QD_BOARD=ioport) is not permitted: ") +
                                 "ioperm(" + address + "h) failed: " + std::strerror(errno) +
                                 "; run as root (CAP_SYS_RAWIO), or use QD_BOARD=ppdev");
      }
    }
  }
  void Out(std::uint16_t address, std::uint8_t value) override {
    if (Known(address)) ::outb(value, address);
  }
  std::uint8_t In(std::uint16_t address) override {
    return Known(address) ? ::inb(address) : kEmptyPortReading;
  }

 private:
  // Only the addresses ioperm granted: anything else would fault.
  static bool Known(std::uint16_t address) {
    for (std::uint16_t base : kPortAddresses) {
      if (address >= base && address < base + 3) return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Port> MakeIoPort() { return std::make_unique<IoPort>(); }

#else

std::unique_ptr<Port> MakeIoPort() {
  throw std::runtime_error(
      "direct port I/O (QD_BOARD=ioport) is only available on x86 machines; use QD_BOARD=ppdev");
}

#endif

}  // namespace qd
