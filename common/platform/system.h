// The printer, the editor, and starting or ending programs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qd {

class RuntimeErrors;

// Thrown instead of exec or exit when starts are captured (tests): the program
// started (upper-case name, "" when the program just ended) and the status.
struct ProgramExit {
  std::string started;
  int status = 0;
};

// LPRINT: with "file:PATH" each line is appended to that file at once; with a
// print command (QD_PRINTER, default "lp") the lines of one printout are
// gathered and go to the command's standard input as one job when the printout
// ends, so a spooler prints them on one page, not one page a line. A line or a
// job that cannot be printed raises 25 (device fault).
class Printer {
 public:
  Printer(std::string setting, RuntimeErrors& errors);
  void PrintLine(const std::string& line);
  // Ends the printout: sends the gathered lines as one job. When the command
  // fails, 25 is raised and the job is kept, so calling EndJob again retries it.
  void EndJob();

 private:
  std::string setting_;
  RuntimeErrors& errors_;
  std::string job_;  // lines gathered for the print command
};

// Starting another program replaces the running one: the sibling executable
// (lower-case name) from the folder the running one came from is exec'd. Every
// way out first runs the exit hooks (files closed, board off, terminal back).
class Programs {
 public:
  explicit Programs(bool capture = false) : capture_(capture) {}

  void AddExitHook(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }
  void RunExitHooks();
  // Runs after the exit hooks when another program is about to be exec'd
  // (not when starts are captured): what must travel with the hand-off.
  void SetBeforeStart(std::function<void()> step) { before_start_ = std::move(step); }

  [[noreturn]] void Start(const std::string& name);
  // Whether the sibling program can be started (always, when starts are
  // captured): a hand-over to a program that is not installed must not be
  // prepared, or the work files would wait for a program that never comes.
  bool Installed(const std::string& name) const;
  [[noreturn]] void End(int status = 0);

  bool capturing() const { return capture_; }

 private:
  bool capture_;
  std::vector<std::function<void()>> hooks_;
  std::function<void()> before_start_;
};

// The folder of the running executable.
std::string ExecutableDirectory();

// The editor for a file: $VISUAL, else $EDITOR, else a sensible default; run
// with an argument vector (never a shell). Returns its exit status, -1 when it
// could not start.
int RunEditor(const std::string& host_path);
// The editor's argument vector for a file, as RunEditor runs it; empty when
// there is no editor.
std::vector<std::string> EditorCommand(const std::string& host_path);

// Runs a command from an argument vector (argv[0] searched on PATH when it has
// no slash), with `input` on its standard input when given (else it inherits
// ours), and waits for it. Returns its exit status, 128 + the signal that ended
// it, or -1 when it could not be started. While it runs, Ctrl-C and Ctrl-\ go
// to it alone, as a shell's foreground job.
int RunCommand(const std::vector<std::string>& argv, const std::string* input = nullptr);

// The words of a setting split on blanks: an argument vector, never a shell.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace qd
