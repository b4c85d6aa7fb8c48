#include "common/platform/services.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "common/port/ioport.h"
#include "common/port/ppdev.h"
#include "common/sim/board.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"

namespace qd {

namespace {

// Remembers every data register written and writes 00h to each of them when
// asked: the board is switched off on every way out. Plain flags, so the
// signal handler may read them.
class BoardOffGuard final : public Port {
 public:
  explicit BoardOffGuard(std::unique_ptr<Port> backend) : backend_(std::move(backend)) {}
  ~BoardOffGuard() override { SwitchOff(); }
  BoardOffGuard(const BoardOffGuard&) = delete;
  BoardOffGuard& operator=(const BoardOffGuard&) = delete;

  void Out(std::uint16_t address, std::uint8_t value) override {
    for (int i = 0; i < 3; ++i) {
      if (address == kPortAddresses[i]) written_[i] = 1;  // before the write: a signal may come
    }
    backend_->Out(address, value);
  }
  std::uint8_t In(std::uint16_t address) override { return backend_->In(address); }
  std::string TakeProblem() override { return backend_->TakeProblem(); }
  void BeginJob() override { backend_->BeginJob(); }

  void SwitchOff() noexcept {
    for (int i = 0; i < 3; ++i) {
      if (written_[i] == 0) continue;
      written_[i] = 0;
      try {
        backend_->Out(kPortAddresses[i], 0x00);
      } catch (...) {
      }
    }
  }

