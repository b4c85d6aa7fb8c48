// The jobs users run most, as whole processes against a peer that does the
// same job, in one run: the two are started in turn in every round (which one
// goes first alternates), and each row reports both medians and their ratio
// (ours / peer). Medians of interleaved runs, because a shared machine makes
// single timings noisy. A row whose peer is not installed (gputils, srecord)
// still times ours and says in its label what is missing.
//
// Every process of ours runs headless on the simulated board with the real
// clock and ends where it first waits for a key that the script does not
// give (status 86): a start is timed to its first screen and its end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/whole_process.h"
#include "common/console/console.h"
#include "common/platform/system.h"

namespace fs = std::filesystem;

namespace {

using qdbench::Dialect;
using qdbench::GeneratedSource;
using qdbench::Spawn;

constexpr int kRounds = 21;
constexpr int kLongRounds = 7;  // the rows of a second or more

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// An Intel HEX record.
std::string Record(int address, const std::vector<int>& bytes, int type = 0) {
  std::vector<int> all = {static_cast<int>(bytes.size()), (address >> 8) & 0xFF, address & 0xFF, type};
  all.insert(all.end(), bytes.begin(), bytes.end());
  int sum = 0;
  std::string text = ":";
  char digits[4];
  for (int b : all) {
    sum += b;
    std::snprintf(digits, sizeof digits, "%02X", b);
    text += digits;
  }
  std::snprintf(digits, sizeof digits, "%02X", (-sum) & 0xFF);
  return text + digits + "\r\n";
}

// `words` program words in 16-byte records, low byte first at twice their
// address, as gpasm writes them; an end record.
std::string HexOf(const std::vector<int>& words) {
  std::string hex;
  for (std::size_t first = 0; first < words.size(); first += 8) {
    std::vector<int> bytes;
    for (std::size_t k = first; k < std::min(words.size(), first + 8); ++k) {
      bytes.push_back(words[k] & 0xFF);
      bytes.push_back(words[k] >> 8);
    }
    hex += Record(static_cast<int>(2 * first), bytes);
  }
  return hex + Record(0, {}, 1);
}

// Words a chip could hold: the start every .OBJ is sent with, then any.
std::vector<int> ProgramWords(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> words = {0x2805, 0, 0, 0};
  while (static_cast<int>(words.size()) < count) words.push_back(static_cast<int>(random() % 0x3FFF));
  return words;
}

std::string ObjOf(const std::vector<int>& words) {
  std::string obj;
  for (std::size_t k = 4; k < words.size(); ++k) {
    obj += static_cast<char>(words[k] >> 8);
    obj += static_cast<char>(words[k] & 0xFF);
  }
  return obj;
}

bool Installed(const std::vector<std::string>& probe) {
  return Spawn(probe, "/dev/null", {}) == 0;
}

// One drive root for every row, set up once: setup run by its keys (the port
// test finding read-back), then the inputs of the rows and the defaults that
// point at them, and a chip file that a full 16F877 reads back.
struct Workbench {
  fs::path root, work, bin;
  std::vector<std::string> env;
  bool gputils = false, srecord = false;
  std::string problem;

  Workbench() {
    bin = qd::ExecutableDirectory();
    root = fs::temp_directory_path() / ("qd-bench-jobs-" + std::to_string(::getpid()));
    work = root / "peers";
    fs::remove_all(root);
    fs::create_directories(work);
    env = {"QD_ROOT=" + root.string(), "QD_DISPLAY=headless", "QD_SCREEN_LOG=", "QD_SCREEN_PNG=",
           "QD_CLOCK=real", "QD_BOARD=sim", "QD_SIM_CHIP=16F84", "QD_PORT_TRACE=", "QD_SIM_FAULT="};
    WriteFile(work / "setup.keys", " 511111{ENTER} Q");
    if (Spawn({(bin / "qd").string()}, work / "setup.keys", env) != 0) {
      problem = "setup did not run";
      return;
    }
    const fs::path pic = root / "C" / "PIC";
    WriteFile(pic / "BENCH4.HEX", HexOf(ProgramWords(4096, 4)));
    WriteFile(pic / "BENCH8.OBJ", ObjOf(ProgramWords(8192, 8)));
    const std::vector<int> chip = ProgramWords(8192, 77);
    WriteFile(root / "board" / "16F877.hex", HexOf(chip));
    WriteFile(work / "16F877.hex", HexOf(chip));
    for (int lines : {1000, 16000}) {
      const std::string name = "ASM" + std::to_string(lines / 1000) + "K";
      WriteFile(pic / (name + ".ASM"), GeneratedSource(lines, Dialect::kOurs));
      WriteFile(work / (name + ".asm"), GeneratedSource(lines, Dialect::kGpasm));
    }
    // Options 4 and 5 offer these as their default files.
    std::string defaults = ReadFile(pic / "QDDEFALT.TXT");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < defaults.size();) {
      const std::size_t end = defaults.find("\r\n", at);
      lines.push_back(defaults.substr(at, end - at));
      at = end == std::string::npos ? defaults.size() : end + 2;
    }
    if (lines.size() < 13) {
      problem = "setup wrote no defaults";
      return;
    }
    lines[3] = "C:\\PIC\\BENCH4.HEX";
    lines[4] = "C:\\PIC\\BENCH8.OBJ";
    defaults.clear();
    for (const std::string& line : lines) defaults += line + "\r\n";
    WriteFile(pic / "QDDEFALT.TXT", defaults);

