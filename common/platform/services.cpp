#include "common/platform/services.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "common/port/ioport.h"
#include "common/port/ppdev.h"
#include "common/sim/board.h"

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
// and those of a crash, after which the board must be off all the more.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT,
                                  SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalSlots = 65;
struct sigaction g_previous_action[kSignalSlots];

// Not every call here is async-signal-safe (the backend and the terminal's
// restore are ordinary code), but the process is about to die and leaving the
// programming voltage on the chip or the terminal in raw mode is worse.
void OnEndingSignal(int number) {
  if (Services* services = g_running.exchange(nullptr)) {
    SwitchBoardOff(*services);
    if (services->console) services->console->Restore();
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
  if (Services* services = g_running.exchange(nullptr)) services->programs.RunExitHooks();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void AnswerForEndings(Services& services) {
  static bool installed = false;
  g_running = &services;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  for (int number : kEndingSignals) {
    struct sigaction& old = g_previous_action[number];
    ::sigaction(number, nullptr, &old);
    // A signal ignored by whoever started us (nohup) stays ignored.
    if (old.sa_handler != SIG_IGN) ::sigaction(number, &action, nullptr);
  }
  std::atexit(OnExit);
  g_previous_terminate = std::set_terminate(OnTerminate);
}

void AddStandardHooks(Services& services) {
  Services* s = &services;
  s->programs.AddExitHook([s] { SwitchBoardOff(*s); });
  s->programs.AddExitHook([s] { s->files.CloseAll(); });
  s->programs.AddExitHook([s] {
    if (s->console) s->console->Restore();
  });
}

std::filesystem::path PreparedRoot(const std::string& root) {
  std::filesystem::create_directories(std::filesystem::path(root) / "C" / "PIC");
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

std::unique_ptr<Port> MakePort(const Settings& settings) {
  std::unique_ptr<Port> port;
  if (settings.board.empty() || settings.board == "sim") {
    SimOptions options;
    if (!settings.sim_chip.empty()) options.chip = settings.sim_chip;
    options.fault = settings.sim_fault;
    std::filesystem::path board_dir = std::filesystem::path(settings.root) / "board";
    std::filesystem::create_directories(board_dir);
    options.board_dir = board_dir.string();
    port = MakeSimBoard(options);
  } else if (settings.board == "ppdev") {
    port = MakePpdevPort(settings.parport);
  } else if (settings.board == "ioport") {
    port = MakeIoPort();
  } else {
    throw std::runtime_error("unknown board \"" + settings.board +
                             "\" (QD_BOARD must be sim, ppdev or ioport)");
  }
  if (!settings.port_trace.empty()) port = MakeTracingPort(std::move(port), settings.port_trace);
  return port;
}

std::unique_ptr<Services> MakeServices(const std::string& program, const Settings& settings) {
  std::unique_ptr<Services> services;
  try {
    if (!settings.display.empty() && settings.display != "terminal" &&
        settings.display != "headless") {
      throw std::runtime_error("unknown display \"" + settings.display +
                               "\" (QD_DISPLAY must be terminal or headless)");
    }
    services = std::make_unique<Services>(program, settings, false);
    services->port = std::make_unique<BoardOffGuard>(MakePort(settings));
    Services* s = services.get();
    ConsoleOptions options;
    options.program_name = program;
    options.screen_log = settings.screen_log;
    options.screen_png = settings.screen_png;
    options.on_keys_ran_out = [s] { s->programs.End(kKeysRanOutStatus); };
    AddStandardHooks(*s);
    AnswerForEndings(*s);
    s->console = settings.Headless() ? MakeHeadlessConsole(s->screen, options, "", true)
                                     : MakeTerminalConsole(s->screen, options);
  } catch (const std::exception& error) {
    if (services) services->programs.RunExitHooks();
    std::string name = program;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
    std::exit(2);
  }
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
  settings.printer = "file:" + (std::filesystem::path(root) / "printer.txt").string();
  auto services = std::make_unique<Services>(program, settings, true);
  if (!port) port = std::make_unique<RecordingPort>();
  services->port = std::make_unique<BoardOffGuard>(std::move(port));
  ConsoleOptions options;
  options.program_name = program;
  options.on_keys_ran_out = [] { throw ProgramExit{"", kKeysRanOutStatus}; };
  services->console = MakeHeadlessConsole(services->screen, options, keys, false);
  AddStandardHooks(*services);
  return services;
}

}  // namespace qd
