// Whether the terminal can carry the full-screen display, asked of its
// description before anything is drawn. Apart from the front-end because the
// terminal description's header defines macros such as "lines".
#include <ncurses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "common/console/console.h"

namespace qd {

std::string TerminalProblem() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set, so the full-screen display cannot start.\n"
           "  Run qd in a terminal, or use --display headless with keys on standard input.";
  }
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    return std::string("the terminal type \"") + term +
           "\" is not known here, so the full-screen display cannot start.\n"
           "  Set TERM to your terminal's type (for example xterm-256color), or use\n"
           "  --display headless with keys on standard input.";
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool addressable = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  if (!addressable) {
    return std::string("the terminal type \"") + term +
           "\" cannot place the cursor, which the full-screen display needs.\n"
           "  Run qd in a terminal such as xterm, or use --display headless with keys on\n"
           "  standard input.";
  }
  return "";
}

}  // namespace qd
