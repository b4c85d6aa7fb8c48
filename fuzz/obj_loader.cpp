// Option 2 over any bytes as the .OBJ file: the main program's state after
// start-up on setup's work files, the file chosen at the prompt, the load and
// its statistics, and, for a file of at most 512 bytes, the confirmation
// answered Y and the words sent to the simulated board's chip and verified
// (a larger file is answered N: its load is what is new, and sending thousands
// of words bit by bit would make every run slow). Whatever the bytes, the option returns
// to the menu (or leaves the program for a key that did not come) and the
// board ends switched off. Each run has a board and chip of its own, put
// behind the port guard of services made once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/dos/errors.h"
#include "common/platform/board_off_guard.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "common/sim/board.h"
#include "fuzz/fuzz_root.h"
#include "fuzz/fuzz_services.h"
#include "main/program/program.h"
#include "main/qdmain02.h"
#include "setup/contents.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kDataRegister = 0x378;

void WriteWorkFiles() {
  static const bool written = [] {
    auto services = qd::MakeTestServices("QDSET06", qdfuzz::FuzzRoot().string(), "");
    qdsetup::DefaultSetValues values;
    values.readback_flag = 1;
    qdsetup::WriteDefaultSet(services->files, values);
    return true;
  }();
  (void)written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WriteWorkFiles();
  std::ofstream(qdfuzz::FuzzRoot() / "C" / "PIC" / "FUZZ.OBJ", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  static const std::unique_ptr<qd::Services> services =
      qd::MakeTestServices("QDMAIN02", qdfuzz::FuzzRoot().string(), "");
  // A chip kept in memory only (its file has a target of its own), straight
  // behind the guard: a layer of the target's own between them would be
  // passed twice for every bit on the wire.
  services->port = std::make_unique<qd::BoardOffGuard>(std::make_unique<qd::SimBoard>(qd::SimOptions{}));
  // The name at the prompt, the answer, then a key for each wait after it.
  qdfuzz::StartRun(*services, std::string("FUZZ\n") + (size <= 512 ? "Y" : "N") + "    ");
  // The work files as start-up reads them, once; each run starts from a copy.
  static const qdmain::MainState loaded = [] {
    qdmain::MainState state;
    qdmain::LoadWorkFiles(state, *services);
    return state;
  }();
  qdmain::MainState state = loaded;
  try {
    qdmain::ProgramFromObj(state, *services);
  } catch (const qd::ProgramExit&) {
  } catch (const qd::RuntimeError&) {
    services->files.CloseAll();
  }
  if (state.link.VerifyErrorCount < 0) std::abort();
  qdfuzz::EndRun(*services);  // the board is switched off as the program ends
  // The board's data register reads back as last written.
  if (services->port->In(kDataRegister) != 0) std::abort();
  return 0;
}