 private:
  std::unique_ptr<Port> backend_;
  volatile sig_atomic_t written_[3] = {0, 0, 0};
};

// Switches the board off through the services' guard (null when a test put
// a port of its own in the guard's place).
void SwitchBoardOff(Services& services) {
  if (auto* guard = dynamic_cast<BoardOffGuard*>(services.port.get())) guard->SwitchOff();
}

// The one process-wide record, kept for signals, std::exit and uncaught
// exceptions alone: the services of the running program, whose board must be
// switched off and whose terminal must be given back however the program ends.
std::atomic<Services*> g_running{nullptr};

// The signals that end a program: those asked for by the user or the system,
// and those of a crash, after which the board must be off all the more; then
// every other signal whose default is to end the process (a reader of a pipe
// that went away, a timer, a limit reached). A file-size limit is not among
// them: that signal is ignored, so the write fails (EFBIG) and the program
// shows its disk-full error screen naming the file.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGSEGV, SIGBUS,
                                  SIGFPE,  SIGILL,  SIGABRT, SIGPIPE, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGPROF, SIGVTALRM, SIGSYS};
constexpr int kSignalSlots = 65;
struct sigaction g_previous_action[kSignalSlots];

// Not every call here is async-signal-safe (the backend and the terminal's
// restore are ordinary code), but the process is about to die and leaving the
// programming voltage on the chip or the terminal in raw mode is worse.
void OnEndingSignal(int number, siginfo_t* info, void*) {
  if (Services* services = g_running.exchange(nullptr)) {
    SwitchBoardOff(*services);
    if (services->console) services->console->Restore();
    // Which of the programs was running, since they replace one another
    // under the launcher's one process.
    char line[160];
    std::string name = services->program;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the terminal's interrupt is Ctrl-C; one sent by another process
    // (kill, a supervisor, the launcher passing its own on) is not.
    const bool from_terminal = info != nullptr && info->si_code == SI_KERNEL;
    const int length =
        number == SIGINT
            ? std::snprintf(line, sizeof line, "\n%s: %s; the board is off.\n", name.c_str(),
                            from_terminal ? "ended by Ctrl-C" : "interrupted")
            : std::snprintf(line, sizeof line, "\n%s: ended by signal %d (%s); the board is off.\n",
                            name.c_str(), number, ::strsignal(number));
    if (length > 0) {
      [[maybe_unused]] ssize_t n =
          ::write(STDERR_FILENO, line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
    }
  }
  // Hand the signal to whatever had it before us (the default action, which
  // ends the process, or a sanitizer's report); SA_NODEFER leaves it
  // unblocked, so raising it again acts at once.
  if (number > 0 && number < kSignalSlots) ::sigaction(number, &g_previous_action[number], nullptr);
  ::raise(number);
}

void OnExit() {
  if (Services* services = g_running.exchange(nullptr)) services->programs.RunExitHooks();
}

std::terminate_handler g_previous_terminate = nullptr;

void OnTerminate() {
  if (Services* services = g_running.exchange(nullptr)) {
    // The program broke off in the middle of its work: output it was still
    // writing is thrown away, so the file it would have replaced stands whole.
    services->files.DiscardAll();
    services->programs.RunExitHooks();
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void AnswerForEndings(Services& services) {
  static bool installed = false;
  g_running = &services;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER | SA_SIGINFO;
  for (int number : kEndingSignals) {
    struct sigaction& old = g_previous_action[number];
    ::sigaction(number, nullptr, &old);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (old.sa_handler != SIG_IGN) ::sigaction(number, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
  std::atexit(OnExit);
  g_previous_terminate = std::set_terminate(OnTerminate);
}

// What the port backends have to say while a program runs waits until the
// terminal is given back, so that it is neither written under the
// full-screen display nor wiped by it.
std::ostringstream& DeferredMessages() {
  static std::ostringstream messages;
  return messages;
}

void FlushDeferredMessages() {
  const std::string text = DeferredMessages().str();
  if (text.empty()) return;
  DeferredMessages().str("");
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

void AddStandardHooks(Services& services) {
  Services* s = &services;
  s->programs.AddExitHook([s] { SwitchBoardOff(*s); });
  s->programs.AddExitHook([s] { s->files.CloseAll(); });
  s->programs.AddExitHook([s] {
    if (s->console) s->console->Restore();
  });
  s->programs.AddExitHook(FlushDeferredMessages);
}

// Scripted keys travel with every hand-off. A headless program takes its keys
// from the file QD_KEYS_FILE names, when set, else from standard input; on
// every way out it writes the keys it did not take back to that file, and
// before it execs another program without such a file it makes a temporary
// one (QD_KEYS_FILE_TEMPORARY=1), which the next program reads and removes.
// The launcher keeps one file for the whole run; so a script of keys runs on
// across the programs as the keyboard of the PC would.
constexpr const char kKeysFileVariable[] = "QD_KEYS_FILE";
constexpr const char kKeysFileTemporaryVariable[] = "QD_KEYS_FILE_TEMPORARY";

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// The run's keys files lie in the drive root, hidden, named with the id of
// the process that made them (".qdkeys-PID-XXXXXX"), so that one left by a
// killed launcher is found and removed by the next start.
constexpr char kKeysFilePrefix[] = ".qdkeys-";

std::string NewKeysFilePattern(const std::string& root) {
  return (std::filesystem::path(root) / (kKeysFilePrefix + std::to_string(::getpid()) + "-XXXXXX")).string();
}

// The file QD_KEYS_FILE names when it is one of the run's own, in this drive
// root; "" otherwise. A file of anyone else's is never read or written.
std::string RunKeysFileOf(const std::string& root) {
  const char* named = std::getenv(kKeysFileVariable);
  if (named == nullptr || *named == '\0') return "";
  const std::filesystem::path path(named);
  std::error_code ec;
  if (path.filename().string().rfind(kKeysFilePrefix, 0) != 0 ||
      std::filesystem::weakly_canonical(path.parent_path(), ec) !=
          std::filesystem::weakly_canonical(root, ec)) {
    return "";
  }
  return named;
}

bool WriteKeysFile(const std::string& path, const std::string& keys) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << keys;
  return static_cast<bool>(out.flush());
}

}  // namespace

void RemoveStrayKeysFiles(const std::string& root) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root, ec);
  if (ec) return;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.rfind(kKeysFilePrefix, 0) != 0) continue;
    const std::size_t dash = name.find('-', sizeof kKeysFilePrefix - 1);
    const std::string pid = name.substr(sizeof kKeysFilePrefix - 1, dash - (sizeof kKeysFilePrefix - 1));
    if (dash == std::string::npos || pid.empty() || pid.size() > 9 ||
        pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto owner = static_cast<pid_t>(std::stol(pid));
    if (owner == ::getpid() || ProcessAtWork(owner)) continue;
    std::error_code kind_ec;
    if (std::filesystem::is_regular_file(it->symlink_status(kind_ec))) ::unlink(it->path().c_str());
  }
}

std::unique_ptr<RunKeysFile> RunKeysFile::FromStandardInput(const std::string& root) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);  // a first run's root is made here
  RemoveStrayKeysFiles(root);
  std::string pattern = NewKeysFilePattern(root);
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  const std::string keys = ReadAll(STDIN_FILENO);
  const bool copied = ::write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  ::close(fd);
  if (!copied) {
    ::unlink(pattern.c_str());
    return nullptr;
  }
  ::setenv(kKeysFileVariable, pattern.c_str(), 1);
  ::unsetenv(kKeysFileTemporaryVariable);
  return std::unique_ptr<RunKeysFile>(new RunKeysFile(pattern, keys.empty()));
}

