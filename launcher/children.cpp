#include "launcher/children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <ostream>
#include <sstream>

#include "common/platform/services.h"
#include "common/port/port.h"

namespace qdlaunch {

namespace {

constexpr int kForwarded[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Plain flags, read and written by the signal handler.
volatile sig_atomic_t g_child = 0;            // the running program's pid, 0 when none
volatile sig_atomic_t g_ending_signal = 0;    // the first ending signal passed on

bool FromKeyboard(int number, const siginfo_t* info) {
  return (number == SIGINT || number == SIGQUIT) && info != nullptr && info->si_code == SI_KERNEL;
}

void OnEndingSignal(int number, siginfo_t* info, void*) {
  const pid_t child = static_cast<pid_t>(g_child);
  if (child > 0) {
    // The terminal sends its keys' signals to the whole foreground group:
    // the program has this one already, and whether it ends is its own affair.
    if (FromKeyboard(number, info)) return;
    if (g_ending_signal == 0) g_ending_signal = number;
    const int saved = errno;
    ::kill(child, number);
    errno = saved;
    return;
  }
  // Nothing to wait for: end as the signal's default would have.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

sigset_t ForwardedSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kForwarded) sigaddset(&set, number);
  return set;
}

}  // namespace

void ForwardEndingSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  for (int number : kForwarded) {
    struct sigaction old {};
    ::sigaction(number, nullptr, &old);
    // A signal ignored by whoever started us (nohup) stays ignored, for the
    // programs too.
    if (old.sa_handler != SIG_IGN) ::sigaction(number, &action, nullptr);
  }
}

int EndingSignalReceived() { return g_ending_signal; }

ChildEnd RunChild(const std::vector<std::string>& argv) {
  ChildEnd end;
  if (argv.empty()) return end;
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return end;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Held back until the program's pid is known, so that none is lost between
  // the fork and the record.
  const sigset_t forwarded = ForwardedSet();
  sigset_t old_mask;
  ::sigprocmask(SIG_BLOCK, &forwarded, &old_mask);
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Should the launcher be killed outright, the program is told to end (and
    // switches the board off) rather than run on with nobody waiting for it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(128 + SIGTERM);
    for (int number : kForwarded) {
      struct sigaction old {};
      ::sigaction(number, nullptr, &old);
      if (old.sa_handler != SIG_IGN) ::signal(number, SIG_DFL);
    }
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::execvp(args[0], args.data());
    int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  if (pid > 0) g_child = pid;
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return end;
  }

  int error = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  const bool started = n == 0;  // the descriptor closed on a successful exec

  // Waited for without reaping first: while the pid is still ours, a signal
  // passed on cannot reach some other process that was given the number.
  siginfo_t info {};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ::sigprocmask(SIG_BLOCK, &forwarded, nullptr);
  g_child = 0;
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);

  if (!started) return end;
  if (WIFSIGNALED(wait_status)) {
    end.signal = WTERMSIG(wait_status);
    end.status = 128 + end.signal;
  } else {
    end.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128;
  }
  return end;
}

void SwitchBoardOff(const qd::Settings& settings, std::ostream& messages) {
  // Which register the program used is its own knowledge: all three are
  // switched off. The ppdev backend's advice about devices that are not there
  // (most machines have one port) would only be noise here.
  std::ostringstream quiet;
  try {
    std::unique_ptr<qd::Port> port = qd::MakePort(settings, quiet);
    for (std::uint16_t address : qd::kPortAddresses) port->Out(address, 0x00);
  } catch (const std::exception& error) {
    messages << "qd: the board could not be switched off: " << error.what() << "\n";
  }
}

}  // namespace qdlaunch
