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

#include "assembler/assembler.h"
#include "assembler/memory_files.h"
#include "common/dos/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool resume = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t split = input.find('\0');

  qdprog::AssemblerState state;
  qdprog::MemoryAssembly memory;
  const std::string text = input.substr(0, split);
  constexpr std::size_t kMostSourceBytes = 16384;
  const unsigned power = (data[0] >> 1) & 15;
  const std::size_t asked = power <= 10 ? std::size_t{1} << power : 1;
  const std::size_t repeats = std::max<std::size_t>(1, std::min(asked, kMostSourceBytes / std::max<std::size_t>(text.size(), 1)));
  memory.source.reserve(text.size() * repeats);
  for (std::size_t r = 0; r < repeats; ++r) memory.source += text;
  if (split != std::string::npos) memory.includes["C:\\PIC\\A.INC"] = input.substr(split + 1);
  qd::RuntimeErrors errors;
  if (resume) errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
  state.SourcePath = "C:\\PIC\\FUZZ.ASM";
  try {
    qdprog::LoadInstructionTable(state);
    auto files = qdprog::MemoryFiles(memory);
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
