// The terminal front-end: the screen drawn with ncurses, keys from the keyboard.
#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include <langinfo.h>

#include <chrono>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <iterator>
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

// The same joins as Unicode box-drawing characters, for UTF-8 terminals.
wchar_t WideLineCharacter(bool left, bool right, bool up, bool down) {
  static constexpr wchar_t kBySides[16] = {L' ',    L'\u2502', L'\u2502', L'\u2502',
                                           L'\u2500', L'\u250C', L'\u2514', L'\u251C',
                                           L'\u2500', L'\u2510', L'\u2518', L'\u2524',
                                           L'\u2500', L'\u252C', L'\u2534', L'\u253C'};
  return kBySides[(left ? 8 : 0) | (right ? 4 : 0) | (up ? 2 : 0) | (down ? 1 : 0)];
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

class TerminalConsole final : public Console {
 public:
  TerminalConsole(Screen& screen, ConsoleOptions options)
      : screen_(screen), options_(std::move(options)) {
    std::setlocale(LC_ALL, "");
    // A UTF-8 terminal shows every code-page-437 glyph as its Unicode character;
    // elsewhere the line-drawing set and ASCII stand-ins do.
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    terminal_ = newterm(nullptr, stdout, stdin);
    if (terminal_ == nullptr) {
      throw std::runtime_error(
          "cannot start the terminal display (is TERM set?); use QD_DISPLAY=headless");
    }
    set_term(terminal_);
    set_escdelay(25);  // Escape alone should not wait a second for a sequence
    cbreak();          // Ctrl-C still interrupts, and the signal hook restores
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Terminals send the cursor keys in either of two forms, whichever their
    // description names; take both.
    for (const auto& [sequence, code] : kExtraKeySequences) define_key(sequence, code);
    curs_set(0);  // the graphics screen shows no cursor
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
      const int code = getch();
      if (code == ERR) return "";
      const std::string key = KeyOf(code);
      if (!key.empty()) return key;
    }
  }

  std::string WaitForKey() override {
    Refresh();
    nodelay(stdscr, FALSE);
    int failed_reads = 0;
    for (;;) {
      const int code = getch();
      if (code == ERR) {
        if (++failed_reads >= kMaxFailedReads) TerminalGone();
        continue;
      }
      failed_reads = 0;
      const std::string key = KeyOf(code);
      if (!key.empty()) return key;
    }
  }

  void Refresh() override {
    if (restored_ || screen_.Revision() != drawn_revision_) Draw();
  }

  void Beep() override {
    beep();
    ++beeps_;
  }

  void Restore() override {
    if (restored_) return;
    restored_ = true;
    endwin();
  }

  int BeepCount() const override { return beeps_; }

 private:
  // A key code as our key; a resize redraws; bytes of a UTF-8 character are
  // gathered into its code-page-437 code.
  std::string KeyOf(int code) {
    if (code == KEY_RESIZE) {
      Draw();
      return "";
    }
    if (code >= 0xC0 && code <= 0xF7) return Utf8Key(code);
    if (code >= 0x80 && code <= 0xFF) return "";  // a stray continuation byte
    return KeyOfCursesCode(code);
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

  void Draw() {
    restored_ = false;  // drawing takes the terminal back after a Restore
    drawn_revision_ = screen_.Revision();
    drawn_at_ = std::chrono::steady_clock::now();
    int height = 0, width = 0;
    getmaxyx(stdscr, height, width);
    const int rows = screen_.Rows();
    erase();
    if (width < Screen::kColumns || height < rows) {
      char message[160];
      std::snprintf(message, sizeof message,
                    "This terminal is %dx%d; the workbench needs at least %dx%d. "
                    "Please make it larger.",
                    width, height, Screen::kColumns, rows);
      mvaddnstr(0, 0, message, width * (height > 0 ? height : 1));
      refresh();
      return;
    }
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= Screen::kColumns; ++column) {
        const CellLook look = LookOfCell(screen_, row, column);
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
            wide[0] = WideLineCharacter(look.left, look.right, look.up, look.down);
          } else if (look.ch >= 32 && look.ch < 127) {
            wide[0] = static_cast<wchar_t>(look.ch);
          } else {
            wide[0] = static_cast<wchar_t>(Cp437ToUnicode(look.ch));
          }
          cchar_t cell{};
          setcchar(&cell, wide, attributes & ~A_COLOR, static_cast<short>(PAIR_NUMBER(attributes)), nullptr);
          mvadd_wch(row - 1, column - 1, &cell);
          continue;
        }
        mvaddch(row - 1, column - 1, shown | attributes);
      }
    }
    move(screen_.CursorRow() - 1, screen_.CursorColumn() - 1);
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
