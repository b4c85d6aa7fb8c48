// Both source converters on a long source in memory: the LCD sample repeated
// to 10600 lines (about 230 KB) for TASM to MPASM, and that conversion's
// output for MPASM to TASM. Throughput is in source bytes per second.
#include "main/convert/convert.h"

#include <benchmark/benchmark.h>

#include <string>

#include "setup/samples.h"

namespace {

constexpr int kCopies = 100;

const std::string& TasmSource() {
  static const std::string source = [] {
    std::string text;
    for (int i = 0; i < kCopies; ++i) {
      for (const std::string& line : qdsetup::Test3Lines()) text += line + "\r\n";
    }
    return text;
  }();
  return source;
}

const std::string& MpasmSource() {
  static const std::string source = [] {
    std::string text;
    for (const std::string& line : qdmain::ConvertTasmText(TasmSource()).Lines)
      text += line + "\r\n";
    return text;
  }();
  return source;
}

void BM_TasmToMpasm(benchmark::State& state) {
  const std::string& source = TasmSource();
  for (auto _ : state) benchmark::DoNotOptimize(qdmain::ConvertTasmText(source).Lines.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_TasmToMpasm)->Unit(benchmark::kMillisecond);

void BM_MpasmToTasm(benchmark::State& state) {
  const std::string& source = MpasmSource();
  for (auto _ : state) benchmark::DoNotOptimize(qdmain::ConvertMpasmText(source).Lines.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_MpasmToTasm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
