#include "common/platform/handed_on_console.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "common/platform/keys_files.h"
#include "common/platform/services.h"
#include "common/text/text.h"

namespace qd {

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

}  // namespace

std::unique_ptr<Console> MakeHandedOnHeadlessConsole(Services& services, const ConsoleOptions& options) {
  const std::string root = services.settings.root;
  bool from_file = false;
  const std::string keys = TakeHandedOnKeys(root, from_file);
  ConsoleOptions used = options;
  if (keys.empty() && !from_file) {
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
  services.programs.AddExitHook([counting, root] { HandBackKeys(root, counting->KeysLeft()); });
  services.programs.SetBeforeStart([counting, root] { HandOnKeys(root, counting->KeysLeft()); });
  return console;
}

std::string NoKeysMessage(const std::string& name) {
  return name + ": the headless display had no keys: standard input gave none.\n"
                "  Run qd in a terminal to use the workbench, or give it keys on standard input,\n"
                "  for example: printf 'Q' | qd --display headless\n";
}

}  // namespace qd
