// Disassembling a full 16F877 (8192 words) on the simulated board with the
// real clock: the whole two passes (reads, decoding, STORE1 and the listing),
// the reads alone as the link makes them, and the decoding and listing alone
// in memory. The counter `over_reads_pct` is how much the passes add to the
// reads.
#include "main/disassemble/disassemble.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/platform/clock.h"
#include "common/platform/services.h"
#include "common/sim/board.h"
#include "common/programmer/link.h"
#include "main/qdmain02.h"
#include "setup/contents.h"

namespace {

using Steady = std::chrono::steady_clock;

constexpr int kWords = 8192;
const qdmain::ListingDevice k16F877 = qdmain::ListingDeviceOf(*qd::pic::FindDevice("16F877"));

struct Bench {
  std::filesystem::path root;
  std::unique_ptr<qd::Services> services;
  qdmain::MainState state;

  Bench() {
    root = std::filesystem::temp_directory_path() /
           ("qd-bench-disassemble-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    qd::SimOptions options;
    options.chip = "16F877";  // erased: every word is read and decoded all the same
    services = qd::MakeTestServices("QDMAIN02", root.string(), "", qd::MakeSimBoard(options));
    qdsetup::DefaultSetValues values;
    values.readback_flag = 1;
    qdsetup::WriteDefaultSet(services->files, values);
    qdmain::LoadWorkFiles(state, *services);
    services->clock = qd::MakeRealClock();
  }
  ~Bench() {
    services.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

double Seconds(Steady::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_DisassembleFull16F877(benchmark::State& state) {
  Bench bench;
  const auto start = Steady::now();
  long runs = 0;
  for (auto _ : state) {
    qdmain::DisassemblePasses(bench.state, *bench.services, qdmain::Dialect::kTasm, k16F877,
                              "C:\\PIC\\DECODE.ASM");
    qd::programmer::SwitchBoardOff(bench.state.link, *bench.services);
    ++runs;
  }
  const double per_run = Seconds(Steady::now() - start) / static_cast<double>(runs);

  // The same reads with nothing else.
  const auto reads_start = Steady::now();
  qd::programmer::EnterProgramMode(bench.state.link, *bench.services);
  for (int k = 0; k < kWords; ++k) {
    benchmark::DoNotOptimize(qdmain::ReadProgramWord(bench.state.link, *bench.services));
  }
  qd::programmer::SwitchBoardOff(bench.state.link, *bench.services);
  const double reads = Seconds(Steady::now() - reads_start);

  state.counters["run_ms"] = per_run * 1e3;
  state.counters["reads_ms"] = reads * 1e3;
  state.counters["over_reads_pct"] = (per_run - reads) / reads * 100.0;
}
BENCHMARK(BM_DisassembleFull16F877)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListingInMemory(benchmark::State& state) {
  Bench bench;
  const std::vector<std::uint32_t> frames(kWords, 2 * 0x3FFF);
  const qdmain::DecodeTables tables = qdmain::TablesOf(bench.state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qdmain::DisassembleFrames(tables, qdmain::Dialect::kMpasm, k16F877,
                                                       frames, "01-01-2000", "00:00:00"));
  }
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_ListingInMemory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
