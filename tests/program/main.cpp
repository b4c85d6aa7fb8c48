// qd_test_program: a small program of the suite for the launcher's tests. It
// draws the workbench's double grey frame and a few coloured texts, holds the
// board in reset, and on its keys writes QD2.BAT as the menu program does.
// A few more keys leave by the other ways out (a signal, an uncaught exception,
// std::exit, a start that cannot happen), so tests see the board switched off
// on each of them; two wait for a signal from outside, one with the
// programming voltage on, one in the middle of rewriting a file.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/dos/errors.h"
#include "common/platform/services.h"

namespace {

constexpr const char kProgramName[] = "QD_TEST_PROGRAM";
constexpr const char kBatchFile[] = "C:\\PIC\\QD2.BAT";
constexpr const char kTitle[] = "QUARDEN TEST PROGRAM";
constexpr const char kKeyLegend[] = "Q QUIT   E EDIT NOTE.TXT   X BAD BATCH LINE";
constexpr const char kStatusPrefix[] = "KEYS SEEN:";

void DrawScreen(qd::Services& s, int keys_seen) {
  qd::Screen& screen = s.screen;
  screen.Clear();
  screen.Box(2, 2, 637, 347, 7);
  screen.Box(5, 5, 634, 344, 7);
  screen.FloodFill(3, 3, 7, 7);
  screen.SetColour(11);
  screen.Locate(2, 18);
  screen.Print(kTitle, false);
  screen.SetColour(14);
  screen.Locate(4, 18);
  screen.Print(kKeyLegend, false);
  screen.SetColour(10);
  screen.Locate(6, 18);
  screen.Print(std::string(kStatusPrefix) + " " + std::to_string(keys_seen), false);
  screen.SetColour(15);
}

// Says that it waits (its pid and its parent's in ROOT/pids.txt), then waits
// without end for a signal from outside.
[[noreturn]] void WaitForSignal(qd::Services& s) {
  const std::string path = s.settings.root + "/pids.txt";
  if (std::FILE* out = std::fopen((path + ".new").c_str(), "w")) {
    std::fprintf(out, "%d %d\n", static_cast<int>(::getpid()), static_cast<int>(::getppid()));
    std::fclose(out);
    std::rename((path + ".new").c_str(), path.c_str());
  }
  for (;;) ::pause();
}

}  // namespace

int main() {
  auto services = qd::MakeServices(kProgramName, qd::Settings::FromEnvironment());
  qd::Services& s = *services;
  // Reset held, as the menu program leaves the board after choosing its port:
  // the way out must bring it back to 00h.
  s.port->Out(qd::kPortAddresses[0], 0x08);
  try {
    for (int keys_seen = 0;; ++keys_seen) {
      DrawScreen(s, keys_seen);
      s.console->Refresh();
      std::string key = s.console->ReadKey();
      if (key == "Q") {
        s.files.RewriteLines(kBatchFile, {});
        s.programs.End(0);
      } else if (key == "E") {
        s.files.RewriteLines(kBatchFile, {"cd\\pic", "edit C:\\PIC\\NOTE.TXT", "qd.bat"});
        s.programs.End(0);
      } else if (key == "X") {
        s.files.RewriteLines(kBatchFile, {"format c:"});
        s.programs.End(0);
      } else if (key == "S") {
        std::raise(SIGTERM);
      } else if (key == "P") {
        std::raise(SIGPIPE);  // as a write to a reader that went away does
      } else if (key == "T") {
        throw std::logic_error("left uncaught on purpose");
      } else if (key == "W") {
        s.files.Open(1, "C:\\PIC\\NOTE.TXT", qd::FileMode::kOutput);
        s.files.Write(1, "half");
        throw std::logic_error("left uncaught while writing");
      } else if (key == "D") {
        std::exit(5);
      } else if (key == "N") {
        s.programs.Start("QDNOSUCH");
      } else if (key == "V") {
        // Programming voltage on, then a wait for a signal from outside.
        s.port->Out(qd::kPortAddresses[0], 0x90);
        WaitForSignal(s);
      } else if (key == "K") {
        // In the middle of rewriting NOTE.TXT, a wait for a signal from outside.
        s.files.Open(1, "C:\\PIC\\NOTE.TXT", qd::FileMode::kOutput);
        s.files.Write(1, "half");
        WaitForSignal(s);
      } else if (key == "H") {
        s.programs.Start("QD_TEST_PROGRAM");  // hands over to a fresh copy of itself
      }
    }
  } catch (const qd::RuntimeError& error) {
    std::fprintf(stderr, "qd_test_program: run-time error %d\n", error.number);
    s.programs.End(1);
  }
}
