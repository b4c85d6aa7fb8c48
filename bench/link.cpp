// The programming link on the simulated board, timed with the real clock and
// the TimingCount setup measures on this machine.
//
// A whole chip, programmed and verified as option 2 does it: the wall time
// against its floor (every programming wait at its length, plus the verify
// reads, which have no wait), and the processor time against the wall time.
// The waits are deadlines on the monotonic clock that the program sleeps
// through, so both the time over the floor and the processor time should be
// small; the simulated chip checks that no wait was short.
//
// The verify reads keep the chip's minimum times of the wire by the link's
// own measure: a word read is 28 clocks, each at least 100 ns high (set-up)
// and 100 ns low (hold), in three parts at least 1 us apart, so no word reads
// in less than `wire_floor_us`, whatever a port write costs.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "common/platform/clock.h"
#include "common/platform/services.h"
#include "common/sim/board.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "setup/qdset06.h"

namespace {

double WallSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The least a word read takes on the wire: 28 clocks of 100 ns high and
// 100 ns low, and three gaps of 1 us.
constexpr double kWireFloorPerReadUs = 28 * 0.2 + 3 * 1.0;

struct Bench {
  std::filesystem::path root;
  std::unique_ptr<qd::Services> services;
  qd::SimBoard* board = nullptr;
  qd::programmer::LinkState link;

  explicit Bench(const std::string& chip) {
    root = std::filesystem::temp_directory_path() /
           ("qd-bench-link-" + std::to_string(::getpid()) + "-" + chip);
    std::filesystem::create_directories(root);
    qd::SimOptions options;  // no chip file
    options.chip = chip;
    auto sim = std::make_unique<qd::SimBoard>(options);
    board = sim.get();
    services = qd::MakeTestServices("QDMAIN02", root.string(), "", std::move(sim));
    services->clock = qd::MakeRealClock();  // the chip times its cycles on it too
    link.TimingCount = qdsetup::MeasureTimingCount(*services->clock);
    link.ReadbackFlag = 1;
  }
  ~Bench() {
    services.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // One programming wait as LinkDelay makes it, in seconds.
  double WaitSeconds() const {
    const double reads = 1 + std::ceil(link.TimingCount);
    return std::ceil(reads * 1e7 / link.TimingCount) / 1e9;
  }
};

// A whole memory of different words, high byte first.
std::string Image(int words) {
  std::string bytes;
  for (int k = 0; k < words; ++k) {
    const int word = (k * 0x0123 + 0x0805) & 0x3FFF;
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

void ProgramWholeChip(benchmark::State& state, const std::string& chip) {
  Bench bench(chip);
  const int words = bench.board->Chip()->Device().ProgramWords;
  const std::string image = Image(words);

  // The verify reads alone: a pass over the chip with no wait in it.
  qd::programmer::EnterProgramMode(bench.link, *bench.services);
  const double read_start = WallSeconds();
  for (int k = 0; k < words; ++k) qd::programmer::ReadProgramWord(bench.link, *bench.services);
  const double reads_s = WallSeconds() - read_start;
  qd::programmer::SwitchBoardOff(bench.link, *bench.services);

  double wall_s = 0, cpu_s = 0;
  int verify_errors = 0;
  for (auto _ : state) {
    const double wall_start = WallSeconds(), cpu_start = CpuSeconds();
    qd::programmer::EnterProgramMode(bench.link, *bench.services);
    qd::programmer::SendProgramBlock(bench.link, *bench.services, image, "BENCH", "PIC");
    qd::programmer::SwitchBoardOff(bench.link, *bench.services);
    wall_s += WallSeconds() - wall_start;
    cpu_s += CpuSeconds() - cpu_start;
    verify_errors += bench.link.VerifyErrorCount;
  }
  const double passes = static_cast<double>(state.iterations());
  wall_s /= passes;
  cpu_s /= passes;
  // Entering programming mode, a wait after every word, the wait before the
  // verify and its re-entry into programming mode.
  const double floor_s = (words + 3) * bench.WaitSeconds() + reads_s;

  state.counters["words"] = words;
  state.counters["TimingCount"] = bench.link.TimingCount;
  state.counters["wait_ms"] = bench.WaitSeconds() * 1e3;
  state.counters["verify_reads_s"] = reads_s;
  state.counters["verify_wire_floor_s"] = words * kWireFloorPerReadUs / 1e6;
  state.counters["floor_s"] = floor_s;
  state.counters["wall_s"] = wall_s;
  state.counters["over_floor_pct"] = (wall_s - floor_s) / floor_s * 100.0;
  state.counters["cpu_s"] = cpu_s;
  state.counters["cpu_of_wall_pct"] = cpu_s / wall_s * 100.0;
  state.counters["verify_errors"] = verify_errors;
  state.counters["violations"] = static_cast<double>(bench.board->Violations().size());
}
BENCHMARK_CAPTURE(ProgramWholeChip, 16F84, std::string("16F84"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ProgramWholeChip, 16F877, std::string("16F877"))
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// A sparse 16F877 HEX as gpasm writes one (a few words at the start, one at
// 1FFFh, a configuration word), programmed whole as option 3's "Y" does: the
// erase, the words the file holds, the configuration. Against the full-image
// time above: the file's own words take a moment, the gaps nothing.
void ProgramSparse16F877(benchmark::State& state) {
  Bench bench("16F877");
  qd::programmer::ChipImage image;
  image.Words.assign(8192, qd::programmer::kNoWord);
  for (int k = 0; k < 21; ++k) image.Words[static_cast<std::size_t>(k)] = (k * 0x0123 + 0x0805) & 0x3FFF;
  image.Words[0x1FFF] = 0x2805;
  image.ConfigWord = 0x3F31;
  double wall_s = 0;
  int sent = 0, verify_errors = 0;
  for (auto _ : state) {
    const double wall_start = WallSeconds();
    const qd::programmer::ChipImageOutcome outcome =
        qd::programmer::ProgramChipImage(bench.link, *bench.services, image, 8192, 256, {});
    qd::programmer::SwitchBoardOff(bench.link, *bench.services);
    wall_s += WallSeconds() - wall_start;
    sent = outcome.Words.Sent;
    verify_errors += outcome.Words.Verify.Count;
  }
  wall_s /= static_cast<double>(state.iterations());
  state.counters["words_sent"] = sent;
  state.counters["wait_ms"] = bench.WaitSeconds() * 1e3;
  state.counters["wall_s"] = wall_s;
  // What the same chip takes programmed whole, by the floor of its waits.
  state.counters["full_image_floor_s"] = (8192 + 3) * bench.WaitSeconds();
  state.counters["verify_errors"] = verify_errors;
  state.counters["violations"] = static_cast<double>(bench.board->Violations().size());
}
BENCHMARK(ProgramSparse16F877)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

// A verify read: no programming wait at all, so pure link cost.
void BM_ReadWord(benchmark::State& state) {
  Bench bench("16F84");
  qd::programmer::EnterProgramMode(bench.link, *bench.services);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qd::programmer::ReadProgramWord(bench.link, *bench.services));
  }
  qd::programmer::SwitchBoardOff(bench.link, *bench.services);
  state.SetItemsProcessed(state.iterations());
  state.counters["wire_floor_us"] = kWireFloorPerReadUs;
}
BENCHMARK(BM_ReadWord)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
