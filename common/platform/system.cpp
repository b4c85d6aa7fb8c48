/*
 * Runs outside commands and passes control from one program to the next. RunCommand does the
 * forking and waiting: Printer::EndJob gives it the gathered lines as input, and RunEditor gives
 * it the vector that EditorCommand builds. Programs runs its exit hooks first, then throws
 * ProgramExit when capturing; otherwise it execs a sibling found through ExecutableDirectory, or
 * exits.
 */
#include "common/platform/system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/dos/errors.h"
#include "common/text/text.h"

namespace qd {

namespace {

// Writes all of text to fd; false when the reader went away. SIGPIPE is held
// back meanwhile (and a pending one taken) so a command that stops reading
// cannot kill the program.
bool WriteAllQuietly(int fd, const std::string& text) {
  sigset_t pipe_set, old_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
  bool ok = true;
  std::size_t done = 0;
  // One write may take only part of the text, so the loop goes on from done until all of it is
  // out.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (!ok) {
    timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &no_wait) == SIGPIPE) {
    }
  }
  // The old mask comes back only after a pending SIGPIPE is taken; unblocking first would deliver
  // it.
  pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
  return ok;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry means the current directory: "/bin::/usr/bin" looks in /bin, then ".", then
    // /usr/bin.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? std::string(1, '.') : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

// Quotes have no special meaning, and a run of blanks adds no empty word: "lp  -d x" gives three
// words, a blank text none.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

int RunCommand(const std::vector<std::string>& argv, const std::string* input) {
  if (argv.empty()) return -1;
  int report[2];
  // The child sends errno through this pipe when exec fails. Close-on-exec shuts its end when exec
  // works, so the parent reads 0 bytes for a start and an int for a failure.
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  int feed[2] = {-1, -1};
  if (input != nullptr && ::pipe2(feed, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }

  // As a shell does for its foreground job: the keyboard's signals are for the
  // command while it runs, not for us.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {}, old_quit {};
  ::sigaction(SIGINT, &ignore, &old_int);
  ::sigaction(SIGQUIT, &ignore, &old_quit);

  // Pointers into argv's strings, ended by the null that execvp needs; built before the fork, so
  // the child has nothing to allocate.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Our buffered output goes out now, ahead of whatever the command prints.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  // Ignored signals stay ignored across exec, so the child restores the old handling first.
  if (pid == 0) {
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);
    // The copy dup2 makes does not close on exec, unlike both ends of feed itself.
    if (input != nullptr) ::dup2(feed[0], STDIN_FILENO);
    ::execvp(args[0], args.data());
    int error = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  if (input != nullptr) ::close(feed[0]);

  int status = -1;
  bool started = false;
  if (pid > 0) {
    int error = 0;
    ssize_t n;
    do {
      n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    started = n == 0;  // the descriptor closed on a successful exec
    bool fed = true;
    // The write end is closed before waiting: a command that reads to the end of its input would
    // otherwise never finish.
    if (input != nullptr) {
      if (started) fed = WriteAllQuietly(feed[1], *input);
      ::close(feed[1]);
      feed[1] = -1;
    }
    int wait_status = 0;
    // Also reached when exec failed, to reap the child that left with 127.
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // Exit status 3 gives 3, and death by SIGTERM (15) gives 143. A command that did not take all
    // its input gives -1, whatever it exited with.
    if (started && fed) {
      status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                      : 128 + (WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0);
    }
  }
  // Still open here only when fork failed.
  if (feed[1] >= 0) ::close(feed[1]);
  ::close(report[0]);
  ::sigaction(SIGINT, &old_int, nullptr);
  ::sigaction(SIGQUIT, &old_quit, nullptr);
  return status;
}

Printer::Printer(std::string setting, RuntimeErrors& errors)
    : setting_(std::move(setting)), errors_(errors) {}

void Printer::PrintLine(const std::string& line) {
  static constexpr const char kFilePrefix[] = "file:";
  if (setting_.rfind(kFilePrefix, 0) == 0) {
    // The prefix length leaves out the terminating null: 5 characters, so "file:/tmp/out" opens
    // /tmp/out. A failed open, write or flush leaves the stream in error, and the one test below
    // catches them all.
    std::ofstream out(setting_.substr(sizeof kFilePrefix - 1), std::ios::binary | std::ios::app);
    out << line << '\n';
    out.flush();
    if (!out) errors_.Raise(kDeviceFault);
    return;
  }
  job_ += line + "\n";
}

void Printer::EndJob() {
  if (job_.empty()) return;
  const std::vector<std::string> argv = SplitWords(setting_.empty() ? "lp" : setting_);
  std::string text = job_;
  // A setting of blanks alone gives an empty vector, which RunCommand answers with -1, so it ends
  // here too.
  if (RunCommand(argv, &text) != 0) return errors_.Raise(kDeviceFault);
  job_.clear();
}

void Programs::RunExitHooks() {
  for (auto& hook : hooks_) {
    try {
      hook();
    } catch (...) {
      // A hook that fails must not keep the others (board off, terminal) from running.
    }
  }
}

void Programs::Start(const std::string& name) {
  RunExitHooks();
  if (capture_) throw ProgramExit{Upper(name), 0};
  if (before_start_) before_start_();
  std::string file = Lower(name);
  std::string path = ExecutableDirectory() + "/" + file;
  // exec discards the stdio buffers, so they are written out first.
  std::fflush(nullptr);
  char* argv[] = {file.data(), nullptr};
  ::execv(path.c_str(), argv);
  // Reached only when execv fails. The exit hooks have already run by then and are not run again.
  std::fprintf(stderr, "quarden: cannot start %s (%s): %s\n", Upper(name).c_str(), path.c_str(),
               std::strerror(errno));
  std::exit(127);
}

bool Programs::Installed(const std::string& name) const {
  if (capture_) return true;
  const std::string path = ExecutableDirectory() + "/" + Lower(name);
  return ::access(path.c_str(), X_OK) == 0;
}

void Programs::End(int status) {
  RunExitHooks();
  if (capture_) throw ProgramExit{"", status};
  std::exit(status);
}

std::string ExecutableDirectory() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // Without the link, siblings are looked for in the current directory.
  if (error) return ".";
  return self.parent_path().string();
}

int RunEditor(const std::string& host_path) {
  std::vector<std::string> argv = EditorCommand(host_path);
  if (argv.empty()) return -1;
  return RunCommand(argv);
}

std::vector<std::string> EditorCommand(const std::string& host_path) {
  std::vector<std::string> argv;
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    // A variable holding only blanks gives no words, so the next one is tried. Options are kept:
    // "nano -w" becomes nano, -w and then the file.
    if (value != nullptr) argv = SplitWords(value);
    if (!argv.empty()) break;
  }
  if (argv.empty()) {
    for (const char* candidate : {"editor", "nano", "vi"}) {
      if (OnPath(candidate)) {
        argv.push_back(candidate);
        break;
      }
    }
  }
  if (argv.empty()) return {};
  argv.push_back(host_path);
  return argv;
}

}  // namespace qd
