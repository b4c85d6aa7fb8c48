// The programming link on the simulated board, timed with the real clock and a
// TimingCount measured as setup measures it (timer reads per second / 100).
//
// Reports the time per programmed word, the programming wait within it, and
// how much the link's clocking adds to the wait, in percent.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/platform/clock.h"
#include "common/platform/services.h"
#include "common/sim/board.h"
#include "main/program/link.h"

namespace {

using Steady = std::chrono::steady_clock;

double Seconds(Steady::duration d) { return std::chrono::duration<double>(d).count(); }

// Timer reads in a quarter of a second, per second, divided by 100.
double MeasureTimingCount(qd::Clock& clock) {
  long reads = 0;
  const Steady::time_point start = Steady::now();
  Steady::time_point now = start;
  while (now - start < std::chrono::milliseconds(250)) {
    for (int i = 0; i < 1000; ++i) clock.Timer();
    reads += 1000;
    now = Steady::now();
  }
  return static_cast<double>(reads) / Seconds(now - start) / 100.0;
}

struct Bench {
  std::filesystem::path root;
  std::unique_ptr<qd::Services> services;
  qdmain::LinkState link;

  Bench() {
    root = std::filesystem::temp_directory_path() / ("qd-bench-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    qd::SimOptions options;  // a 16F84, no chip file
    services = qd::MakeTestServices("QDMAIN02", root.string(), "", qd::MakeSimBoard(options));
    services->clock = qd::MakeRealClock();
    link.TimingCount = MeasureTimingCount(*services->clock);
  }
  ~Bench() {
    services.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

std::string Block(int words) {
  std::string bytes;
  for (int k = 0; k < words; ++k) {
    bytes += static_cast<char>((k >> 8) & 0x3F);
    bytes += static_cast<char>(k & 0xFF);
  }
  return bytes;
}

void BM_ProgramWord(benchmark::State& state) {
  Bench bench;
  const int words = static_cast<int>(state.range(0));
  const std::string block = Block(words);
  bench.link.ReadbackFlag = 0;
  qdmain::EnterProgramMode(bench.link, *bench.services);

  long blocks = 0;
  const Steady::time_point start = Steady::now();
  for (auto _ : state) {
    qdmain::SendProgramBlock(bench.link, *bench.services, block, "BENCH", "PIC");
    ++blocks;
  }
  const double per_word = Seconds(Steady::now() - start) / static_cast<double>(blocks * words);

  // The programming waits alone, as many as one block has.
  const Steady::time_point wait_start = Steady::now();
  for (int k = 0; k < words; ++k) qdmain::ProgramPulseDelay(bench.link, *bench.services);
  const double per_wait = Seconds(Steady::now() - wait_start) / words;

  // The link alone: the same blocks with every wait cut to one timer read. A
  // difference of the two timings above would drown in their noise.
  const double timing_count = bench.link.TimingCount;
  bench.link.TimingCount = 0;
  const int link_blocks = 200;
  const Steady::time_point link_start = Steady::now();
  for (int b = 0; b < link_blocks; ++b) {
    qdmain::SendProgramBlock(bench.link, *bench.services, block, "BENCH", "PIC");
  }
  const double per_word_link = Seconds(Steady::now() - link_start) / (link_blocks * words);
  qdmain::SwitchBoardOff(bench.link, *bench.services);

  state.SetItemsProcessed(blocks * words);
  state.counters["TimingCount"] = timing_count;
  state.counters["word_ms"] = per_word * 1e3;
  state.counters["wait_ms"] = per_wait * 1e3;
  state.counters["link_us"] = per_word_link * 1e6;
  state.counters["link_added_pct"] = per_word_link / per_wait * 100.0;
}
BENCHMARK(BM_ProgramWord)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

// A verify read: no programming wait at all, so pure link cost.
void BM_ReadWord(benchmark::State& state) {
  Bench bench;
  qdmain::EnterProgramMode(bench.link, *bench.services);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qdmain::ReadProgramWord(bench.link, *bench.services));
  }
  qdmain::SwitchBoardOff(bench.link, *bench.services);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadWord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
