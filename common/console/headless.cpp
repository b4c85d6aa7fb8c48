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

class HeadlessConsole final : public Console {
 public:
  HeadlessConsole(Screen& screen, ConsoleOptions options, std::vector<std::string> keys)
      : screen_(screen), options_(std::move(options)), keys_(std::move(keys)) {}

  std::string ReadKeyNow() override {
    if (next_ >= keys_.size()) {
      if (++empty_polls_ >= kMaxEmptyPolls) KeysRanOut();
      return "";
    }
    empty_polls_ = 0;
    SnapshotIfChanged();
    return keys_[next_++];
  }

  std::string WaitForKey() override {
    if (next_ >= keys_.size()) KeysRanOut();
    empty_polls_ = 0;
    SnapshotIfChanged();
    return keys_[next_++];
  }

  void Refresh() override {}
  void Beep() override { ++beeps_; }
  void Restore() override {}
  int BeepCount() const override { return beeps_; }

 private:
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