    // The launcher's peer: a root whose batch ends the run at once.
    fs::create_directories(work / "root" / "C" / "PIC");
    WriteFile(work / "root" / "C" / "PIC" / "QDSETLOG.TXT", "bench\r\n");
    WriteFile(work / "root" / "C" / "PIC" / "QD2.BAT", "");
    gputils = Installed({"gpasm", "-v"}) && Installed({"gpdasm", "-v"});
    srecord = Installed({"srec_cat", "-version"});
  }
  ~Workbench() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path Keys(const std::string& keys) {
    const fs::path path = work / ("keys-" + std::to_string(std::hash<std::string>{}(keys)));
    if (!fs::exists(path)) WriteFile(path, keys);
    return path;
  }
};

Workbench& Shared() {
  static Workbench bench;
  return bench;
}

struct Job {
  std::vector<std::string> argv;
  fs::path input = "/dev/null";
  std::vector<std::string> env;
  int status = 0;  // what a good run ends with
};

// A program that ends with status 0, its input empty.
Job Plain(std::vector<std::string> argv, std::vector<std::string> env = {}) {
  return Job{std::move(argv), "/dev/null", std::move(env), 0};
}

// Wall seconds of one run, or nothing when it ended otherwise than it should.
std::optional<double> Seconds(const Job& job) {
  const auto start = std::chrono::steady_clock::now();
  const int status = Spawn(job.argv, job.input, job.env);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != job.status) return std::nullopt;
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Ours against the peer, interleaved; the iteration time is ours.
void Compare(benchmark::State& state, const Job& ours, const std::optional<Job>& peer,
             const std::string& missing, double goal) {
  Workbench& bench = Shared();
  if (!bench.problem.empty()) {
    state.SkipWithError(bench.problem.c_str());
    return;
  }
  std::vector<double> our_times, peer_times;
  bool peer_first = false;
  for (auto _ : state) {
    std::optional<double> mine, theirs;
    if (peer && peer_first) theirs = Seconds(*peer);
    mine = Seconds(ours);
    if (peer && !peer_first) theirs = Seconds(*peer);
    peer_first = !peer_first;
    if (!mine) {
      state.SkipWithError(("ours did not end as it should: " + ours.argv[0]).c_str());
      return;
    }
    if (peer && !theirs) {
      state.SkipWithError(("the peer failed: " + peer->argv[0]).c_str());
      return;
    }
    our_times.push_back(*mine);
    if (theirs) peer_times.push_back(*theirs);
    state.SetIterationTime(*mine);
  }
  state.counters["ours_ms"] = Median(our_times) * 1e3;
  state.counters["goal"] = goal;
  if (!peer) {
    state.SetLabel(missing + " not installed: no peer, ours alone");
    return;
  }
  state.counters["peer_ms"] = Median(peer_times) * 1e3;
  state.counters["ratio"] = Median(our_times) / Median(peer_times);
}

Job Ours(const std::string& program, const std::string& keys, std::vector<std::string> extra = {}) {
  Workbench& bench = Shared();
  // The first of two settings of a name is the one a program sees.
  extra.insert(extra.end(), bench.env.begin(), bench.env.end());
  return Job{{(bench.bin / program).string()}, bench.Keys(keys), extra, qd::kKeysRanOutStatus};
}

