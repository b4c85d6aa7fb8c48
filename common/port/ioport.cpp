/*
 * Reads and writes the port registers with inb and outb on x86, once ioperm has opened their
 * addresses to the process. IoPort asks for all of them when it is built and then checks each
 * access against the same table; IoPortProblem tries a single register and gives the access back.
 * On other machines both entry points only report that there is no such I/O.
 */
#include "common/port/ioport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#endif

namespace qd {

#if defined(__x86_64__) || defined(__i386__)

namespace {

// What failed when access to a register's addresses was refused, and what
// to do: root is told what it lacks, not to become root.
std::string Refused(std::uint16_t base, int error) {
  // Room enough: a 16-bit base has at most four digits.
  char address[8];
  std::snprintf(address, sizeof address, "%X", base);
  std::string text = std::string("direct port I/O (--board ioport) is not possible: ioperm(") +
                     address + "h) failed:\n  " + std::strerror(error) + ".\n";
  if (::geteuid() == 0) {
    text += "  The workbench runs as root, but without CAP_SYS_RAWIO (a container or the\n"
            "  kernel's lockdown can withhold it), or the machine has no such ports.\n";
  } else {
    text += "  Direct port I/O needs root (CAP_SYS_RAWIO): run qd with sudo.\n";
  }
  text += "  Use Linux's parallel-port driver instead: --board ppdev\n"
          "  Or work without a board, on the simulated one: --board sim\n";
  return text;
}

class IoPort final : public Port {
 public:
  IoPort() {
    for (std::uint16_t base : kPortAddresses) {
      // Three addresses from each base, such as 378h to 37Ah. One refusal is enough to throw, so
      // an IoPort that exists has access to them all.
      if (::ioperm(base, 3, 1) != 0) throw std::runtime_error(Refused(base, errno));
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
      // With base 378h, 37Ah passes and 37Bh does not; a write there is dropped and a read gives
      // 7Fh.
      if (address >= base && address < base + 3) return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Port> MakeIoPort() { return std::make_unique<IoPort>(); }

std::string IoPortProblem(int index) {
  // An index outside 1 to 3 falls back to the first register, 378h.
  const std::uint16_t base = kPortAddresses[index >= 1 && index <= 3 ? index - 1 : 0];
  // Only a trial: the access is taken away again below, so it belongs before MakeIoPort, not while
  // a port made by this thread is in use.
  if (::ioperm(base, 3, 1) != 0) return Refused(base, errno);
  ::ioperm(base, 3, 0);
  return "";
}

#else

constexpr char kNoPortIo[] =
    "direct port I/O (--board ioport) is only available on x86 machines.\n"
    "  Use Linux's parallel-port driver: --board ppdev\n"
    "  Or work without a board, on the simulated one: --board sim\n";

std::unique_ptr<Port> MakeIoPort() { throw std::runtime_error(kNoPortIo); }

std::string IoPortProblem(int) { return kNoPortIo; }

#endif

}  // namespace qd
