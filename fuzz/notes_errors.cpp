// The readers of the advice notes (QDNOTES.TXT) and the run-time error table
// (QDERRORS.TXT) over any text: the input up to its first NUL byte is the
// notes file, the rest the error table. The advice screen, the list of error
// codes and the error screen are drawn from them; a line that cannot be shown
// where it asks to be raises a run-time error, never more.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "common/dos/errors.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"
#include "main/qdmain02.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const auto pic = qdfuzz::FuzzRoot() / "C" / "PIC";
  std::ofstream(pic / "QDNOTES.TXT", std::ios::binary | std::ios::trunc) << input.substr(0, split);
  std::ofstream(pic / "QDERRORS.TXT", std::ios::binary | std::ios::trunc)
      << (split == std::string::npos ? std::string() : input.substr(split + 1));

  // Keys for each screen's wait (C from the advice screen into the list, then
  // any key), for many runs; the services are made anew when they run out.
  static std::unique_ptr<qd::Services> services;
  if (!services) {
    std::string keys;
    for (int i = 0; i < 4096; ++i) keys += "C  ";
    services = qd::MakeTestServices("QDMAIN02", qdfuzz::FuzzRoot().string(), keys);
  }
  qdmain::MainState state;
  state.link.PortBase = 0x378;
  for (int step = 0; step < 2; ++step) {
    try {
      if (step == 0) {
        state.AdviceMode = true;
        qdmain::AdviceScreen(state, *services);
      } else {
        qdmain::ShowErrorScreen(state, *services, 76);
      }
    } catch (const qd::RuntimeError&) {
      services->files.CloseAll();
    } catch (const qd::ProgramExit&) {
      services.reset();
      return 0;
    }
  }
  return 0;
}