std::optional<Job> Peer(bool installed, std::vector<std::string> argv) {
  if (!installed) return std::nullopt;
  return Plain(std::move(argv));
}

// The assembler from its prompt (the file typed there) to its final menu,
// against gpasm on the same program in its own dialect.
void Assemble(benchmark::State& state, int thousands, double goal) {
  Workbench& bench = Shared();
  const std::string name = "ASM" + std::to_string(thousands) + "K";
  Compare(state, Ours("qdprog02", name + "\n"),
          Peer(bench.gputils, {"gpasm", "-q", "-p", "p16f877", "-r", "dec", "-w", "2", "-o",
                               (bench.work / (name + ".hex")).string(),
                               (bench.work / (name + ".asm")).string()}),
          "gputils", goal);
}
BENCHMARK_CAPTURE(Assemble, 1000_lines, 1, 0.5)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Assemble, 16000_lines, 16, 0.25)->Iterations(kLongRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// Option 4, HEX to .OBJ (4K words), against srec_cat making the same bytes.
void HexToObj(benchmark::State& state) {
  Workbench& bench = Shared();
  Compare(state, Ours("qdmain02", "4\n"),
          Peer(bench.srecord, {"srec_cat", (bench.root / "C" / "PIC" / "BENCH4.HEX").string(), "-Intel",
                               "-byte-swap", "2", "-o", (bench.work / "bench4.bin").string(), "-Binary"}),
          "srecord", 1.0);
}
BENCHMARK(HexToObj)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// Option 5, .OBJ to HEX (8K words), against srec_cat.
void ObjToHex(benchmark::State& state) {
  Workbench& bench = Shared();
  Compare(state, Ours("qdmain02", "5\n"),
          Peer(bench.srecord, {"srec_cat", (bench.root / "C" / "PIC" / "BENCH8.OBJ").string(), "-Binary",
                               "-byte-swap", "2", "-o", (bench.work / "bench8.hex").string(), "-Intel"}),
          "srecord", 1.0);
}
BENCHMARK(ObjToHex)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// Options 6 and 7: a full 16F877 read back over the link and disassembled,
// against gpdasm on the same words from a file.
void Disassemble(benchmark::State& state, const std::string& option) {
  Workbench& bench = Shared();
  Compare(state, Ours("qdmain02", option + "6Y", {"QD_SIM_CHIP=16F877"}),
          Peer(bench.gputils, {"gpdasm", "-p", "p16f877", (bench.work / "16F877.hex").string()}),
          "gputils", 1.0);
}
BENCHMARK_CAPTURE(Disassemble, option_6, std::string("6"))->Iterations(kLongRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Disassemble, option_7, std::string("7"))->Iterations(kLongRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each program's start to its first screen, against a bare C++ program.
void Start(benchmark::State& state, const std::string& program) {
  Workbench& bench = Shared();
  Compare(state, Ours(program, ""), Plain({(bench.bin / "bench_bare_program").string()}), "", 2.0);
}
BENCHMARK_CAPTURE(Start, qdmain02, std::string("qdmain02"))->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Start, qdprog02, std::string("qdprog02"))->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Start, qdset06, std::string("qdset06"))->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Start, qddir03, std::string("qddir03"))->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// What loading the terminal and PNG libraries alone costs a start: an empty
// program linked with them, against the bare one.
void EmptyOnTheLibraries(benchmark::State& state) {
  Workbench& bench = Shared();
  const Job ours = Plain({(bench.bin / "bench_bare_on_libraries").string()});
  Compare(state, ours, Plain({(bench.bin / "bench_bare_program").string()}), "", 2.0);
}
BENCHMARK(EmptyOnTheLibraries)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

// The launcher, the menu, A and the assembler's first screen, against the
// launcher starting an empty program in the menu's place.
void MenuToAssembler(benchmark::State& state) {
  Workbench& bench = Shared();
  const Job ours = Ours("qd", "A");
  const Job peer = Plain({(bench.bin / "qd").string()},
                         {"QD_ROOT=" + (bench.work / "root").string(), "QD_DISPLAY=headless",
                          "QD_FIRST_PROGRAM=bench_bare_program", "QD_BOARD=sim"});
  Compare(state, ours, peer, "", 2.0);
}
BENCHMARK(MenuToAssembler)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
