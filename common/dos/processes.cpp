#include "common/dos/processes.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace qd {

// A zombie's id is still found by kill(): its state tells.
bool ProcessAtWork(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  std::FILE* stat = std::fopen(path, "re");
  if (stat == nullptr) return true;  // cannot tell: it may be at work
  char text[512];
  const std::size_t got = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  const std::string_view view(text, got);
  // "PID (NAME) STATE ...": the name may hold blanks and parentheses.
  const std::size_t close = view.rfind(')');
  if (close == std::string_view::npos || close + 2 >= view.size()) return true;
  const char state = view[close + 2];
  return state != 'Z' && state != 'X';
}


}  // namespace qd