RunKeysFile::~RunKeysFile() { ::unlink(path_.c_str()); }

namespace {

// The headless console, counting the keys it hands out so that those left can
// be passed on.
class KeyCountingConsole final : public Console {
 public:
  KeyCountingConsole(std::unique_ptr<Console> inner, std::vector<std::string> keys)
      : inner_(std::move(inner)), keys_(std::move(keys)) {}

  std::string ReadKeyNow() override {
    std::string key = inner_->ReadKeyNow();
    if (!key.empty()) ++taken_;
    return key;
  }
  std::string WaitForKey() override {
    std::string key = inner_->WaitForKey();
    ++taken_;
    return key;
  }
  void Refresh() override { inner_->Refresh(); }
  void Beep() override { inner_->Beep(); }
  void Restore() override { inner_->Restore(); }
  void ShowCursor(bool on) override { inner_->ShowCursor(on); }
  int BeepCount() const override { return inner_->BeepCount(); }
  void TakeStopKeys(bool on) override { inner_->TakeStopKeys(on); }
  bool PollStop() override {
    const bool stop = inner_->PollStop();
    if (stop) ++taken_;
    return stop;
  }
  void ShowProgress() override { inner_->ShowProgress(); }
  long ScriptPosition() const override { return inner_->ScriptPosition(); }

  std::string KeysLeft() const {
    // The headless console knows its place in the script, waits included.
    const long position = inner_->ScriptPosition();
    std::string left;
    for (std::size_t i = position >= 0 ? static_cast<std::size_t>(position) : taken_; i < keys_.size(); ++i) {
      left += keys_[i];
    }
    return left;
  }

 private:
  std::unique_ptr<Console> inner_;
  std::vector<std::string> keys_;
  std::size_t taken_ = 0;
};

std::unique_ptr<Console> MakeHandedOnHeadlessConsole(Services& services, const ConsoleOptions& options) {
  std::string keys;
  const std::string root = services.settings.root;
  const std::string file = RunKeysFileOf(root);
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    keys = text.str();
    if (std::getenv(kKeysFileTemporaryVariable) != nullptr) {
      ::unlink(file.c_str());
      ::unsetenv(kKeysFileVariable);
      ::unsetenv(kKeysFileTemporaryVariable);
    }
  } else {
    // A file named by anyone else is left alone, and not passed on.
    ::unsetenv(kKeysFileVariable);
    ::unsetenv(kKeysFileTemporaryVariable);
    keys = ReadAll(STDIN_FILENO);
  }
  ConsoleOptions used = options;
  if (keys.empty() && file.empty()) {
    // Started with nothing on standard input, as from a script or a service
    // without a terminal: the program ends at its first wait for a key, and
    // the user should learn why rather than see it end without a word.
    used.on_keys_ran_out = [program = services.program, then = options.on_keys_ran_out] {
      std::fprintf(stderr, "%s", NoKeysMessage(Lower(program)).c_str());
      if (then) then();
    };
  }
  auto console = std::make_unique<KeyCountingConsole>(
      MakeHeadlessConsole(services.screen, used, keys, false), SplitKeyNotation(keys));
  KeyCountingConsole* counting = console.get();
  services.programs.AddExitHook([counting, root] {
    const std::string path = RunKeysFileOf(root);
    if (!path.empty()) WriteKeysFile(path, counting->KeysLeft());
  });
  services.programs.SetBeforeStart([counting, root] {
    if (!RunKeysFileOf(root).empty()) return;  // written by the exit hook
    std::string pattern = NewKeysFilePattern(root);
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    ::close(fd);
    if (WriteKeysFile(pattern, counting->KeysLeft())) {
      ::setenv(kKeysFileVariable, pattern.c_str(), 1);
      ::setenv(kKeysFileTemporaryVariable, "1", 1);
    } else {
      ::unlink(pattern.c_str());
    }
  });
  return console;
}

}  // namespace

std::string DriveRootProblem(const std::string& root) {
  const std::filesystem::path pic = std::filesystem::path(root) / "C" / "PIC";
  std::error_code error;
  std::filesystem::create_directories(pic, error);
  if (error) {
    return "the drive root " + root + " cannot be created (" + error.message() +
           "); choose another with --root or QD_ROOT";
  }
  if (::access(pic.c_str(), W_OK) != 0) {
    return "the folder " + pic.string() + " (C:\\PIC) cannot be written (" + std::strerror(errno) +
           "); make it writable, or choose another drive root with --root or QD_ROOT";
  }
  return "";
}

