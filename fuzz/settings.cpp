// The launcher's command line and the settings the programs parse from it
// (with qd run's own options, the oscillator and the pin names):
// each input line is one argument after "qd". What the command line takes is
// then given to the clock, the simulated board and the ppdev port list (over
// a stand-in kernel whose devices never open). Whatever the text, a setting
// is taken or refused with std::invalid_argument or std::runtime_error, and a
// refused command line has its reason.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platform/clock.h"
#include "common/platform/settings.h"
#include "common/port/ppdev.h"
#include "common/sim/board.h"
#include "fuzz/fuzz_root.h"
#include "common/run/run.h"
#include "launcher/launcher.h"
#include "launcher/run_command.h"

namespace {

class NoDevices final : public qd::PpdevSystem {
 public:
  int Open(const std::string&) override {
    errno = ENOENT;
    return -1;
  }
  int Ioctl(int, unsigned long, void*) override {
    errno = ENOTTY;
    return -1;
  }
  int Close(int) override { return 0; }
};

template <typename Make>
void TakenOrRefused(Make make) {
  try {
    make();
  } catch (const std::invalid_argument&) {
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments{"qd"};
  std::size_t start = 0;
  while (start <= input.size() && arguments.size() < 64) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    arguments.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());

  // qd run: its own options apart, then their values as the command checks them.
  if (qdlaunch::IsRunCommand(static_cast<int>(argv.size()), argv.data())) {
    const qdlaunch::RunOptions run = qdlaunch::ParseRunArguments(static_cast<int>(argv.size()), argv.data());
    if (run.rest.empty()) std::abort();  // the launcher's arguments keep their argv[0]
    (void)qd::run::ParseOscHz(run.osc);
    for (const std::string& set : run.sets) {
      for (const qd::pic::Device& device : qd::pic::kDevices) {
        if (const auto pin = qd::run::ParsePin(device, set.substr(0, set.find('=')))) {
          if ((qd::run::PortPins(device, pin->Port) >> pin->Bit & 1) == 0) std::abort();
        }
      }
    }
  }

  const qdlaunch::CommandLine line =
      qdlaunch::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), qd::Settings{});
  if (!line.error.empty() || line.help) return 0;
  const qd::Settings& settings = line.settings;

  TakenOrRefused([&] {
    auto clock = qd::MakeClock(settings.clock);
    (void)clock->Timer();
  });
  TakenOrRefused([&] {
    qd::SimOptions options;
    if (!settings.sim_chip.empty()) options.chip = settings.sim_chip;
    options.fault = settings.sim_fault;
    options.board_dir = (qdfuzz::FuzzRoot() / "board").string();
    auto board = qd::MakeSimBoard(options);
    (void)board->In(0x379);
  });
  std::ostringstream messages;
  qd::PpdevPort port(settings.parport, std::make_shared<NoDevices>(), messages);
  for (const std::uint16_t address : {0x378, 0x379, 0x278, 0x279, 0x3BC, 0x3BD}) {
    port.Out(address, 0x00);
    // A device that cannot be opened reads as a port with nothing behind it.
    if (port.In(address) != port.In(address)) std::abort();
  }
  return 0;
}
