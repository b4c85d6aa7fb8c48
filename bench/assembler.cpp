// The assembler on generated sources of 1,000 to 16,000 lines: in memory (its
// own work), as the program does it in-process through the DOS files of a drive
// root, and as a whole process side by side with gpasm on the same program,
// checking that both give the same words.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/memory_files.h"
#include "common/dos/errors.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "common/workfiles/workfiles.h"
#include "bench/whole_process.h"

namespace fs = std::filesystem;

namespace {

using qdbench::Dialect;
using qdbench::GeneratedSource;
using qdbench::Spawn;

constexpr int kFullLines = 16000;

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A drive root whose assembler default source is C:\PIC\BENCH.ASM.
fs::path DriveRoot(const std::string& name, const std::string& source) {
  const fs::path root = fs::temp_directory_path() / name;
  fs::remove_all(root);
  fs::create_directories(root / "C" / "PIC");
  WriteFile(root / "C" / "PIC" / "BENCH.ASM", source);
  auto services = qd::MakeTestServices("QDPROG02", root.string(), "");
  qd::WriteHandOffRecord(services->files, {"C:\\PIC\\BENCH.ASM", "QDMAIN02", "0"});
  qd::DefaultFileTable defaults;
  defaults[12] = "C:\\PIC\\BENCH.ASM";
  qd::WriteDefaultFiles(services->files, defaults);
  return root;
}

void BM_AssembleInMemory(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const std::string source = GeneratedSource(lines, Dialect::kOurs);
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
  state.counters["lines"] = lines;
  state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
  state.SetComplexityN(lines);
}
BENCHMARK(BM_AssembleInMemory)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(kFullLines)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The whole program in-process on a drive root: the prompt answered, the six
// stages with QDTEMP.REF, QDTEMP.LST, QDTEMP.ERR and the .OBJ on disk, the final menu.
void BM_AssembleProgram(benchmark::State& state) {
  const fs::path root = DriveRoot("qd_bench_assembler", GeneratedSource(kFullLines, Dialect::kOurs));
  for (auto _ : state) {
    // Enter takes the default source; any other key at the final menu ends the run.
    auto services = qd::MakeTestServices("QDPROG02", root.string(), "\nX");
    try {
      qdprog::Run(*services);
    } catch (const qd::ProgramExit& exit) {
      if (exit.started != "QDMAIN02") state.SkipWithError("the run did not reach its final menu");
    }
  }
  if (fs::file_size(root / "C" / "PIC" / "BENCH.OBJ") < 2 * 7000) state.SkipWithError("no .OBJ was made");
  state.counters["lines"] = kFullLines;
  state.counters["peak_kB"] = static_cast<double>(PeakKilobytes());
  fs::remove_all(root);
}
BENCHMARK(BM_AssembleProgram)->Unit(benchmark::kMillisecond);

// gpasm's program words from location 4 on, out of its Intel HEX file.
std::vector<int> HexWords(const std::string& hex) {
  std::vector<int> words;
  std::istringstream lines(hex);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 11 || line[0] != ':') continue;
    const auto byte = [&line](std::size_t at) { return std::stoi(line.substr(at, 2), nullptr, 16); };
    const int count = byte(1), address = (byte(3) << 8) | byte(5), type = byte(7);
    if (type != 0) continue;
    for (int i = 0; i + 1 < count; i += 2) {
      const int location = (address + i) / 2;
      if (location < 4) continue;
      if (static_cast<int>(words.size()) < location - 3) words.resize(location - 3, 0);
      words[location - 4] = byte(9 + 2 * i) | (byte(11 + 2 * i) << 8);
    }
  }
  return words;
}

// The .OBJ's words: high byte first from location 4, then CR LF.
std::vector<int> ObjWords(const std::string& obj) {
  std::vector<int> words;
  for (std::size_t i = 0; i + 1 < obj.size() - std::min<std::size_t>(2, obj.size()); i += 2)
    words.push_back((static_cast<unsigned char>(obj[i]) << 8) | static_cast<unsigned char>(obj[i + 1]));
  return words;
}

// QDPROG02 and gpasm as whole processes on the same program, one after the
// other in every iteration. The time reported is QDPROG02's; the counters give
// both means and their ratio. Both must give the same words.
void BM_WholeProcessAgainstGpasm(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  const fs::path root = DriveRoot("qd_bench_gpasm_" + std::to_string(lines),
                                  GeneratedSource(lines, Dialect::kOurs));
  const fs::path work = root / "gpasm";
  fs::create_directories(work);
  WriteFile(work / "bench.asm", GeneratedSource(lines, Dialect::kGpasm));
  WriteFile(work / "keys", "\n");  // Enter takes the default source; then the keys run out
  const std::string qdprog = qd::ExecutableDirectory() + "/qdprog02";
  const std::vector<std::string> gpasm = {"gpasm", "-q", "-p", "p16f877", "-r", "dec", "-w", "2",
                                          "-o", (work / "bench.hex").string(),
                                          (work / "bench.asm").string()};
  const std::vector<std::string> env = {"QD_ROOT=" + root.string(), "QD_DISPLAY=headless",
                                        "QD_SCREEN_LOG=", "QD_SCREEN_PNG="};
  if (Spawn({"gpasm", "-v"}, work / "keys", {}) != 0) {
    state.SkipWithError("gpasm is not installed");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double gpasm_seconds = 0, ours_seconds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const int gpasm_status = Spawn(gpasm, work / "keys", {});
    const auto between = Clock::now();
    const int ours_status = Spawn({qdprog}, work / "keys", env);
    const auto end = Clock::now();
    if (gpasm_status != 0) state.SkipWithError("gpasm failed");
    if (ours_status != qd::kKeysRanOutStatus) state.SkipWithError("QDPROG02 did not reach its final menu");
    const double ours = std::chrono::duration<double>(end - between).count();
    gpasm_seconds += std::chrono::duration<double>(between - start).count();
    ours_seconds += ours;
    state.SetIterationTime(ours);
  }
  const std::vector<int> ours = ObjWords(ReadFile(root / "C" / "PIC" / "BENCH.OBJ"));
  const std::vector<int> theirs = HexWords(ReadFile(work / "bench.hex"));
  if (ours.empty() || ours != theirs) state.SkipWithError("QDPROG02 and gpasm give different words");
  const std::string err = ReadFile(root / "C" / "PIC" / "QDTEMP.ERR");
  if (err.find("NO ERRORS") == std::string::npos) state.SkipWithError("the generated source has errors");
  const double runs = static_cast<double>(state.iterations());
  state.counters["lines"] = lines;
  state.counters["words"] = static_cast<double>(ours.size());
  state.counters["qdprog02_ms"] = 1000 * ours_seconds / runs;
  state.counters["gpasm_ms"] = 1000 * gpasm_seconds / runs;
  state.counters["ratio"] = ours_seconds / gpasm_seconds;
  state.SetComplexityN(lines);
  fs::remove_all(root);
}
BENCHMARK(BM_WholeProcessAgainstGpasm)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(kFullLines)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
