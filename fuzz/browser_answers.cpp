// The directory browser's keys over any input: answers typed at the
// new-category prompt and in the not-found dialogue, moves and confirmations,
// from the listing of a caller's request on a drive that holds 8.3 names,
// long names listed by their aliases, names with characters outside the
// character table, a folder and a second drive. The first byte picks the
// request (.ASM, .HEX, .OBJ or .MSG) and whether the character table is
// there; the rest are the keys in the headless notation. Whatever the keys,
// the browser throws nothing but a run-time error or the end of its keys, a
// name it takes is one the file layer finds in the category's folder (the
// file it hands back), the function code is "0" exactly when it quits, and
// the category it remembers is the one it lists. Each answer is also put
// through CategoryFromAnswer directly, which must take any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/qddir03.h"
#include "common/console/console.h"
#include "common/glyphs/glyphs.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "common/workfiles/workfiles.h"
#include "fuzz/fuzz_root.h"
#include "setup/contents.h"

namespace fs = std::filesystem;

namespace {

struct Request {
  const char* pattern;
  const char* program;
  const char* code;
};
constexpr Request kRequests[] = {{"C:\\PIC\\*.ASM", "QDPROG02", "11"},
                                 {"C:\\ASMCNV\\*.HEX", "QDMAIN02", " 3"},
                                 {"C:\\PIC\\*.OBJ", "QDMAIN02", " 2"},
                                 {"C:\\PIC\\*.MSG", "QDMAIN02", " 10"}};
constexpr const char* kCategoryFiles[] = {"QDASM.TXT", "QDHEX.TXT", "QDOBJ.TXT", "QDMSG.TXT"};

fs::path Pic(const char* name) {
  return qdfuzz::FuzzRoot() / "C" / "PIC" / name;
}

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << "x\r\n";
}

std::string ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Setup's work files and table, and the files listed; the services every
// run uses.
std::unique_ptr<qd::Services> Prepare() {
  const fs::path root = qdfuzz::FuzzRoot();
  auto services = qd::MakeTestServices("QDDIR03", root.string(), "");
  services->errors.SetHandler(qdbrowser::BrowserErrorHandler);
  qdsetup::WriteDefaultSet(services->files, {});
  services->screen.SetRows(43);
  qd::CaptureGlyphTable(services->screen, services->files, services->errors);
  for (const char* name : {"C/PIC/QDTEST1.ASM", "C/PIC/MY_PROG.ASM", "C/PIC/A-1.ASM",
                           "C/PIC/My Long Program.asm", "C/PIC/PROG.ASM~", "C/PIC/BLINK.OBJ",
                           "C/PIC/QDMESSG1.MSG", "C/PIC/WORK/INNER.ASM", "C/ASMCNV/BLINK.HEX",
                           "C/ASMCNV/MY_PROG-1.HEX", "C/ASMCNV/FULL84.HEX", "D/WORK/FIRST.ASM"}) {
    Touch(root / name);
  }
  return services;
}

std::vector<std::string> HostLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::stringstream in(ReadHost(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 256) return 0;  // each answer lists again: keep a run short
  const Request& request = kRequests[data[0] % 4];
  const bool with_table = (data[0] & 4) == 0;
  const std::string keys(reinterpret_cast<const char*>(data) + 1, size - 1);

  // One set of services and the table for the process (making them, and
  // reading the work files, would be most of a short run); each run brings
  // its own keys and starts as the browser does on a request, with no
  // category remembered.
  static const std::unique_ptr<qd::Services> services = Prepare();
  static const qd::GlyphTable table = qd::LoadGlyphTable(services->files);
  qdbrowser::BrowserState state;
  state.Table = with_table ? table : qd::GlyphTable{};
  state.Request = request.pattern;
  state.ProgramToStart = request.program;
  state.FunctionCode = request.code;
  state.RequestTopDir = qdbrowser::TopDirectory(state.Request);
  state.Extension = qdbrowser::RequestExtension(state.Request);
  state.Category = state.Request;
  state.HomeDir = state.Category.substr(0, 3) + state.RequestTopDir;

  // The answers as typed, put through the rule directly.
  std::stringstream lines(keys);
  for (std::string answer; std::getline(lines, answer);) {
    if (!EndsWith(qdbrowser::CategoryFromAnswer(answer, state), state.Extension)) std::abort();
  }

  qd::ConsoleOptions options;
  options.program_name = "QDDIR03";
  options.on_keys_ran_out = [] { throw qd::ProgramExit{"", qd::kKeysRanOutStatus}; };
  try {
    services->console = qd::MakeHeadlessConsole(services->screen, options, keys, false);
  } catch (const std::invalid_argument&) {
    return 0;  // not in the key notation
  }
  const fs::path category_file = Pic(kCategoryFiles[data[0] % 4]);
  fs::remove(category_file);
  // The 43-row screen, white on blue, as the browser's start leaves it.
  services->screen.SetRows(43);
  services->screen.SetColour(15);
  services->screen.Clear();
  bool ended = false;
  try {
    qdbrowser::Browse(state, *services);
    ended = true;
  } catch (const qd::ProgramExit&) {
    // a key that did not come
  } catch (const qd::RuntimeError&) {
    // the error screen's case: any error but a category that names nothing
  }
  services->files.DiscardAll();

  // What Finish would hand back: a file that the file layer finds, with the
  // caller's code, or no file and "0".
  if (ended) {
    if (state.SelectedName.empty() != (state.FunctionCode == "0")) std::abort();
    if (!state.SelectedName.empty() &&
        !services->files.Exists(qdbrowser::CategoryDirectory(state.Category) +
                                state.SelectedName)) {
      std::abort();
    }
  }
  if (fs::exists(category_file)) {
    const std::vector<std::string> remembered = HostLines(category_file);
    if (remembered.size() != 1 || remembered[0] != state.Category ||
        !EndsWith(remembered[0], state.Extension)) {
      std::abort();
    }
  }
  return 0;
}
