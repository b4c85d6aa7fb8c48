// The headless front-end: scripted keys in, snapshots of the screen out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

#include "common/console/console.h"
#include "common/screen/screen.h"

namespace qd {

namespace {

// A polling loop that finds no key this many times in a row will never get one.
constexpr long kMaxEmptyPolls = 100000;

bool IsStopKey(const std::string& key) { return key == "\x1b" || key == "\x03"; }

class HeadlessConsole final : public Console {
 public:
  HeadlessConsole(Screen& screen, ConsoleOptions options, std::vector<std::string> keys)
      : screen_(screen), options_(std::move(options)), keys_(std::move(keys)) {
    StartWait();
  }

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
    if (!options_.screen_log.empty()) {
      // Opened for each snapshot so that what is written is on disk before the
      // program hands over to another one.
      std::ofstream log(options_.screen_log, std::ios::binary | std::ios::app);
      log << FormatSnapshot(screen_, number, options_.program_name);
      if (!log) std::cerr << "cannot write the screen log " << options_.screen_log << "\n";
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
  // (or picture folder), so that numbers stay unique across hand-offs.
  int FirstNumber() const {
    int count = 0;
    if (!options_.screen_log.empty()) {
      std::ifstream log(options_.screen_log, std::ios::binary);
      std::string line;
      while (std::getline(log, line)) {
        if (line.rfind("@@ screen ", 0) == 0) ++count;
      }
    }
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

  Screen& screen_;
  ConsoleOptions options_;
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
  std::int64_t wait_deadline_ns_ = 0;
  long empty_polls_ = 0;
  int beeps_ = 0;
  std::optional<std::uint64_t> last_revision_;
  std::optional<int> number_;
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
