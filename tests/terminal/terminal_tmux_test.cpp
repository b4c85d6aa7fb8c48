// The terminal front-end as a user sees it: the real programs in a tmux
// window of a chosen size, its text captured and compared with golden files
// under tests/inputs/terminal/ (reviewed by eye once). QD_UPDATE_GOLDEN=1
// rewrites them from the captures instead.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/golden.h"

namespace {

namespace fs = std::filesystem;

// How long a screen may take to appear before the test gives up (not a
// measure of speed: only so that a broken front-end cannot hang the suite).
constexpr auto kAppearDeadline = std::chrono::seconds(30);

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a shell command: its standard output (and the status in *status).
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

bool HaveTmux() {
  int status = -1;
  Shell("tmux -V", &status);
  return status == 0;
}

// One program in a detached tmux window on a server of its own.
class TmuxWindow {
 public:
  TmuxWindow(int width, int height, const std::string& program, const std::string& root,
             const std::string& clock = "virtual", const std::vector<std::string>& args = {}) {
    static int count = 0;
    socket_ = "qdterm-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    // A clean environment but for the terminal's own settings and the drive root.
    std::string command = "exec env -i PATH=/usr/bin:/bin HOME=/tmp TERM=\"$TERM\" "
                                "LANG=C.UTF-8 QD_DISPLAY=terminal QD_CLOCK=" + clock + " QD_ROOT=" +
                                Quote(root) + " " + Quote(std::string(QD_TEST_BIN_DIR) + "/" + program);
    for (const std::string& argument : args) command.append(" ").append(Quote(argument));
    Tmux("-f /dev/null new-session -d -s w -x " + std::to_string(width) + " -y " +
         std::to_string(height) + " " + Quote(command));
    Tmux("set-option -t w remain-on-exit on");
  }
  ~TmuxWindow() { Tmux("kill-server"); }
  TmuxWindow(const TmuxWindow&) = delete;
  TmuxWindow& operator=(const TmuxWindow&) = delete;

  std::string Capture() { return Tmux("capture-pane -p -t w"); }
  // The window's text with the lines scrolled above it.
  std::string History() { return Tmux("capture-pane -p -S - -t w"); }

  // Waits until the window shows the text; the capture at that time.
  std::string WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kAppearDeadline;
    std::string capture;
    while (std::chrono::steady_clock::now() < deadline) {
      capture = Capture();
      if (capture.find(text) != std::string::npos) return capture;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the window never showed \"" << text << "\"; it shows:\n" << capture;
    return capture;
  }

  // Waits until the capture has not changed for a moment (a redraw is done).
  std::string Settled() {
    std::string last = Capture();
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string now = Capture();
      if (now == last) return now;
      last = now;
    }
    return last;
  }

  void Keys(const std::string& keys) { Tmux("send-keys -t w -l " + Quote(keys)); }
  void Key(const std::string& name) { Tmux("send-keys -t w " + name); }
  void Resize(int width, int height) {
    Tmux("resize-window -t w -x " + std::to_string(width) + " -y " + std::to_string(height));
  }
  // "1 X,Y" when the cursor shows at column X, line Y (from 0), else "0 ...".
  std::string Cursor() {
    std::string text = Tmux("display-message -p -t w '#{cursor_flag} #{cursor_x},#{cursor_y}'");
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  bool Ended() { return Tmux("display-message -p -t w '#{pane_dead}'").rfind('1', 0) == 0; }

 private:
  std::string Tmux(const std::string& arguments) {
    return Shell("tmux -L " + socket_ + " " + arguments);
  }

  std::string socket_;
};

void ExpectGolden(const std::string& capture, const std::string& name) {
  qdtest::ExpectGolden("terminal/" + name, capture);
}

// A drive root that setup has prepared, the menu's next start on it.
std::shared_ptr<qdtest::TempDriveRoot> SetUpRoot(const std::string& more_keys = "Q") {
  qdtest::ScenarioOptions options;
  options.keys = " {ENTER} " + more_keys;
  qdtest::ScenarioResult run = qdtest::RunScenario(options);
  EXPECT_TRUE(run.temp_root->Exists("C:\\PIC\\QDSETLOG.TXT")) << run.err;
  return run.temp_root;
}

class TerminalTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(TerminalTmux, MenuAt80x25And80x24) {
  auto root = SetUpRoot();
  TmuxWindow window(80, 25, "qdmain02", root->Root());
  window.WaitFor("QUIT FROM PROGRAM");
  ExpectGolden(window.Settled(), "menu_80x25.txt");
  // One row fewer: the frame's bottom line goes, every text row stays.
  window.Resize(80, 24);
  ExpectGolden(window.Settled(), "menu_80x24.txt");
  EXPECT_EQ(window.Cursor().substr(0, 1), "0");

