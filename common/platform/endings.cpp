#include "common/platform/endings.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "common/platform/board_off_guard.h"
#include "common/platform/services.h"

namespace qd {

namespace {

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
    SwitchOffThroughGuard(services->port.get());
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

}  // namespace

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

void StopAnsweringForEndings(Services& services) {
  Services* self = &services;
  g_running.compare_exchange_strong(self, nullptr);
}

}  // namespace qd
