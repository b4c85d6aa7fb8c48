// The keyboard and the display front-end: terminal (ncurses) or headless.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qd {

class Screen;

// Extended keys come as a zero byte followed by the scan letter.
std::string ExtendedKey(char scan);  // "\0H", ...
inline constexpr char kEnter = '\r';

class Console {
 public:
  virtual ~Console() = default;

  // INKEY$: "" when no key waits, one character, or "\0" + scan letter.
  virtual std::string ReadKeyNow() = 0;
  // Blocks until a key comes (the headless front-end snapshots the screen first
  // and ends the program with kKeysRanOutStatus when there are no more keys).
  virtual std::string WaitForKey() = 0;
  // Shows the screen as it stands now.
  virtual void Refresh() = 0;
  virtual void Beep() = 0;
  // Gives the terminal back as it was (before a hand-off, at exit, on a signal).
  virtual void Restore() = 0;
  // Beeps so far (the headless front-end only counts them).
  virtual int BeepCount() const { return 0; }
  // Line input shows the cursor where it echoes; the screen has none otherwise.
  virtual void ShowCursor(bool /*on*/) {}

  // While a long job works on the chip: Esc and Ctrl-C typed at the keyboard
  // ask it to stop. On, the terminal takes Ctrl-C as a key rather than a
  // signal; off, it is the signal again, as everywhere else.
  virtual void TakeStopKeys(bool /*on*/) {}
  // Whether Esc or Ctrl-C has been typed; takes that key. Every other key
  // stays queued for the next prompt, and a poll never counts as the keys
  // running out.
  virtual bool PollStop() { return false; }
  // A long job's progress line has changed: the terminal shows the screen
  // now; the headless front-end adds a snapshot when asked to
  // (ConsoleOptions::progress_snapshots).
  virtual void ShowProgress() { Refresh(); }
  // Headless: how many pieces of the key script have been used (keys and
  // waits); -1 elsewhere.
  virtual long ScriptPosition() const { return -1; }

  // The key upper-cased after WaitForKey: ReadKey of every program.
  std::string ReadKey();
  // LINE INPUT: echoes at the cursor in the current colour, Backspace edits,
  // returns the line without its Enter.
  std::string ReadLine(Screen& screen);
};

// The exit status of a program whose scripted keys ran out.
inline constexpr int kKeysRanOutStatus = 86;

struct ConsoleOptions {
  std::string program_name;  // shown in the screen log's headers
  std::string screen_log;    // headless: file that snapshots are appended to
  std::string screen_png;    // headless: folder for NNNN.png snapshots
  // Called when the headless keys run out, after the last snapshot; it must not
  // return (the platform ends the program there, board off).
  std::function<void()> on_keys_ran_out;
  // Headless: a snapshot also whenever a long job's progress line changes
  // (QD_SCREEN_LOG_PROGRESS=1), not only when a program waits for a key.
  bool progress_snapshots = false;
  // Headless: the program's monotonic clock, and a sleep on it, that
  // {WAIT:ms} in the keys is timed on (unset: such a wait is no wait).
  std::function<std::int64_t()> monotonic_ns;
  std::function<void(std::int64_t)> sleep_until_ns;
};

// Keys in the headless notation: each character is its key, a newline is Enter,
// {ENTER} {UP} {DOWN} {LEFT} {RIGHT} {HOME} {END} {PGUP} {PGDN} {ESC} {TAB} {BS}
// and {{ for a brace name the rest; {WAIT:ms} is no key but a pause: the key
// after it comes ms milliseconds of the program's clock after the key before
// it was taken. An unknown {NAME} (or a "{" without its "}") throws
// std::invalid_argument.
// The keys one after another, each as ReadKeyNow returns it; a wait stays in
// the list as its own notation ("{WAIT:2500}", see WaitOfKey).
std::vector<std::string> DecodeKeys(const std::string& script);
// The milliseconds of a wait in a decoded key list, -1 for a key.
long WaitOfKey(const std::string& key);
// The script cut into the text of each of those keys, in the notation: the
// keys a program has not taken are written back as the rest of these pieces,
// for the next program to decode.
std::vector<std::string> SplitKeyNotation(const std::string& script);
// The same keys joined into one string (an extended key keeps its two bytes).
std::string DecodeKeyNotation(const std::string& script);

// Throws std::runtime_error with a message for the user when the terminal
// cannot carry the display (see TerminalProblem).
std::unique_ptr<Console> MakeTerminalConsole(Screen& screen, const ConsoleOptions& options);
// Why the terminal on standard output cannot carry the full-screen display
// (TERM unset or unknown, or no cursor addressing, as with TERM=dumb), and
// what to do instead, in lines of at most 80 columns; "" when it can.
std::string TerminalProblem();
// Keys from the script (already in the notation), or from standard input when
// read_stdin is set.
std::unique_ptr<Console> MakeHeadlessConsole(Screen& screen, const ConsoleOptions& options,
                                             std::string keys, bool read_stdin);

// Writes the screen's framebuffer as a PNG file.
bool WriteScreenPng(const Screen& screen, const std::string& path);

// One snapshot in the screen-log format: header, rows, "@@ colours", colour rows.
std::string FormatSnapshot(const Screen& screen, int number, const std::string& program);

// The Unicode code point of a code-page-437 character's glyph (0 for code 0).
char32_t Cp437ToUnicode(std::uint8_t code);
// The code-page-437 code of a Unicode character; -1 when the code page has none.
int UnicodeToCp437(char32_t code_point);
// A code point as UTF-8, appended to out.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace qd
