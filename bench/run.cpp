// Running a chip in gpsim: our driving against gpsim alone on the same
// image, and what the run page costs the processor in real time.
//   bench_run --benchmark_filter=TenMillion   10 million cycles, side by side
//   bench_run --benchmark_filter=QdRun        qd run --cycles N against gpsim alone, whole processes
//   bench_run --benchmark_filter=PageCpu      the page at 4 MHz for 2 s
#include "common/run/run.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/whole_process.h"
#include "common/platform/services.h"
#include "setup/contents.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kCycles = 10'000'000;
constexpr long kOscHz = 4'000'000;

// The sample that counts up on ports A and B, the watchdog off.
qd::run::ChipImage Sample() {
  qd::run::ChipImage image = qd::run::ErasedImage(*qd::pic::FindDevice(qd::pic::kDefaultDeviceName));
  const std::uint16_t words[] = {0x2805, 0,      0,      0,      0x2805, 0x0185,
                                 0x0186, 0x1683, 0x0185, 0x0186, 0x1283, 0x0A85,
                                 0x0A86, 0x0B90, 0x280D, 0x0B91, 0x280D, 0x280B};
  for (std::size_t i = 0; i < std::size(words); ++i) image.Program[i] = words[i];
  image.Config = 0x3FF9;
  return image;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

fs::path TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "qd-bench-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Each iteration: gpsim alone on the image file (started, 10 million cycles,
// quit), then our engine on the same image, driven as the page drives it at
// real time, one request per redraw, then as qd run --cycles does, in one.
void BM_TenMillionCyclesAgainstGpsimAlone(benchmark::State& state) {
  const std::string gpsim = qd::run::FindGpsim();
  if (gpsim.empty()) {
    state.SkipWithError("gpsim is not installed");
    return;
  }
  const fs::path folder = TempFolder();
  const qd::run::ChipImage image = Sample();
  std::ofstream(folder / "chip.hex", std::ios::binary) << qd::run::ImageHex(image);
  std::ofstream(folder / "commands")
      << "frequency " << kOscHz << "\nbreak c " << kCycles - 1 << "\nrun\nquit\n";
  const std::string alone = gpsim + " -i -p p16f84 " + (folder / "chip.hex").string() + " < " +
                            (folder / "commands").string() + " > /dev/null 2>&1";
  const std::uint64_t per_redraw = kOscHz / 4 / 20;
  double alone_s = 0, frames_s = 0, once_s = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(alone.c_str()) != 0) state.SkipWithError("gpsim alone failed");
    alone_s += Seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    {
      const auto engine = qd::run::StartGpsim(gpsim, image, kOscHz);
      for (std::uint64_t done = 0; done < kCycles; done += per_redraw) engine->Advance(per_redraw);
    }
    frames_s += Seconds(std::chrono::steady_clock::now() - start);

    start = std::chrono::steady_clock::now();
    qd::run::StartGpsim(gpsim, image, kOscHz)->Advance(kCycles);
    once_s += Seconds(std::chrono::steady_clock::now() - start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["alone_s"] = alone_s / n;
  state.counters["redraws_s"] = frames_s / n;
  state.counters["once_s"] = once_s / n;
  state.counters["redraws_ratio"] = frames_s / alone_s;
  state.counters["once_ratio"] = once_s / alone_s;
  fs::remove_all(folder);
}
BENCHMARK(BM_TenMillionCyclesAgainstGpsimAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// Whole processes, as a script runs them: gpsim alone given the image and
// its commands in files (started, N cycles, quit), then `qd run --cycles N`
// on a drive root holding the same image as the simulated chip. The goal:
// at most 1.2 times gpsim alone at 100,000 cycles, 1.05 at 10 million.
void BM_QdRunAgainstGpsimAlone(benchmark::State& state) {
  const std::string gpsim = qd::run::FindGpsim();
  if (gpsim.empty()) {
    state.SkipWithError("gpsim is not installed");
    return;
  }
  const auto cycles = static_cast<std::uint64_t>(state.range(0));
  const fs::path root = TempFolder();
  fs::create_directories(root / "board");
  std::ofstream(root / "board" / "16F84.hex", std::ios::binary) << qd::run::ImageHex(Sample());
  std::ofstream(root / "commands") << "frequency " << kOscHz
                                   << "\np16f84.BreakOnReset = false\nbreak c " << cycles - 1
                                   << "\nrun\ncycles\nquit\n";
  const std::vector<std::string> alone = {gpsim, "-i", "-p", "p16f84",
                                          (root / "board" / "16F84.hex").string()};
  const std::vector<std::string> ours = {
      (fs::path(qd::ExecutableDirectory()) / "qd").string(), "run", "--cycles",
      std::to_string(cycles)};
  const std::vector<std::string> env = {"QD_ROOT=" + root.string(), "QD_BOARD=sim",
                                        "QD_DISPLAY=headless"};
  // Side by side in each iteration, and the medians compared: a machine
  // busy with other work slows single runs of either.
  std::vector<double> alone_s, ours_s;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (qdbench::Spawn(alone, root / "commands", {}) != 0) state.SkipWithError("gpsim alone failed");
    alone_s.push_back(Seconds(std::chrono::steady_clock::now() - start));
    start = std::chrono::steady_clock::now();
    if (qdbench::Spawn(ours, "/dev/null", env) != 0) state.SkipWithError("qd run failed");
    ours_s.push_back(Seconds(std::chrono::steady_clock::now() - start));
  }
  const auto median = [](std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
  };
  state.counters["alone_ms"] = 1000 * median(alone_s);
  state.counters["qd_run_ms"] = 1000 * median(ours_s);
  state.counters["ratio"] = median(ours_s) / median(alone_s);
  fs::remove_all(root);
}
BENCHMARK(BM_QdRunAgainstGpsimAlone)
    ->Arg(100'000)
    ->Arg(10'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(21)
    ->UseRealTime();

// The page in real time at 4 MHz (headless on the real clock, a key per
// redraw: 40 redraws, 2 s): the processor time of the program and of gpsim,
// against the time gone.
void BM_PageCpuAtFourMhz(benchmark::State& state) {
  if (qd::run::FindGpsim().empty()) {
    state.SkipWithError("gpsim is not installed");
    return;
  }
  const fs::path root = TempFolder();
  {
    auto services = qd::MakeTestServices("QDSET06", root.string(), "");
    qdsetup::DefaultSetValues values;
    values.readback_flag = 1;
    values.timing_count = 10000;
    qdsetup::WriteDefaultSet(services->files, values);
  }
  fs::create_directories(root / "board");
  std::ofstream(root / "board" / "16F84.hex", std::ios::binary) << qd::run::ImageHex(Sample());
  const fs::path keys = root / "keys";
  std::ofstream(keys) << std::string(40, '.') << "Q";
  const std::string qd = (fs::path(qd::ExecutableDirectory()) / "qd").string();
  double cpu_percent = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("QD_DISPLAY", "headless", 1);
      ::setenv("QD_CLOCK", "real", 1);
      ::setenv("QD_ROOT", root.c_str(), 1);
      ::setenv("QD_BOARD", "sim", 1);
      std::freopen(keys.c_str(), "r", stdin);
      std::freopen("/dev/null", "w", stdout);
      ::execl(qd.c_str(), "qd", "run", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const double wall = Seconds(std::chrono::steady_clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("qd run failed");
    // wait4 gives the launcher's own time and that of every process it
    // waited for: the main program, and gpsim, which the main program waited for.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cpu_percent += 100.0 * cpu / wall;
  }
  state.counters["cpu_percent"] = cpu_percent / static_cast<double>(state.iterations());
  fs::remove_all(root);
}
BENCHMARK(BM_PageCpuAtFourMhz)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
