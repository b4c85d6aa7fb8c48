// The file prompt over any answers: the first byte picks the function (2, 3,
// 4, 5, 8, 9 or S), the rest are the keys in the headless notation, typed at
// its source selection screen on setup's work files, with files, long names
// and folders to find on two drives. Whatever is typed, the screen returns
// the menu choice or a file the file layer finds, not empty, with the
// function's own extension and a base name that is a bare name; it hands over
// to the browser only for "D"; and it creates and deletes nothing. Each
// answer is also put through TypedFileName directly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/dos/typed_name.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"
#include "main/qdmain02.h"
#include "main/select.h"
#include "setup/contents.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFunctions[] = {2, 3, 4, 5, 8, 9, 10};

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Setup's work files and the files to find, once per process.
void Prepare() {
  static const bool prepared = [] {
    const fs::path root = qdfuzz::FuzzRoot();
    auto services = qd::MakeTestServices("QDSET06", root.string(), "");
    qdsetup::WriteDefaultSet(services->files, {});
    for (const char* name : {"C/PIC/QDTEST1.ASM", "C/PIC/QDTEST1.OBJ", "C/PIC/QDMESSG1.MSG",
                             "C/PIC/MY_PROG-1.OBJ", "C/PIC/WORK/T.OBJ", "C/ASMCNV/BIG877.HEX",
                             "C/ASMCNV/My Prog.asm", "D/MY.DIR/X.HEX", "D/MY.DIR/X.ASM"}) {
      Put(root / name, ":00000001FF\r\n");
    }
    Put(root / "C/PIC/EMPTY.OBJ", "");
    Put(root / "C/PIC/BIG.MSG", std::string(40000, 'x'));
    return true;
  }();
  (void)prepared;
}

// Every entry under the drive root, to see that nothing came or went.
std::size_t Entries() {
  std::size_t count = 0;
  for (auto it = fs::recursive_directory_iterator(qdfuzz::FuzzRoot());
       it != fs::recursive_directory_iterator(); ++it) {
    ++count;
  }
  return count;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256) return 0;
  Prepare();
  const int function = kFunctions[data[0] % 7];
  const std::string keys(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::stringstream lines(keys);
  for (std::string answer; std::getline(lines, answer);) {
    const auto typed = qd::TypedFileName(answer, "C:\\PIC\\");
    if (!typed) continue;
    if (typed->name.empty() || typed->name.find_first_of("\\/.") != std::string::npos ||
        !EndsWith(typed->typed, typed->name) || !EndsWith(typed->stem, typed->typed)) {
      std::abort();
    }
  }

  std::unique_ptr<qd::Services> services;
  try {
    services = qd::MakeTestServices("QDMAIN02", qdfuzz::FuzzRoot().string(), keys);
  } catch (const std::invalid_argument&) {
    return 0;  // not in the key notation
  }
  // The work files as start-up reads them, once; each run starts from a copy.
  static const qdmain::MainState loaded = [&services] {
    qdmain::MainState state;
    qdmain::LoadWorkFiles(state, *services);
    return state;
  }();
  static const std::size_t entries = Entries();
  qdmain::MainState state = loaded;
  const qdmain::SourceRequest request = qdmain::FileRequest(state, function, "FUZZ");
  const auto row = static_cast<std::size_t>(function);

  qdmain::SourceChoice choice;
  qd::ProgramExit exit;
  bool returned = false;
  try {
    choice = qdmain::SelectSourceFile(state, *services, request);
    returned = true;
  } catch (const qd::ProgramExit& e) {
    exit = e;  // the browser started, or a key that did not come
  }
  services->files.CloseAll();
  if (!exit.started.empty() && exit.started != "QDDIR03") std::abort();
  if (returned && choice.ChosenFile != qdmain::kMenuChoice) {
    if (!services->files.Exists(choice.ChosenFile) || choice.FileSize <= 0 ||
        !EndsWith(choice.ChosenFile, state.FunctionFacts.SourceExt[row]) ||
        choice.SourceBaseName.empty() ||
        choice.SourceBaseName.find_first_of("\\/.") != std::string::npos) {
      std::abort();
    }
    const bool loads = function == 2 || function == 5 || function == 10;
    if (loads && choice.LoadedText.size() != static_cast<std::size_t>(choice.FileSize))
      std::abort();
  }
  services.reset();
  if (Entries() != entries) std::abort();
  // The browser's hand-over is the one file the prompt writes: put it back.
  if (exit.started == "QDDIR03") {
    std::ofstream(qdfuzz::FuzzRoot() / "C" / "PIC" / "QDFILE.TXT", std::ios::binary)
        << "C:\\PIC\\QDTEST1.ASM\r\nQDMAIN02\r\n0\r\n";
  }
  return 0;
}
