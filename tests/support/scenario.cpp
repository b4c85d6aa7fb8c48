/*
 * Runs a program as a child process in a controlled environment, feeds it keys on standard input
 * and returns its output, exit status and parsed screen log. The log path passes to the child
 * through an environment variable, and the file is read back only once the child has been reaped.
 * One deadline bounds both the gathering of output and the wait for the end, after which the
 * child's whole process group is killed. The snapshots parsed from the log answer queries by row
 * and column, counted from 1.
 */
#include "tests/support/scenario.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qdtest {

namespace {

// Byte offsets of the code points of a UTF-8 row.
std::vector<std::size_t> CharacterStarts(const std::string& row) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 for them
    // alone. Of the bytes C3 A9, only C3 is recorded.
    if ((static_cast<unsigned char>(row[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  return starts;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Columns and length count characters, not bytes, and a length past the end of the row is clipped.
// For "aéb" the starts are 0, 1 and 3, so column 2 with length 1 takes bytes 1 and 2, the whole
// "é".
std::string Snapshot::Text(int row, int col, int len) const {
  if (row < 1 || row > static_cast<int>(text.size()) || col < 1 || len <= 0) return "";
  const std::string& line = text[static_cast<std::size_t>(row - 1)];
  std::vector<std::size_t> starts = CharacterStarts(line);
  std::size_t first = static_cast<std::size_t>(col - 1);
  if (first >= starts.size()) return "";
  std::size_t last = first + static_cast<std::size_t>(len);
  std::size_t end = last < starts.size() ? starts[last] : line.size();
  return line.substr(starts[first], end - starts[first]);
}

// Each cell's colour is one hexadecimal digit, so a byte index is enough here: 'A' or 'a' gives
// 10. A position outside the log or any other character gives -1.
int Snapshot::Colour(int row, int col) const {
  if (row < 1 || row > static_cast<int>(colours.size()) || col < 1) return -1;
  const std::string& line = colours[static_cast<std::size_t>(row - 1)];
  if (col > static_cast<int>(line.size())) return -1;
  char digit = line[static_cast<std::size_t>(col - 1)];
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

std::string Snapshot::Row(int row) const {
  if (row < 1 || row > static_cast<int>(text.size())) return "";
  std::string line = text[static_cast<std::size_t>(row - 1)];
  // On a row of nothing but spaces the search returns npos, and npos + 1 wraps to 0, so the whole
  // row is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

const Snapshot& ScenarioResult::Last() const {
  // Static, so that the reference returned for an empty result stays valid after the call.
  static const Snapshot kNone;
  return snapshots.empty() ? kNone : snapshots.back();
}

std::vector<Snapshot> ParseScreenLog(const std::string& log) {
  std::vector<Snapshot> snapshots;
  std::vector<std::string> lines;
  std::stringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    Snapshot snap;
    char program[64] = {0};
    // All five fields must convert, or the line is skipped as no header. The width 63 leaves room
    // for the terminating null in the buffer.
    if (std::sscanf(lines[i].c_str(), "@@ screen %d %63s rows=%d cursor=%d,%d", &snap.number, program,
                    &snap.rows, &snap.cursor_row, &snap.cursor_col) != 5) {
      ++i;
      continue;
    }
    snap.program = program;
    ++i;
    // Rows are taken by count, not by content, so a screen row that looks like a header stays
    // text. A log that breaks off early gives a snapshot with fewer rows.
    for (int r = 0; r < snap.rows && i < lines.size(); ++r) snap.text.push_back(lines[i++]);
    if (i < lines.size() && lines[i] == "@@ colours") ++i;
    for (int r = 0; r < snap.rows && i < lines.size(); ++r) snap.colours.push_back(lines[i++]);
    snapshots.push_back(std::move(snap));
  }
  return snapshots;
}

ScenarioResult RunScenario(const ScenarioOptions& options) {
  ScenarioResult result;
  if (options.root.empty()) {
    result.temp_root = std::make_shared<TempDriveRoot>();
    result.root = result.temp_root->Root();
  } else {
    result.root = options.root;
  }
  // The screen log lives beside the drive root, not in it, so that listings
  // of the drive do not show it.
  char log_pattern[] = "/tmp/qdscreen-XXXXXX";
  int log_fd = ::mkstemp(log_pattern);
  if (log_fd >= 0) ::close(log_fd);
  std::string log_path = log_pattern;

  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::size_t equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const char* cleared : {"QD_SCREEN_PNG", "QD_PORT_TRACE", "QD_PORT_TRACE_TIMES", "QD_SIM_CHIP",
                              "QD_SIM_FAULT", "QD_PARPORT", "QD_FIRST_PROGRAM", "QD_KEYS_FILE", "QD_KEYS_FILE_TEMPORARY",
                              "VISUAL", "EDITOR"}) {
    env.erase(cleared);
  }
  env["QD_ROOT"] = result.root;
  env["QD_DISPLAY"] = "headless";
  env["QD_CLOCK"] = "virtual";
  env["QD_BOARD"] = "sim";
  env["QD_SCREEN_LOG"] = log_path;
  env["QD_PRINTER"] = "file:" + result.root + "/printer.txt";
  // Applied last, so a scenario can replace the settings above or bring back a cleared one; an
  // empty value removes the variable.
  for (const auto& [name, value] : options.env) {
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  // The pointers are taken only once the strings are all in place, since a growing vector would
  // move them.
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string path = std::string(QD_TEST_BIN_DIR) + "/" + options.program;
  std::vector<std::string> args = {path};
  args.insert(args.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  // The copies dup2 makes on descriptors 0 to 2 lose the close-on-exec flag and survive the exec;
  // the originals close. Otherwise the child would hold the write end of its own input and never
  // see it end.
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in_pipe[0], STDIN_FILENO);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    ::setpgid(0, 0);  // its own group: the timeout kills its children too
    // Set in the child, so the limit never touches the test process.
    if (options.file_size_limit > 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit), static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execve(path.c_str(), argv.data(), envp.data());
    // Reached only if execve failed; standard error is already the pipe, so the message ends up in
    // the result's err, with status 127.
    std::fprintf(stderr, "cannot run %s: %s\n", path.c_str(), std::strerror(errno));
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  ::setpgid(pid, pid);

  // Feed the keys and gather the output together, so that neither side can
  // block the other whatever their sizes.
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  int in_fd = in_pipe[1];
  std::size_t keys_sent = 0;
  // With no keys the program meets end of input at once.
  if (options.keys.empty()) {
    ::close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  sigset_t pipe_set;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  // Blocked after the fork, so the child does not inherit the mask. A write to a program that has
  // closed its input then fails with EPIPE instead of killing the tests.
  pthread_sigmask(SIG_BLOCK, &pipe_set, nullptr);
  // Ends when both outputs reach end of file, which can happen only because the parent closed its
  // own copies of their write ends. Unsent keys do not keep it going.
  while (out_fd >= 0 || err_fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < n; ++k) {
      // A hang-up sets revents too, so the read below gets to return 0 and close the descriptor.
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == in_fd) {
        ssize_t w = ::write(in_fd, options.keys.data() + keys_sent, options.keys.size() - keys_sent);
        if (w > 0) keys_sent += static_cast<std::size_t>(w);
        // The reader has gone: counting every key as sent closes the pipe below.
        if (w < 0 && errno != EAGAIN) keys_sent = options.keys.size();
        if (keys_sent >= options.keys.size()) {
          ::close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      char buffer[4096];
      ssize_t r = ::read(fds[k].fd, buffer, sizeof buffer);
      std::string& sink = fds[k].fd == out_fd ? result.out : result.err;
      if (r > 0) {
        sink.append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        ::close(fds[k].fd);
        (fds[k].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  // The negative pid names the group. Parent and child both call setpgid, so the group exists
  // whichever of them runs first.
  if (result.timed_out) ::kill(-pid, SIGKILL);
  if (in_fd >= 0) ::close(in_fd);
  if (out_fd >= 0) ::close(out_fd);
  if (err_fd >= 0) ::close(err_fd);
  // A program that closed its output but goes on running is waited for only
  // until the deadline too.
  int wait_status = 0;
  // After a kill the loop still runs until waitpid has reaped the child, so wait_status is filled
  // in and no zombie stays.
  for (;;) {
    const pid_t ended = ::waitpid(pid, &wait_status, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) break;
    if (ended == 0 && !result.timed_out && std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
    }
    if (ended == 0) ::usleep(1000);
  }
  timespec no_wait{0, 0};
  // Takes any SIGPIPE still pending from the writes, which would otherwise be delivered on
  // unblocking.
  while (sigtimedwait(&pipe_set, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_UNBLOCK, &pipe_set, nullptr);
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (result.timed_out) {
    ADD_FAILURE() << options.program << " did not end within " << options.timeout_seconds
                  << " s and was killed; its standard error:\n" << result.err;
  }
  result.snapshots = ParseScreenLog(ReadWholeFile(log_path));
  ::unlink(log_path.c_str());
  return result;
}

}  // namespace qdtest
