// Assembling a generated source of 16,000 lines: in memory (the assembler's own
// work) and as the program does it, through the DOS files of a drive root.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "assembler/assembler.h"
#include "assembler/memory_files.h"
#include "common/dos/errors.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"

namespace {

constexpr int kSourceLines = 16000;

// Joins its pieces (appending keeps the compiler's overlap warnings quiet).
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string text;
  (text.append(pieces), ...);
  return text;
}

// Equates, ".ORG 4", GOTO 5, ".ORG 5", then instructions with comments, labels
// every 20 lines and as many jumps back to them, blank and comment lines.
std::string GeneratedSource() {
  std::string source;
  int lines = 0;
  const auto add = [&](const std::string& line) {
    source.append(line).append("\r\n");
    ++lines;
  };
  add("; generated benchmark source");
  for (int i = 0; i < 60; ++i) add(Cat("REG", std::to_string(i), ":  .EQU $", std::to_string(10 + i)));
  add("W:      .EQU 0");
  add("F:      .EQU 1");
  add("STATUS: .EQU 3");
  add("#DEFINE PAGE1   BSF $03,5");
  add("        .ORG 4");
  add("        goto 5");
  add("        .ORG 5");
  std::mt19937 random(7);
  int label = 0;
  while (lines < kSourceLines - 1) {
    const int reg = static_cast<int>(random() % 60);
    switch (lines % 20) {
      case 0:
        add(Cat("L", std::to_string(++label), ":   movf REG", std::to_string(reg), ",W ; load it"));
        break;
      case 7:
        add(Cat("        goto L", std::to_string(1 + random() % label)));
        break;
      case 11:
        add("");
        break;
      case 13:
        add("; a comment line, with commas, and more");
        break;
      case 17:
        add("        PAGE1");
        break;
      default:
        add(Cat("        decfsz REG", std::to_string(reg), ",F    ; count down"));
    }
  }
  add("        .END");
  return source;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void BM_AssembleInMemory(benchmark::State& state) {
  const std::string source = GeneratedSource();
  for (auto _ : state) {
    qdprog::AssemblerState assembler;
    qdprog::MemoryAssembly memory;
    memory.source = source;
    qd::RuntimeErrors errors;
    qdprog::LoadInstructionTable(assembler);
    auto files = qdprog::MemoryFiles(memory);
    qdprog::AssembleSource(assembler, files, errors, [](int) {});
    if (assembler.ErrorCount != 0) state.SkipWithError("the generated source has errors");
    benchmark::DoNotOptimize(memory.obj.data());
  }
  state.counters["lines"] = kSourceLines;
  state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
}
BENCHMARK(BM_AssembleInMemory)->Unit(benchmark::kMillisecond);

// The whole program on a drive root: the prompt answered, the six stages with
// QDTEMP.REF, QDTEMP.LST, QDTEMP.ERR and the .OBJ on disk, the final menu.
void BM_AssembleProgram(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "qd_bench_assembler";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "C" / "PIC");
  std::ofstream(root / "C" / "PIC" / "BENCH.ASM", std::ios::binary) << GeneratedSource();
  {
    auto services = qd::MakeTestServices("QDPROG02", root.string(), "");
    qd::WriteHandOffRecord(services->files, {"C:\\PIC\\BENCH.ASM", "QDMAIN02", "0"});
    qd::DefaultFileTable defaults;
    defaults[12] = "C:\\PIC\\BENCH.ASM";
    qd::WriteDefaultFiles(services->files, defaults);
  }
  for (auto _ : state) {
    // Enter takes the default source; any other key at the final menu ends the run.
    auto services = qd::MakeTestServices("QDPROG02", root.string(), "\nX");
    try {
      qdprog::Run(*services);
    } catch (const qd::ProgramExit& exit) {
      if (exit.started != "QDMAIN02") state.SkipWithError("the run did not reach its final menu");
    }
  }
  if (std::filesystem::file_size(root / "C" / "PIC" / "BENCH.OBJ") < 2 * 10000) {
    state.SkipWithError("no .OBJ was made");
  }
  state.counters["lines"] = kSourceLines;
  state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_AssembleProgram)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