  // Line input shows the cursor where it echoes, and only there.
  window.Keys("4");
  window.WaitFor("PROCESS WHICH FILE");
  window.Settled();
  EXPECT_EQ(window.Cursor(), "1 39,5");
  window.Keys("AB");
  window.WaitFor("PROCESS WHICH FILE AB");
  EXPECT_EQ(window.Cursor(), "1 41,5");
}

// Setup's pages: two title boxes sharing a line, the port test, and the
// summary's box round a title on row 3.
TEST_F(TerminalTmux, SetupPages) {
  qdtest::TempDriveRoot root;
  TmuxWindow window(80, 25, "qdset06", root.Root());
  window.WaitFor("GREETINGS");
  ExpectGolden(window.Settled(), "setup_welcome_80x25.txt");
  window.Keys(" ");
  window.WaitFor("TEST AND SET OUTPUT PORT REGISTER");
  ExpectGolden(window.Settled(), "setup_port_test_80x25.txt");
  window.Key("Enter");
  window.WaitFor("PRESS ANY KEY TO RUN MAIN PROGRAM");
  ExpectGolden(window.Settled(), "setup_summary_80x25.txt");
}

// The run page as the terminal draws it: on the virtual clock every key is a
// redraw, so three keys after G stand at a fixed cycle.
TEST_F(TerminalTmux, RunPage) {
  if (std::system("command -v gpsim >/dev/null 2>&1") != 0) GTEST_SKIP() << "gpsim is not installed";
  auto root = SetUpRoot("A{ENTER}{ENTER}{ENTER}Y Q");  // QDTEST1 assembled and programmed by option 2
  ASSERT_TRUE(fs::exists(root->Path() / "board" / "16F84.hex"));
  TmuxWindow window(80, 25, "qdmain02", root->Root());
  window.WaitFor("QUIT FROM PROGRAM");
  window.Keys("G");
  window.WaitFor("CYCLES      0 ");
  for (const char* cycles : {"50000 ", "100000 ", "150000 "}) {
    window.Keys(".");
    window.WaitFor(std::string("CYCLES      ") + cycles);
  }
  ExpectGolden(window.Settled(), "run_page_80x25.txt");
  window.Keys("Q");
  window.WaitFor("QUIT FROM PROGRAM");
}

// A function's page with its title in a double box: option 3 on a HEX file
// that holds more than a program.
TEST_F(TerminalTmux, TitleBoxedFunctionScreen) {
  auto root = SetUpRoot();
  fs::create_directories(root->Path() / "C" / "ASMCNV");
  fs::copy_file(fs::path(QD_TEST_INPUTS) / "hex" / "blink_inhx8m.hex",
                root->Path() / "C" / "ASMCNV" / "BLINK.HEX");
  TmuxWindow window(80, 25, "qdmain02", root->Root());
  window.WaitFor("QUIT FROM PROGRAM");
  window.Keys("3");
  window.WaitFor("PROCESS WHICH FILE");
  window.Keys("BLINK");
  window.Key("Enter");
  window.WaitFor("DO YOU WISH TO PROCESS");
  window.Keys("Y");
  window.WaitFor("PROGRAM ALL OF IT");
  ExpectGolden(window.Settled(), "whole_hex_80x25.txt");
}

// The error screen and the error-code list have 43 rows; QDNOTES.TXT made a
// folder raises an error the menu's N cannot pass over.
TEST_F(TerminalTmux, FortyThreeRowErrorScreenOn25And43Rows) {
  auto root = SetUpRoot();
  fs::remove(root->HostPath("C:\\PIC\\QDNOTES.TXT"));
  fs::create_directory(root->HostPath("C:\\PIC\\QDNOTES.TXT"));
  TmuxWindow window(80, 43, "qdmain02", root->Root());
  window.WaitFor("QUIT FROM PROGRAM");
  window.Keys("N");
  window.WaitFor("PRESS ANY KEY TO RESTART");
  ExpectGolden(window.Settled(), "error_80x43.txt");

  // On 25 rows: the KORVEL number and the last line stay in sight, the table
  // between them pages with keys the program never sees.
  window.Resize(80, 25);
  // Until the program has drawn for 25 rows the pane shows the old screen cut short.
  window.WaitFor("rows above");
  const std::string short_view = window.Settled();
  ExpectGolden(short_view, "error_80x25.txt");
  EXPECT_NE(short_view.find("KORVEL NUMBER 75"), std::string::npos);
  EXPECT_NE(short_view.find("PRESS ANY KEY TO RESTART THE MAIN PROGRAM"), std::string::npos);
  window.Key("S-NPage");
  window.WaitFor("Unlisted numbers");
  const std::string paged = window.Settled();
  EXPECT_NE(paged.find("Unlisted numbers"), std::string::npos) << paged;
  EXPECT_NE(paged.find("PRESS ANY KEY TO RESTART THE MAIN PROGRAM"), std::string::npos);
  EXPECT_FALSE(window.Ended());
}

// A terminal too small for the screen holds the keys: a "Y" at the question
// that programs the chip waits until the window is large enough.
TEST_F(TerminalTmux, KeysWaitWhileTheScreenCannotBeShown) {
  auto root = SetUpRoot("A{ENTER}{ENTER}");  // assembles QDTEST1, the default of option 2
  ASSERT_TRUE(root->Exists("C:\\PIC\\QDTEST1.OBJ"));
  const fs::path chip = root->Path() / "board" / "16F84.hex";
  TmuxWindow window(80, 25, "qdmain02", root->Root());
  window.WaitFor("QUIT FROM PROGRAM");
  window.Keys("2");
  window.WaitFor("PROCESS WHICH FILE");
  window.Key("Enter");
  window.WaitFor("DO YOU WISH TO PROCESS");
  fs::remove(chip);

  window.Resize(70, 20);
  const std::string small = window.WaitFor("needs at least 80x24");
  for (const std::string& line : {std::string("This terminal is 70x20")}) {
    EXPECT_NE(small.find(line), std::string::npos) << small;
  }
  std::istringstream lines(small);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 70u) << line;
  window.Keys("Y");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_FALSE(fs::exists(chip)) << "the chip was programmed unseen";
  EXPECT_NE(window.Capture().find("needs at least 80x24"), std::string::npos);

