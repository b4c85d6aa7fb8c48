// The headless front-end: scripted keys in, snapshots of the screen out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "common/console/console.h"
#include "common/screen/screen.h"
#include "common/text/append_stream.h"

namespace qd {

namespace {

// A polling loop that finds no key this many times in a row will never get one.
constexpr long kMaxEmptyPolls = 100000;

bool IsStopKey(const std::string& key) { return key == "\x1b" || key == "\x03"; }

class HeadlessConsole final : public Console {
 public:
  HeadlessConsole(Screen& screen, ConsoleOptions options, std::vector<std::string> keys)
      : screen_(screen), options_(std::move(options)), keys_(std::move(keys)) {
    // The log is a stream held for the program's run: a FIFO keeps its
    // reader, and one that nothing reads is refused at once.
    if (!options_.screen_log.empty()) {
      log_fd_ = OpenAppendStream(options_.screen_log);
      if (log_fd_ < 0) {
        throw std::runtime_error("cannot write the screen log " + options_.screen_log + ": " +
                                 AppendStreamProblem(errno));
      }
    }
    StartWait();
  }
  ~HeadlessConsole() override {
    if (log_fd_ >= 0) ::close(log_fd_);
  }
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  std::string ReadKeyNow() override {
    if (Waiting()) return "";  // time passes in the program's polling loop
    if (next_ >= keys_.size()) {
      if (++empty_polls_ >= kMaxEmptyPolls) KeysRanOut();
      return "";
    }
    empty_polls_ = 0;
    SnapshotIfChanged();
    return Take();
  }

  std::string WaitForKey() override {
    if (Waiting()) {
      SnapshotIfChanged();
      while (Waiting()) options_.sleep_until_ns(wait_deadline_ns_);
    }
    if (next_ >= keys_.size()) KeysRanOut();
    empty_polls_ = 0;
    SnapshotIfChanged();
    return Take();
  }

  bool PollStop() override {
    if (Waiting() || next_ >= keys_.size() || !IsStopKey(keys_[next_])) return false;
    Take();
    return true;
  }

  void ShowProgress() override {
    if (options_.progress_snapshots) SnapshotIfChanged();
  }

  long ScriptPosition() const override { return static_cast<long>(next_); }

  void Refresh() override {}
  void Beep() override { ++beeps_; }
  void Restore() override {}
  int BeepCount() const override { return beeps_; }

 private:
  std::int64_t Now() const { return options_.monotonic_ns ? options_.monotonic_ns() : 0; }

  // A wait at the head of the keys starts its time when it gets there.
  void StartWait() {
    if (next_ < keys_.size() && WaitOfKey(keys_[next_]) >= 0) {
      // Without a clock to time it on, a wait is no wait.
      const bool timed = options_.monotonic_ns && options_.sleep_until_ns;
      wait_deadline_ns_ = timed ? Now() + WaitOfKey(keys_[next_]) * 1'000'000 : 0;
    }
  }
  // Steps over the waits at the head whose time has come.
  void PassWaits() {
    while (next_ < keys_.size() && WaitOfKey(keys_[next_]) >= 0 && Now() >= wait_deadline_ns_) {
      ++next_;
      StartWait();
    }
  }
  bool Waiting() {
    PassWaits();
    return next_ < keys_.size() && WaitOfKey(keys_[next_]) >= 0;
  }
  std::string Take() {
    std::string key = keys_[next_++];
    StartWait();
    return key;
  }

  void SnapshotIfChanged() {
    if (!last_revision_ || *last_revision_ != screen_.Revision()) Snapshot();
  }