std::string NoKeysMessage(const std::string& name) {
  return name + ": the headless display had no keys: standard input gave none.\n"
                "  Run qd in a terminal to use the workbench, or give it keys on standard input,\n"
                "  for example: printf 'Q' | qd --display headless\n";
}

namespace {

std::filesystem::path PreparedRoot(const std::string& root) {
  if (const std::string problem = DriveRootProblem(root); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  return root;
}

}  // namespace

Services::Services(std::string program_name, const Settings& settings_in, bool capture_starts)
    : program(std::move(program_name)),
      settings(settings_in),
      drive(PreparedRoot(settings_in.root), errors),
      files(drive, errors),
      programs(capture_starts),
      printer(settings_in.printer, errors),
      clock(MakeClock(settings_in.clock)) {}

Services::~Services() {
  Services* self = this;
  g_running.compare_exchange_strong(self, nullptr);
  SwitchBoardOff(*this);
}

namespace {

// The programs' clock as the simulated chip reads it, whichever clock the
// services hold at the time.
std::function<std::int64_t()> MonotonicOf(Services& services) {
  Services* s = &services;
  return [s] { return s->clock ? s->clock->MonotonicNs() : 0; };
}

constexpr char kReportedDevicesVariable[] = "QD_PARPORT_REPORTED";

// The backend the settings name; with the services of a program, a device
// that fails raises device fault (25) in it, messages wait for the end, and
// the simulated chip times its programming cycles on the program's clock.
std::unique_ptr<Port> MakeBackend(const Settings& settings, Services* services,
                                  std::ostream& messages) {
  std::unique_ptr<Port> port;
  // One writer for the trace, which the simulated chip's violations share.
  std::shared_ptr<TraceWriter> trace;
  const bool trace_times = settings.port_trace_times == "1";
  if (!settings.port_trace.empty()) trace = std::make_shared<TraceWriter>(settings.port_trace, trace_times);
  if (settings.board.empty() || settings.board == "sim") {
    SimOptions options;
    if (services != nullptr) options.monotonic_ns = MonotonicOf(*services);
    if (!settings.sim_chip.empty()) options.chip = settings.sim_chip;
    options.fault = settings.sim_fault;
    options.trace_path = settings.port_trace;
    options.trace = trace;
    std::filesystem::path board_dir = std::filesystem::path(settings.root) / "board";
    std::filesystem::create_directories(board_dir);
    options.board_dir = board_dir.string();
    port = MakeSimBoard(options);
  } else if (settings.board == "ppdev") {
    auto ppdev = MakePpdevPort(settings.parport, services != nullptr ? DeferredMessages() : messages);
    if (services != nullptr) {
      // Setup's port test steps through the registers to find the one the
      // board hangs on: there a missing device is a port with nothing behind
      // it. Every other program works through the register setup chose, and
      // must not report as sent what never reached the board.
      const bool unusable_is_fault = services->program != "QDSET06";
      ppdev->OnFault([services] { services->errors.Raise(kDeviceFault); }, unusable_is_fault);
      // A device's failure is said once in a run of programs that hand on
      // to one another.
      if (const char* reported = std::getenv(kReportedDevicesVariable)) ppdev->KnownReported(reported);
      PpdevPort* kept = ppdev.get();
      services->programs.AddExitHook([kept] {
        const std::string reported = kept->Reported();
        if (!reported.empty()) ::setenv(kReportedDevicesVariable, reported.c_str(), 1);
      });
    }
    port = std::move(ppdev);
  } else if (settings.board == "ioport") {
    port = MakeIoPort();
  } else {
    throw std::runtime_error("unknown board \"" + settings.board +
                             "\" (QD_BOARD must be sim, ppdev or ioport)");
  }
  if (trace) {
    TraceOptions options;
    options.times = trace_times;
    if (services != nullptr) options.monotonic_ns = MonotonicOf(*services);
    port = MakeTracingPort(std::move(port), std::move(trace), std::move(options));
  }
  return port;
}

}  // namespace

std::unique_ptr<Port> MakePort(const Settings& settings) { return MakePort(settings, std::cerr); }

std::unique_ptr<Port> MakePort(const Settings& settings, std::ostream& messages) {
  return MakeBackend(settings, nullptr, messages);
}

std::string BoardProblem(const Settings& settings, int register_index) {
  if (settings.board == "ppdev") return PpdevProblem(settings.parport, register_index, *RealPpdevSystem());
  if (settings.board == "ioport") return IoPortProblem(register_index);
  return "";
}

namespace {

// A process killed while it rewrote a file leaves its hidden temporary
// behind: at the start of each program those of the folders the programs
// write (C:\PIC, the folders of the facts and the defaults, the board's) whose
// process is gone are removed.
void SweepFoldersWritten(const Settings& settings) {
  RuntimeErrors quiet;  // no handler: what cannot be read is passed over
  Drive drive(settings.root, quiet);
  Files files(drive, quiet);
  std::vector<std::filesystem::path> folders = FoldersWritten(files);
  folders.push_back(std::filesystem::path(settings.root) / "board");
  for (const auto& folder : folders) RemoveStrayTemporaries(folder);
  RemoveStrayKeysFiles(settings.root);
}

}  // namespace

std::unique_ptr<Services> MakeServices(const std::string& program, const Settings& settings) {
  std::unique_ptr<Services> services;
  try {
    if (!settings.display.empty() && settings.display != "terminal" &&
        settings.display != "headless") {
      throw std::runtime_error("unknown display \"" + settings.display +
                               "\" (QD_DISPLAY must be terminal or headless)");
    }
    services = std::make_unique<Services>(program, settings, false);
    Services* s = services.get();
    services->port = std::make_unique<BoardOffGuard>(MakeBackend(settings, s, std::cerr));
    SweepFoldersWritten(settings);
    MakeWorkFilesDurable(s->files);
    ConsoleOptions options;
    options.program_name = program;
    options.screen_log = settings.screen_log;
    options.screen_png = settings.screen_png;
    options.on_keys_ran_out = [s] { s->programs.End(kKeysRanOutStatus); };
    options.progress_snapshots = settings.screen_log_progress == "1";
    options.monotonic_ns = [s] { return s->clock->MonotonicNs(); };
    options.sleep_until_ns = [s](std::int64_t deadline) { s->clock->SleepUntilNs(deadline); };
    AddStandardHooks(*s);
    AnswerForEndings(*s);
    s->console = settings.Headless() ? MakeHandedOnHeadlessConsole(*s, options)
                                     : MakeTerminalConsole(s->screen, options);
  } catch (const std::exception& error) {
    if (services) services->programs.RunExitHooks();
    std::fprintf(stderr, "%s: %s\n", Lower(program).c_str(), error.what());
    std::exit(2);
  }
  return services;
}

std::unique_ptr<Services> MakeCommandServices(const std::string& program, const Settings& settings,
                                              std::unique_ptr<Port> port) {
  auto services = std::make_unique<Services>(program, settings, true);
  Services* s = services.get();
  if (!port) port = MakeBackend(settings, s, std::cerr);
  services->port = std::make_unique<BoardOffGuard>(std::move(port));
  s->programs.AddExitHook([s] { SwitchBoardOff(*s); });
  s->programs.AddExitHook(FlushDeferredMessages);
  // A crash, or a signal outside the job (which stops a job at its next word
  // itself), leaves the board off.
  AnswerForEndings(*s);
  return services;
}

std::unique_ptr<Services> MakeTestServices(const std::string& program, const std::string& root,
                                           const std::string& keys, std::unique_ptr<Port> port) {
  Settings settings = Settings::FromEnvironment();
  settings.root = root;
  settings.display = "headless";
  settings.screen_log.clear();
  settings.screen_png.clear();
  settings.clock = "virtual";
  settings.port_trace.clear();
  settings.port_trace_times.clear();
  settings.printer = "file:" + (std::filesystem::path(root) / "printer.txt").string();
  auto services = std::make_unique<Services>(program, settings, true);
  if (!port) port = std::make_unique<RecordingPort>();
  if (auto* board = dynamic_cast<SimBoard*>(port.get()); board != nullptr && !board->HasClock()) {
    board->UseClock(MonotonicOf(*services));
  }
  services->port = std::make_unique<BoardOffGuard>(std::move(port));
  ConsoleOptions options;
  options.program_name = program;
  options.on_keys_ran_out = [] { throw ProgramExit{"", kKeysRanOutStatus}; };
  Services* s = services.get();
  options.monotonic_ns = [s] { return s->clock->MonotonicNs(); };
  options.sleep_until_ns = [s](std::int64_t deadline) { s->clock->SleepUntilNs(deadline); };
  services->console = MakeHeadlessConsole(services->screen, options, keys, false);
  AddStandardHooks(*services);
  return services;
}

}  // namespace qd