  window.Resize(80, 25);
  window.WaitFor("ANY KEY PRESS RESTORES MENU");
  EXPECT_TRUE(fs::exists(chip));
}

// The count of "n OF N" on the progress line of a capture, -1 when none shows.
int ProgressCount(const std::string& capture) {
  const std::size_t at = capture.find("SENDING  ");
  if (at == std::string::npos) return -1;
  std::istringstream fields(capture.substr(at + 7, 20));
  int count = -1;
  fields >> count;
  return count;
}

// On the real clock a whole 16F84 takes seconds: the count moves while it
// works, a cursor key does not stop it, Esc and Ctrl-C do, and the menu
// comes back; Ctrl-C at the menu still ends the program.
TEST_F(TerminalTmux, ALongJobShowsItsProgressAndStops) {
  auto root = SetUpRoot();
  std::string obj;
  for (int k = 0; k < 1020; ++k) obj += std::string{static_cast<char>(k % 0x3F), static_cast<char>(k & 0xFF)};
  root->Write("C:\\PIC\\FULL.OBJ", obj);
  TmuxWindow window(80, 25, "qdmain02", root->Root(), "real");
  for (const std::string stop : {"Escape", "C-c"}) {
    SCOPED_TRACE(stop);
    window.WaitFor("QUIT FROM PROGRAM");
    window.Keys("2");
    window.WaitFor("PROCESS WHICH FILE");
    window.Keys("FULL");
    window.Key("Enter");
    window.WaitFor("DO YOU WISH TO PROCESS");
    window.Keys("Y");
    const int first = ProgressCount(window.WaitFor(" OF 1024 "));
    const bool cursor_key = stop == "C-c";
    if (cursor_key) window.Key("Up");  // not Esc, though its sequence begins with one
    int later = first;
    const auto deadline = std::chrono::steady_clock::now() + kAppearDeadline;
    while (later <= first + 10 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      later = ProgressCount(window.Capture());
    }
    EXPECT_GT(later, first + 10) << window.Capture();
    window.Key(stop);
    if (cursor_key) {
      // The cursor key waited for the prompt after the job: it takes the stop
      // page at once, and the menu is back.
      window.WaitFor("QUIT FROM PROGRAM");
      continue;
    }
    const std::string stopped = window.WaitFor("STOPPED AT WORD");
    EXPECT_NE(stopped.find("OF 1024 - THE PIC IS ONLY PARTLY PROGRAMMED"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("ANY KEY PRESS RESTORES MENU"), std::string::npos) << stopped;
    window.Keys(" ");
  }
  window.WaitFor("QUIT FROM PROGRAM");
  window.Key("C-c");
  window.WaitFor("qdmain02: ended by Ctrl-C; the board is off.");
}

// Ctrl-C ends the program with the terminal given back and a line that names
// the program that was running.
TEST_F(TerminalTmux, CtrlCNamesTheProgram) {
  qdtest::TempDriveRoot root;
  TmuxWindow window(80, 25, "qdmain02", root.Root());  // no setup log: setup runs
  window.WaitFor("GREETINGS");
  window.Key("C-c");
  window.WaitFor("qdset06: ended by Ctrl-C; the board is off.");
}

// The command line's progress bar as a user sees it in a terminal: it moves
// on one line of standard error while the chip is programmed, and gives way
// to the summary at the end.
TEST_F(TerminalTmux, TheCommandLineShowsItsProgressBarThenTheSummary) {
  qdtest::TempDriveRoot root;
  std::string hex = ":020000040000FA\r\n";
  std::vector<std::uint8_t> bytes;
  for (int word = 0; word < 304; ++word) {
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(0x30));  // MOVLW
  }
  for (std::size_t at = 0; at < bytes.size(); at += 16) {
    unsigned sum = 16 + (at >> 8) + (at & 0xFF);
    char line[64];
    int n = std::snprintf(line, sizeof line, ":10%04X00", static_cast<unsigned>(at));
    for (std::size_t i = 0; i < 16; ++i) {
      n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X", bytes[at + i]);
      sum += bytes[at + i];
    }
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    hex.append(line).append("\r\n");
  }
  hex += ":00000001FF\r\n";
  const fs::path file = root.Path() / "long.hex";
  std::ofstream(file, std::ios::binary) << hex;

  TmuxWindow window(80, 10, "qd", root.Root(), "real", {"program", file.string(), "--chip", "16F84"});
  const std::string moving = window.WaitFor("sending   program words [");
  EXPECT_NE(moving.find(" of 304"), std::string::npos) << moving;
  const auto deadline = std::chrono::steady_clock::now() + 2 * kAppearDeadline;
  while (!window.Ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string done = window.History();
  EXPECT_NE(done.find("programmed PIC16F84: 304 words, verified in "), std::string::npos) << done;
  EXPECT_EQ(done.find("program words ["), std::string::npos) << done;
}

}  // namespace
