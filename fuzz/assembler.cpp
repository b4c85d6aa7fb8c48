// The in-memory assembly over any text as the source. The first byte picks
// whether run-time errors resume (as the error screen's retry does) or unwind
// (bit 0) and how often the source text is repeated (bits 1-4: n up to 10
// gives 2^n times, at most 16 KB of source in all; 11 to 15 give once), so
// that short inputs reach the table limits (1,000 labels) and the line limit
// (16 lines 1,024 times) while most runs stay short; the rest up to a NUL
// byte is the source, after it the include file A.INC.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "common/dos/errors.h"
#include "common/text/text.h"

namespace {

constexpr char kIncludePath[] = "C:\\PIC\\A.INC";

// The files of one run in memory. QDTEMP.REF is kept, since stage 5 reads it
// back; the error file, the listing and the .OBJ are made as in any run and
// let go, for keeping thousands of their lines only to free them took a
// fifth of a run.
struct RunFiles {
  std::string source, include;
  bool has_include = false;
  bool source_given = false, include_given = false;
  std::vector<std::string> ref;
  std::size_t ref_next = 0;
};

qdprog::AssemblyFiles FilesOf(RunFiles& run) {
  qdprog::AssemblyFiles files;
  // Each file is one block, given once.
  files.read_main = [&run] {
    if (run.source_given) return std::string();
    run.source_given = true;
    return std::move(run.source);
  };
  files.read_include = [&run] {
    if (run.include_given) return std::string();
    run.include_given = true;
    return run.include;
  };
  files.open_include = [&run](const std::string& path) {
    if (!run.has_include || qd::Upper(path) != kIncludePath) return false;
    run.include_given = false;
    return true;
  };
  files.close_include = [] {};
  files.write_ref = [&run](const std::string& line) { run.ref.push_back(line); };
  files.end_reading = [] {};
  files.open_outputs = [&run] { run.ref_next = 0; };
  files.ref_at_end = [&run] { return run.ref_next >= run.ref.size(); };
  // Read back once, from the top: each line can be handed over.
  files.read_ref = [&run] { return std::move(run.ref[run.ref_next++]); };
  files.write_err = [](const std::string&) {};
  files.write_lst = [](const std::string&) {};
  files.write_obj = [](const std::string&) {};
  files.show_error_count = [](int) {};
  files.date = [] { return std::string("01-01-2000"); };
  files.time = [] { return std::string("12:00:00"); };
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool resume = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = input.find('\0');

  qdprog::AssemblerState state;
  RunFiles run;
  const std::string text = input.substr(0, split);
  constexpr std::size_t kMostSourceBytes = 16384;
  const unsigned power = (data[0] >> 1) & 15;
  const std::size_t asked = power <= 10 ? std::size_t{1} << power : 1;
  const std::size_t repeats = std::max<std::size_t>(1, std::min(asked, kMostSourceBytes / std::max<std::size_t>(text.size(), 1)));
  run.source.reserve(text.size() * repeats);
  for (std::size_t r = 0; r < repeats; ++r) run.source += text;
  if (split != std::string::npos) {
    run.include = input.substr(split + 1);
    run.has_include = true;
  }
  qd::RuntimeErrors errors;
  if (resume) errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
  state.SourcePath = "C:\\PIC\\FUZZ.ASM";
  try {
    qdprog::LoadInstructionTable(state);
    auto files = FilesOf(run);
    qdprog::AssembleSource(state, files, errors, [](int) {});
  } catch (const qd::RuntimeError&) {
    // An unwound run-time error: the program shows its error screen.
  }
  // The tables never grow past the limits the assembler reports as errors.
  if (state.EquateCount > qdprog::kMaxEquates || state.DefineCount > qdprog::kMaxDefines ||
      state.LabelCount > qdprog::kMaxLabels || state.JumpCount > qdprog::kMaxJumps) {
    std::abort();
  }
  return 0;
}
