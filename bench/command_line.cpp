// `qd program` of a full PIC16F877 (8192 words) at the chip's own pace and at
// the workbench's 10 ms, through the command as a Makefile runs it, against
// the floor of the chip's own waits (8192 programming cycles of 8 ms).
//
// It runs on the virtual clock, where every wait lasts exactly its deadline
// and every timer read a microsecond, so `job_s` is the time the command
// takes on the programs' clock, as a real run would wait it; the benchmark's
// own time is what simulating the board and chip costs. With the real clock
// (QD_BENCH_REAL_CLOCK=1) each iteration takes as long as a real run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/commands.h"
#include "common/pic/devices.h"
#include "common/pic/intel_hex.h"

namespace {

namespace fs = std::filesystem;

// Every word of a 16F877, as gpasm would write them.
std::string FullImage() {
  std::string text = ":020000040000FA\r\n";
  std::vector<std::uint8_t> bytes;
  for (int word = 0; word < 8192; ++word) {
    const int value = (word * 7 + 0x0100) & 0x3FFF;
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  for (const std::string& line : qd::pic::DataRecords(0, bytes)) text += line + "\r\n";
  return text + qd::pic::kEndOfFileLine + "\r\n";
}

// `qd program FILE --pace PACE` on the simulated board with CHIP in its
// socket, and the job's own seconds from its summary line ("programmed
// PIC16F877: 8192 words, verified in 65.7 s") after each run.
qdcli::Invocation ProgramInvocation(const fs::path& root, const fs::path& hex, const char* pace,
                                    const char* chip) {
  qdcli::Invocation invocation;
  invocation.command = "program";
  invocation.arguments = {hex.string()};
  invocation.options = {{"--pace", pace}};
  invocation.settings = qd::Settings::FromEnvironment();
  invocation.settings.root = root.string();
  invocation.settings.board = "sim";
  invocation.settings.sim_chip = chip;
  invocation.settings.sim_fault.clear();
  invocation.settings.port_trace.clear();
  const char* real = std::getenv("QD_BENCH_REAL_CLOCK");
  invocation.settings.clock = real != nullptr && std::string(real) == "1" ? "real" : "virtual";
  invocation.chip_given = true;
  invocation.chip = chip;
  return invocation;
}

double RunJobs(benchmark::State& state, const qdcli::Invocation& invocation) {
  double job_seconds = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    if (qdcli::RunCommand(invocation, out, err) != 0) {
      state.SkipWithError(("qd program failed: " + err.str()).c_str());
      break;
    }
    const std::string line = out.str();
    const std::size_t in = line.rfind(" in ");
    job_seconds = in == std::string::npos ? 0 : std::stod(line.substr(in + 4));
  }
  return job_seconds;
}

void ProgramFull877(benchmark::State& state) {
  const bool chip_pace = state.range(0) == 1;
  const fs::path root = fs::temp_directory_path() / ("qd-bench-cli-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path hex = root / "full.hex";
  std::ofstream(hex, std::ios::binary) << FullImage();

  const double job_seconds = RunJobs(state, ProgramInvocation(root, hex, chip_pace ? "chip" : "seed", "16F877"));
  const qd::pic::Device& device = *qd::pic::FindDevice("16F877");
  const double floor = device.ProgramWords * device.ProgramCycleUs / 1e6;
  state.counters["job_s"] = job_seconds;
  state.counters["floor_s"] = floor;
  state.counters["over_floor_pct"] = floor > 0 ? 100 * (job_seconds - floor) / floor : 0;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

// Every word, byte and ID of a 16F877 or 16F877A and a configuration word.
std::string FullChipImage() {
  std::string text = FullImage();
  text.erase(text.rfind(qd::pic::kEndOfFileLine));
  for (const std::string& line : qd::pic::DataRecords(qd::pic::kHexIdBase, {1, 0, 2, 0, 3, 0, 4, 0})) text += line + "\r\n";
  for (const std::string& line : qd::pic::DataRecords(qd::pic::kHexConfigWord, {0x72, 0x3F})) text += line + "\r\n";
  std::vector<std::uint8_t> eeprom;
  for (int n = 0; n < 256; ++n) {
    eeprom.push_back(static_cast<std::uint8_t>(n ^ 0x5A));
    eeprom.push_back(0);
  }
  for (const std::string& line : qd::pic::DataRecords(qd::pic::kHexEepromBase, eeprom)) text += line + "\r\n";
  return text + qd::pic::kEndOfFileLine + "\r\n";
}

// A full chip with EEPROM, IDs and configuration at --pace chip: the 16F877
// word by word (its cycles), the 16F877A in 8-word blocks of 1 ms.
void ProgramFullChip(benchmark::State& state, const char* chip) {
  const fs::path root = fs::temp_directory_path() / ("qd-bench-cli-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const fs::path hex = root / "full.hex";
  std::ofstream(hex, std::ios::binary) << FullChipImage();
  const double job_seconds = RunJobs(state, ProgramInvocation(root, hex, "chip", chip));
  state.counters["job_s"] = job_seconds;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}

}  // namespace

BENCHMARK_CAPTURE(ProgramFullChip, 16F877, "16F877")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(ProgramFullChip, 16F877A, "16F877A")->Unit(benchmark::kSecond)->Iterations(1);

// 1: --pace chip (8 ms a word on the 16F877), 0: --pace seed (10 ms).
BENCHMARK(ProgramFull877)->ArgName("chip_pace")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
