/*
 * Reads the workbench's settings from environment variables, fills in defaults and writes them
 * back for the programs started next. FromEnvironment and Export are two ends of one path: a
 * launcher exports, and a started program reads the same names. The default drive root lies under
 * the home directory, which is looked up in HOME, then in the account's entry.
 */
#include "common/platform/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/pic/devices.h"

#ifndef QD_LINKED_STATICALLY
#include <pwd.h>
#endif

namespace qd {

namespace {

// A variable set to nothing counts as unset: an empty QD_BOARD gives "sim".
std::string Env(const char* name, const std::string& fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

#ifdef QD_LINKED_STATICALLY
// A statically linked program has no name services to ask: the account's
// line in the password file (name:password:uid:gid:gecos:home:shell).
std::string AccountHome() {
  std::ifstream accounts("/etc/passwd");
  const std::string uid = std::to_string(::getuid());
  for (std::string line; std::getline(accounts, line);) {
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      const std::size_t colon = line.find(':', at);
      // On the last field colon is npos, and substr cuts the oversized count at the end of the
      // line. Empty fields keep their place: "ann:x:1000:1000::/home/ann:/bin/sh" has the home in
      // fields[5].
      fields.push_back(line.substr(at, colon - at));
      if (colon == std::string::npos) break;
      at = colon + 1;
    }
    // The size test guards both indexes; a short line or one without a home is passed over and the
    // search goes on.
    if (fields.size() >= 6 && fields[2] == uid && !fields[5].empty()) return fields[5];
  }
  return "";
}
#else
// getpwuid's result lies in storage that a later call may overwrite, so the path is returned as a
// string of its own. A user id without an account gives "".
std::string AccountHome() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}
#endif

// With neither source, "." makes the default root relative to the working directory.
std::string HomeDirectory() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  home = AccountHome();
  return home.empty() ? "." : home;
}

}  // namespace

Settings Settings::FromEnvironment() {
  Settings s;
  s.root = Env("QD_ROOT", HomeDirectory() + "/.local/share/quarden");
  s.display = Env("QD_DISPLAY");
  s.screen_log = Env("QD_SCREEN_LOG");
  s.screen_png = Env("QD_SCREEN_PNG");
  s.screen_log_progress = Env("QD_SCREEN_LOG_PROGRESS");
  s.clock = Env("QD_CLOCK", "real");
  s.board = Env("QD_BOARD", "sim");
  s.parport = Env("QD_PARPORT", "/dev/parport0,/dev/parport1,/dev/parport2");
  s.sim_chip = Env("QD_SIM_CHIP", std::string(pic::kDefaultDeviceName));
  s.sim_fault = Env("QD_SIM_FAULT");
  s.port_trace = Env("QD_PORT_TRACE");
  s.port_trace_times = Env("QD_PORT_TRACE_TIMES");
  s.printer = Env("QD_PRINTER", "lp");
  s.osc = Env("QD_OSC");
  s.first_program = Env("QD_FIRST_PROGRAM", "qdmain02");
  return s;
}

// A setting changed in this process reaches started programs only if it is listed here.
std::map<std::string, std::string> Settings::AsEnvironment() const {
  return {
      {"QD_ROOT", root},           {"QD_DISPLAY", display},       {"QD_SCREEN_LOG", screen_log},
      {"QD_SCREEN_PNG", screen_png}, {"QD_CLOCK", clock},         {"QD_BOARD", board},
      {"QD_SCREEN_LOG_PROGRESS", screen_log_progress},
      {"QD_PARPORT", parport},     {"QD_SIM_CHIP", sim_chip},     {"QD_SIM_FAULT", sim_fault},
      {"QD_PORT_TRACE", port_trace}, {"QD_PRINTER", printer},
      {"QD_OSC", osc},             {"QD_PORT_TRACE_TIMES", port_trace_times},
  };
}

void Settings::Export() const {
  for (const auto& [name, value] : AsEnvironment()) {
    if (value.empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

// With no display named, keys piped in or read from a file make the run headless. Any other name,
// even an unknown one, counts as not headless; MakeServices refuses those it does not know.
bool Settings::Headless() const {
  if (display.empty()) return ::isatty(STDIN_FILENO) == 0;
  return display == "headless";
}

}  // namespace qd