  void Snapshot() {
    last_revision_ = screen_.Revision();
    if (options_.screen_log.empty() && options_.screen_png.empty()) return;
    if (!number_) number_ = FirstNumber();
    const int number = ++*number_;
    if (log_fd_ >= 0 && !log_failed_) {
      // Written straight to the descriptor: in the file before the program
      // hands over to another one. A log that takes no more (a full disk) is
      // said once, and written no more.
      const std::string snapshot = FormatSnapshot(screen_, number, options_.program_name);
      if (!WriteWhole(log_fd_, snapshot.data(), snapshot.size())) {
        log_failed_ = true;
        std::cerr << "cannot write the screen log " << options_.screen_log << ": "
                  << AppendStreamProblem(errno) << "\n";
      }
    }
    if (!options_.screen_png.empty()) {
      std::error_code ignored;  // a folder that cannot be made shows as the write failing
      std::filesystem::create_directories(options_.screen_png, ignored);
      char name[32];
      std::snprintf(name, sizeof name, "%04d.png", number);
      const std::string path = (std::filesystem::path(options_.screen_png) / name).string();
      if (!WriteScreenPng(screen_, path)) std::cerr << "cannot write " << path << "\n";
    }
  }

  // Snapshots count on from those that earlier programs left in the same log
  // (or picture folder), so that numbers stay unique across hand-offs. The
  // log is a stream: only a plain file's tail is read, for its last number;
  // a FIFO or a device counts from this program's own snapshots.
  int FirstNumber() const {
    int count = 0;
    if (!options_.screen_log.empty()) count = LastLoggedNumber(options_.screen_log);
    if (!options_.screen_png.empty()) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(options_.screen_png, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name.substr(name.size() - 4) != ".png") continue;
        const std::string digits = name.substr(0, name.size() - 4);
        if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
        count = std::max(count, std::atoi(digits.c_str()));
      }
    }
    return count;
  }

  [[noreturn]] void KeysRanOut() {
    Snapshot();  // even when unchanged: the log always ends with the last screen
    if (options_.on_keys_ran_out) options_.on_keys_ran_out();
    std::exit(kKeysRanOutStatus);
  }

  // The number of the last snapshot in a plain file's log (0 for none), read
  // from its end back only as far as that snapshot's first line (a snapshot
  // is a few kilobytes; a file with none in its last megabyte counts as none).
  static int LastLoggedNumber(const std::string& path) {
    constexpr char kMark[] = "@@ screen ";
    constexpr off_t kChunk = 64 * 1024;
    constexpr off_t kFarthest = 1024 * 1024;
    struct stat info {};
    // Nothing but a plain file is opened for reading: a device may answer for ever.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    int number = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      std::string tail;  // the bytes from `start` to the end
      for (off_t start = info.st_size; start > 0 && info.st_size - start < kFarthest && number == 0;) {
        const off_t end = start;
        start = end > kChunk ? end - kChunk : 0;
        std::string chunk(static_cast<std::size_t>(end - start), '\0');
        if (::pread(fd, chunk.data(), chunk.size(), start) != static_cast<ssize_t>(chunk.size())) break;
        tail.insert(0, chunk);
        // The last mark that begins a line; one at the chunk's start waits
        // for the byte before it.
        for (std::size_t at = tail.rfind(kMark); at != std::string::npos; at = tail.rfind(kMark, at - 1)) {
          if (at == 0 ? start == 0 : tail[at - 1] == '\n') {
            number = std::atoi(tail.c_str() + at + sizeof kMark - 1);
            break;
          }
          if (at == 0) break;
        }
      }
    }
    ::close(fd);
    return number;
  }

  Screen& screen_;
  ConsoleOptions options_;
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
  std::int64_t wait_deadline_ns_ = 0;
  long empty_polls_ = 0;
  int beeps_ = 0;
  std::optional<std::uint64_t> last_revision_;
  std::optional<int> number_;
  int log_fd_ = -1;
  bool log_failed_ = false;
};

}  // namespace

std::unique_ptr<Console> MakeHeadlessConsole(Screen& screen, const ConsoleOptions& options,
                                             std::string keys, bool read_stdin) {
  if (read_stdin) {
    std::ostringstream all;
    all << std::cin.rdbuf();
    keys += all.str();
  }
  return std::make_unique<HeadlessConsole>(screen, options, DecodeKeys(keys));
}

}  // namespace qd
