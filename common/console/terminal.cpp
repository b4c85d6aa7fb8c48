// The terminal front-end: the screen drawn with ncurses, keys from the keyboard.
#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include <langinfo.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <vector>
#include <stdexcept>

#include "common/console/console.h"
#include "common/console/terminal_parts.h"
#include "common/screen/screen.h"

namespace qd {

namespace {

// A polling loop that keeps changing the screen is redrawn at most this often.
constexpr auto kPollRedrawInterval = std::chrono::milliseconds(50);
// A blocking read that keeps failing means the terminal has gone.
constexpr int kMaxFailedReads = 1000;

// How long ncurses waits after Escape for the rest of a key's sequence.
constexpr int kEscapeDelayMs = 25;
constexpr int kStopEscapeDelayMs = 60;

// ASCII stand-ins for the code-page-437 glyphs that have no line-drawing
// character (codes 0-31, then 127-255; "\x01" marks the ones drawn otherwise).
constexpr char kLowFallback[] = " oo****\x01ooomfdd*\x01\x01|!PS_|\x01\x01\x01\x01L-\x01\x01";
constexpr char kHighFallback[] =
    "^CueaaaaceeeiiiAA"
    "EaAooouuyOUc\x01YPf"
    "aiounNao?--24!<>"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01"
    "aBG\x01Ssutf0Od8fen"
    "=\x01\x01\x01()/~\x01\x01.Vn2\x01 ";

// The sides that each box-drawing code from B3h to DAh joins: l r u d.
constexpr const char* kBoxSides[] = {"ud",  "lud", "lud",  "lud",  "ld",   "ld",   "lud", "ud",
                                     "ld",  "lu",  "lu",   "lu",   "ld",   "ru",   "lru", "lrd",
                                     "rud", "lr",  "lrud", "rud",  "rud",  "ru",   "rd",  "lru",
                                     "lrd", "rud", "lr",   "lrud", "lru",  "lru",  "lrd", "lrd",
                                     "ru",  "ru",  "rd",   "rd",   "lrud", "lrud", "lu",  "rd"};
static_assert(sizeof kLowFallback == 32 + 1 && sizeof kHighFallback == 129 + 1);
static_assert(std::size(kBoxSides) == 0xDA - 0xB3 + 1);

chtype LineCharacter(bool left, bool right, bool up, bool down) {
  const int sides = (left ? 8 : 0) | (right ? 4 : 0) | (up ? 2 : 0) | (down ? 1 : 0);
  switch (sides) {
    case 0b1100:
    case 0b1000:
    case 0b0100:
      return ACS_HLINE;
    case 0b0011:
    case 0b0010:
    case 0b0001:
      return ACS_VLINE;
    case 0b0101:
      return ACS_ULCORNER;
    case 0b1001:
      return ACS_URCORNER;
    case 0b0110:
      return ACS_LLCORNER;
    case 0b1010:
      return ACS_LRCORNER;
    case 0b1101:
      return ACS_TTEE;
    case 0b1110:
      return ACS_BTEE;
    case 0b0111:
      return ACS_LTEE;
    case 0b1011:
      return ACS_RTEE;
    case 0b1111:
      return ACS_PLUS;
    default:
      return '.';
  }
}

// The same joins as Unicode box-drawing characters, for UTF-8 terminals, in
// single or double strokes: by sides (l r u d), then [single, double across,
// double down, both double].
wchar_t WideLineCharacter(const CellLook& look) {
  static constexpr wchar_t kBySides[16][4] = {
      {L' ', L' ', L' ', L' '},
      {L'\u2502', L'\u2502', L'\u2551', L'\u2551'},  // d
      {L'\u2502', L'\u2502', L'\u2551', L'\u2551'},  // u
      {L'\u2502', L'\u2502', L'\u2551', L'\u2551'},  // u d
      {L'\u2500', L'\u2550', L'\u2500', L'\u2550'},  // r
      {L'\u250C', L'\u2552', L'\u2553', L'\u2554'},  // r d
      {L'\u2514', L'\u2558', L'\u2559', L'\u255A'},  // r u
      {L'\u251C', L'\u255E', L'\u255F', L'\u2560'},  // r u d
      {L'\u2500', L'\u2550', L'\u2500', L'\u2550'},  // l
      {L'\u2510', L'\u2555', L'\u2556', L'\u2557'},  // l d
      {L'\u2518', L'\u255B', L'\u255C', L'\u255D'},  // l u
      {L'\u2524', L'\u2561', L'\u2562', L'\u2563'},  // l u d
      {L'\u2500', L'\u2550', L'\u2500', L'\u2550'},  // l r
      {L'\u252C', L'\u2564', L'\u2565', L'\u2566'},  // l r d
      {L'\u2534', L'\u2567', L'\u2568', L'\u2569'},  // l r u
      {L'\u253C', L'\u256A', L'\u256B', L'\u256C'},  // l r u d
  };
  const int sides = (look.left ? 8 : 0) | (look.right ? 4 : 0) | (look.up ? 2 : 0) | (look.down ? 1 : 0);
  const int style = (look.double_across ? 1 : 0) | (look.double_down ? 2 : 0);
  return kBySides[sides][style];
}

chtype GlyphCharacter(std::uint8_t ch) {
  if (ch >= 32 && ch < 127) return ch;
  if (ch >= 0xB3 && ch <= 0xDA) {
    const std::string sides = kBoxSides[ch - 0xB3];
    auto has = [&sides](char side) { return sides.find(side) != std::string::npos; };
    return LineCharacter(has('l'), has('r'), has('u'), has('d'));
  }
  switch (ch) {
    case 0x04:
      return ACS_DIAMOND;
    case 0x07:
    case 0xF9:
      return ACS_BULLET;
    case 0x10:
    case 0x1A:
      return ACS_RARROW;
    case 0x11:
    case 0x1B:
      return ACS_LARROW;
    case 0x18:
    case 0x1E:
      return ACS_UARROW;
    case 0x19:
    case 0x1F:
      return ACS_DARROW;
    case 0x9C:
      return ACS_STERLING;
    case 0xB0:
    case 0xB1:
      return ACS_CKBOARD;
    case 0xB2:
      return ACS_BOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return ACS_BLOCK;
    case 0xE3:
      return ACS_PI;
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF2:
      return ACS_GEQUAL;
    case 0xF3:
      return ACS_LEQUAL;
    case 0xF8:
      return ACS_DEGREE;
    default:
      break;
  }
  const char fallback = ch < 32 ? kLowFallback[ch] : kHighFallback[ch - 127];
  return fallback == '\x01' ? '?' : static_cast<unsigned char>(fallback);
}

struct KeySequence {
  const char* sequence;
  int code;
};
const KeySequence kExtraKeySequences[] = {
    {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},   {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP},     {"\x1bOB", KEY_DOWN},   {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
    {"\x1b[H", KEY_HOME},   {"\x1b[F", KEY_END},    {"\x1bOH", KEY_HOME},  {"\x1bOF", KEY_END},
    {"\x1b[1~", KEY_HOME},  {"\x1b[4~", KEY_END},   {"\x1b[7~", KEY_HOME}, {"\x1b[8~", KEY_END},
    {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
};

// The EGA colours in curses' order; the bright half is the same with bold.
constexpr short kCursesColour[8] = {COLOR_BLUE, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,  COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The fewest lines on which a screen is shown at all: a 25-row screen loses
// only its frame's bottom line, a 43-row one shows its text rows with paging.
constexpr int kMinLines = 24;

// Keys the terminal front-end keeps for itself, to page over the rows of a
// screen taller than the terminal; the programs never see them.
const KeySequence kPagingKeySequences[] = {
    {"\x1b[1;2A", KEY_SR},        {"\x1b[1;2B", KEY_SF},   {"\x1b[a", KEY_SR},
    {"\x1b[b", KEY_SF},           {"\x1b[5;2~", KEY_SPREVIOUS}, {"\x1b[6;2~", KEY_SNEXT},
};

// The message on a terminal too small for the screen, cut into lines of at
// most `width` characters at blanks.
std::vector<std::string> TooSmallMessage(int width, int height, int rows_needed) {
  char text[400];
  std::snprintf(text, sizeof text,
                "This terminal is %dx%d; the workbench needs at least %dx%d. Enlarge the window "
                "(drag its corner or maximise it), or choose a smaller font. Keys wait until the "
                "screen can be shown; Ctrl-C ends the program.",
                width, height, Screen::kColumns, rows_needed);
  std::vector<std::string> lines;
  std::string line, word;
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  auto flush_word = [&] {
    while (word.size() > limit) {  // a word longer than the line: cut it
      if (!line.empty()) lines.push_back(line), line.clear();
      lines.push_back(word.substr(0, limit));
      word.erase(0, limit);
    }
    if (word.empty()) return;
    if (line.empty()) {
      line = word;
    } else if (line.size() + 1 + word.size() <= limit) {
      line += " " + word;
    } else {
      lines.push_back(line);
      line = word;
    }
    word.clear();
  };
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ') {
      flush_word();
    } else {
      word += *p;
    }
  }
  flush_word();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class TerminalConsole final : public Console {
 public:
  TerminalConsole(Screen& screen, ConsoleOptions options)
      : screen_(screen), options_(std::move(options)) {
    std::setlocale(LC_ALL, "");
    if (const std::string problem = TerminalProblem(); !problem.empty()) {
      throw std::runtime_error(problem);
    }
    // A UTF-8 terminal shows every code-page-437 glyph as its Unicode character;
    // elsewhere the line-drawing set and ASCII stand-ins do.
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {
      throw std::runtime_error(
          "cannot start the terminal display (is TERM set?); use QD_DISPLAY=headless");
    }
    set_term(terminal_);
    set_escdelay(kEscapeDelayMs);  // Escape alone should not wait a second for a sequence
    cbreak();          // Ctrl-C still interrupts, and the signal hook restores
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Terminals send the cursor keys in either of two forms, whichever their
    // description names; take both.
    for (const auto& [sequence, code] : kExtraKeySequences) define_key(sequence, code);
    for (const auto& [sequence, code] : kPagingKeySequences) define_key(sequence, code);
    curs_set(0);  // the graphics screen shows no cursor, but during line input
    colours_ = has_colors();
    if (colours_) {
      start_color();
      for (short colour = 0; colour < 8; ++colour) {
        init_pair(static_cast<short>(colour + 1), kCursesColour[colour], COLOR_BLUE);
      }
      bkgd(' ' | COLOR_PAIR(1));
    }
  }

  ~TerminalConsole() override {
    Restore();
    delscreen(terminal_);
  }

  std::string ReadKeyNow() override {
    if (restored_ || (screen_.Revision() != drawn_revision_ &&
                      std::chrono::steady_clock::now() - drawn_at_ >= kPollRedrawInterval)) {
      Draw();
    }
    nodelay(stdscr, TRUE);
    for (;;) {
      if (shown_ && !held_.empty()) return TakeHeld();
      const int code = getch();
      if (code == ERR) return "";
      const std::string key = KeyOf(code);
      if (!key.empty()) {
        if (shown_) return key;
        held_.push_back(key);
      }
    }
  }

  std::string WaitForKey() override {
    Refresh();
    nodelay(stdscr, FALSE);
    int failed_reads = 0;
    for (;;) {
      if (shown_ && !held_.empty()) return TakeHeld();
      const int code = getch();
      if (code == ERR) {
        if (++failed_reads >= kMaxFailedReads) TerminalGone();
        continue;
      }
      failed_reads = 0;
      const std::string key = KeyOf(code);
      if (!key.empty()) {
        if (shown_) return key;
        held_.push_back(key);
      }
    }
  }

  void Refresh() override {
    if (restored_ || screen_.Revision() != drawn_revision_) Draw();
  }

  // Raw, Ctrl-C reaches us as a key (3) instead of as SIGINT. Escape waits a
  // little longer for the rest of a cursor key's sequence, so that one split
  // by a slow link is never taken for Escape alone, and is still seen well
  // within a tenth of a second.
  void TakeStopKeys(bool on) override {
    if (restored_) Draw();
    if (on) {
      raw();
      set_escdelay(kStopEscapeDelayMs);
    } else {
      noraw();
      cbreak();
      set_escdelay(kEscapeDelayMs);
    }
  }

  bool PollStop() override {
    nodelay(stdscr, TRUE);
    for (;;) {
      const int code = getch();
      if (code == ERR) return false;
      const std::string key = KeyOf(code);
      if (key == "\x1b" || key == "\x03") return true;
      if (!key.empty()) held_.push_back(key);  // for the next prompt, in order
    }
  }

  void Beep() override {
    beep();
    ++beeps_;
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    curs_set(1);
    endwin();
  }

  void ShowCursor(bool on) override {
    if (cursor_on_ == on) return;
    cursor_on_ = on;
    if (!restored_) Draw();
  }

  int BeepCount() const override { return beeps_; }

 private:
  std::string TakeHeld() {
    std::string key = held_.front();
    held_.pop_front();
    return key;
  }

  // A key code as our key; a resize redraws, the paging keys page; bytes of
  // a UTF-8 character are gathered into its code-page-437 code.
  std::string KeyOf(int code) {
    switch (code) {
      case KEY_RESIZE:
        Draw();
        return "";
      case KEY_SR:
        return Page(-1);
      case KEY_SF:
        return Page(1);
      case KEY_SPREVIOUS:
        return Page(-page_);
      case KEY_SNEXT:
        return Page(page_);
      default:
        break;
    }
    if (code >= 0xC0 && code <= 0xF7) return Utf8Key(code);
    if (code >= 0x80 && code <= 0xFF) return "";  // a stray continuation byte
    return KeyOfCursesCode(code);
  }

  std::string Page(int by) {
    scroll_ = std::max(0, scroll_ + by);
    Draw();
    return "";
  }

  std::string Utf8Key(int lead) {
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t code_point = static_cast<char32_t>(lead & (0x3F >> more));
    nodelay(stdscr, TRUE);
    for (int i = 0; i < more; ++i) {
      const int next = getch();
      if (next == ERR || (next & 0xC0) != 0x80) return "";
      code_point = (code_point << 6) | static_cast<char32_t>(next & 0x3F);
    }
    const int cp437 = UnicodeToCp437(code_point);
    if (cp437 < 0) return "";
    return std::string(1, static_cast<char>(cp437));
  }

  attr_t Colour(int colour) const {
    if (!colours_) return colour >= 8 ? A_BOLD : A_NORMAL;
    return static_cast<attr_t>(COLOR_PAIR((colour & 7) + 1)) | (colour >= 8 ? A_BOLD : A_NORMAL);
  }

  void DrawTooSmall(int width, int height) {
    shown_ = false;
    curs_set(0);
    const std::vector<std::string> lines = TooSmallMessage(width, height, kMinLines);
    for (int i = 0; i < static_cast<int>(lines.size()) && i < height; ++i) {
      mvaddnstr(i, 0, lines[static_cast<std::size_t>(i)].c_str(), width);
    }
    refresh();
  }

  void DrawCell(int line, int column, const CellLook& look) {
    chtype shown = ' ';
    attr_t attributes = Colour(look.colour);
    switch (look.kind) {
      case CellLook::Kind::kBlank:
        attributes = Colour(0);
        break;
      case CellLook::Kind::kCharacter:
        shown = GlyphCharacter(look.ch);
        if (look.reverse) attributes |= A_REVERSE;
        break;
      case CellLook::Kind::kFill:
        attributes |= A_REVERSE;
        break;
      case CellLook::Kind::kLine:
        shown = LineCharacter(look.left, look.right, look.up, look.down);
        break;
    }
    if (utf8_ && look.kind != CellLook::Kind::kBlank && look.kind != CellLook::Kind::kFill) {
      wchar_t wide[2] = {L' ', L'\0'};
      if (look.kind == CellLook::Kind::kLine) {
        wide[0] = WideLineCharacter(look);
      } else if (look.ch >= 32 && look.ch < 127) {
        wide[0] = static_cast<wchar_t>(look.ch);
      } else {
        wide[0] = static_cast<wchar_t>(Cp437ToUnicode(look.ch));
      }
      cchar_t cell{};
      setcchar(&cell, wide, attributes & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attributes)),
               nullptr);
      mvadd_wch(line, column - 1, &cell);
      return;
    }
    mvaddch(line, column - 1, shown | attributes);
  }

  // The line that stands for the rows a short terminal hides.
  void DrawHiddenRowsLine(int line, const RowPlan& plan) {
    char text[100];
    std::snprintf(text, sizeof text,
                  " %d rows above, %d below: Shift+Up/Down or Shift+PgUp/PgDn to see them ",
                  plan.hidden_above, plan.hidden_below);
    const int length = static_cast<int>(std::strlen(text));
    const int start = std::max(0, (Screen::kColumns - length) / 2);
    mvhline(line, 0, ' ' | Colour(7) | A_REVERSE, Screen::kColumns);
    mvaddnstr(line, start, text, Screen::kColumns - start);
    mvchgat(line, 0, Screen::kColumns, A_REVERSE, static_cast<short>(colours_ ? 8 : 0), nullptr);
  }

  void Draw() {
    restored_ = false;  // drawing takes the terminal back after a Restore
    drawn_revision_ = screen_.Revision();
    drawn_at_ = std::chrono::steady_clock::now();
    int height = 0, width = 0;
    getmaxyx(stdscr, height, width);
    const int rows = screen_.Rows();
    erase();
    if (width < Screen::kColumns || height < std::min(rows, kMinLines)) {
      DrawTooSmall(width, height);
      return;
    }
    if (rows != planned_rows_) {  // a new layout starts at its top
      planned_rows_ = rows;
      scroll_ = 0;
    }
    std::vector<bool> text_rows(static_cast<std::size_t>(rows), false);
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const std::uint8_t ch = screen_.CellAt(row, column).ch;
        if (ch != 0 && ch != ' ') text_rows[static_cast<std::size_t>(row - 1)] = true;
      }
    }
    const RowPlan plan = PlanRows(text_rows, height, scroll_);
    scroll_ = plan.scroll;
    page_ = std::max(1, height - 3);
    const std::vector<CellLook> looks = LookOfScreen(screen_);
    int cursor_line = -1;
    for (int line = 0; line < static_cast<int>(plan.lines.size()); ++line) {
      const int row = plan.lines[static_cast<std::size_t>(line)];
      if (row == 0) {
        DrawHiddenRowsLine(line, plan);
        continue;
      }
      if (row == screen_.CursorRow()) cursor_line = line;
      for (int column = 1; column <= Screen::kColumns; ++column) {
        DrawCell(line, column,
                 looks[static_cast<std::size_t>(row - 1) * Screen::kColumns +
                       static_cast<std::size_t>(column - 1)]);
      }
    }
    shown_ = true;
    // The cursor shows where line input echoes; otherwise the screen has none.
    if (cursor_on_ && cursor_line >= 0) {
      move(cursor_line, screen_.CursorColumn() - 1);
      curs_set(1);
    } else {
      curs_set(0);
      move(std::max(cursor_line, 0), screen_.CursorColumn() - 1);
    }
    refresh();
  }

