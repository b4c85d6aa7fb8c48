// The workbench's settings: environment variables, which the launcher also
// takes as options and passes on to the programs it starts.
#pragma once

#include <map>
#include <string>

namespace qd {

struct Settings {
  std::string root;         // QD_ROOT: folder of the DOS drives and the board folder
  std::string display;      // QD_DISPLAY: "terminal" or "headless" ("" = by standard input)
  std::string screen_log;   // QD_SCREEN_LOG
  std::string screen_png;   // QD_SCREEN_PNG
  // QD_SCREEN_LOG_PROGRESS: "1" when the headless screen log (and pictures)
  // also take a snapshot whenever a long job's progress line changes.
  std::string screen_log_progress;
  std::string clock;        // QD_CLOCK: "real", "virtual", "virtual:YYYY-MM-DDTHH:MM:SS"
  std::string board;        // QD_BOARD: "sim", "ppdev", "ioport"
  std::string parport;      // QD_PARPORT: devices for port registers 1, 2, 3
  std::string sim_chip;     // QD_SIM_CHIP
  std::string sim_fault;    // QD_SIM_FAULT: "noack", "stuck:N", "stuckconfig", "slow:MS"
  std::string port_trace;   // QD_PORT_TRACE
  // QD_PORT_TRACE_TIMES: "1" when each trace line ends with the monotonic
  // nanoseconds since the trace began.
  std::string port_trace_times;
  std::string printer;      // QD_PRINTER: a print command or "file:PATH"
  std::string osc;          // QD_OSC: the oscillator G and `qd run` run the chip at, in hertz
  // QD_FIRST_PROGRAM: the program the launcher starts first (a test hook; it
  // is the launcher's own and not passed on).
  std::string first_program;

  // Defaults filled in for what the environment does not set.
  static Settings FromEnvironment();
  // The settings as environment variables (name -> value), for passing on.
  std::map<std::string, std::string> AsEnvironment() const;
  // Exports them into this process's environment, so started programs inherit
  // them (an empty setting is removed from it).
  void Export() const;

  // Whether the front-end is headless: QD_DISPLAY=headless, or no QD_DISPLAY
  // and standard input is not a terminal.
  bool Headless() const;
};

}  // namespace qd
