// The floor a start of ours is measured against: a C++ program that does
// nothing. Built a second time on the terminal and PNG libraries, it shows
// what loading them costs a start.
#include <string>

#ifdef QD_BARE_ON_LIBRARIES
#include <curses.h>
#include <png.h>
#endif

int main(int argc, char** argv) {
  const std::string name(argv[0]);
#ifdef QD_BARE_ON_LIBRARIES
  // Never true: it only makes both libraries needed.
  if (argc > 1000) return static_cast<int>(png_access_version_number()) + (curses_version() != nullptr);
#endif
  return argc > 1000 ? static_cast<int>(name.size()) : 0;
}