  [[noreturn]] void TerminalGone() {
    Restore();
    std::fprintf(stderr, "the terminal has gone: no more keys\n");
    if (options_.on_keys_ran_out) options_.on_keys_ran_out();
    std::exit(kKeysRanOutStatus);
  }

  Screen& screen_;
  ConsoleOptions options_;
  SCREEN* terminal_ = nullptr;
  bool colours_ = false;
  bool utf8_ = false;
  bool restored_ = false;
  bool shown_ = false;       // the screen is on the terminal (else keys are held)
  bool cursor_on_ = false;   // line input: the cursor shows
  std::deque<std::string> held_;  // keys that came while the screen could not be shown
  int scroll_ = 0, page_ = 1, planned_rows_ = 0;
  int beeps_ = 0;
  std::uint64_t drawn_revision_ = ~std::uint64_t{0};
  std::chrono::steady_clock::time_point drawn_at_{};
};

}  // namespace

std::string KeyOfCursesCode(int code) {
  switch (code) {
    case KEY_UP:
      return ExtendedKey('H');
    case KEY_DOWN:
      return ExtendedKey('P');
    case KEY_LEFT:
      return ExtendedKey('K');
    case KEY_RIGHT:
      return ExtendedKey('M');
    case KEY_HOME:
      return ExtendedKey('G');
    case KEY_END:
      return ExtendedKey('O');
    case KEY_PPAGE:
      return ExtendedKey('I');
    case KEY_NPAGE:
      return ExtendedKey('Q');
    case KEY_IC:
      return ExtendedKey('R');
    case KEY_DC:
      return ExtendedKey('S');
    case KEY_ENTER:
    case '\n':
    case '\r':
      return std::string(1, kEnter);
    case KEY_BACKSPACE:
    case 127:
    case '\b':
      return "\b";
    default:
      break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return ExtendedKey(static_cast<char>(';' + (code - KEY_F(1))));  // F1 is scan code 59
  }
  if (code >= 0 && code <= 0xFF) return std::string(1, static_cast<char>(code));
  return "";
}

std::unique_ptr<Console> MakeTerminalConsole(Screen& screen, const ConsoleOptions& options) {
  return std::make_unique<TerminalConsole>(screen, options);
}

}  // namespace qd
