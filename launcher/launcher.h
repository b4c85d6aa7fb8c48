// The launcher qd: does what the workbench's batch files do. QD.BAT starts the
// menu program and then runs QD2.BAT, which the programs rewrite: "cd\pic",
// "edit FILE" and "qd.bat" (start again), or nothing (the workbench ends).
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/settings.h"

namespace qdlaunch {

// How a run reaches the outside world, so that tests can stand in for it.
struct Runner {
  // Runs a program of the suite by its file name ("qdmain02") and waits for it:
  // its exit status.
  std::function<int(const std::string& program)> run_program;
  // Runs the editor on a host file and waits: its exit status, -1 when no
  // editor could be started.
  std::function<int(const std::string& host_path)> run_editor;
  // Called after a message the user must read before the workbench takes the
  // screen again (the editor could not be started); may be empty.
  std::function<void()> wait_for_user;
  // The ending signal the launcher was sent meanwhile (0 when none, and when
  // not set): after one, nothing more is started.
  std::function<int()> ending_signal;
};

// Carries out QD.BAT from the settings' drive root: first_program, then
// C:\PIC\QD2.BAT, over and over while it ends in "qd.bat". The end status: 0
// when QD2.BAT runs out, the status of a program that failed or whose scripted
// keys ran out, 1 for a QD2.BAT line that cannot be run or a quit that could
// not write QD2.BAT (said once, with the reason), 128 + the signal
// when the launcher was told to end (SIGTERM...). With a headless
// display the editor is not started: the edit line is reported on `messages`.
int Run(const qd::Settings& settings, const std::string& first_program, const Runner& runner,
        std::ostream& messages);

// The command line over the settings from the environment: settings options
// anywhere, and the first word that is no option the command (qd program
// f.hex), with the words and command options after it.
struct CommandLine {
  qd::Settings settings;
  bool help = false;
  std::string error;  // set for an option that cannot be taken
  std::string command;  // empty: the workbench starts
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> command_options;
  bool chip_given = false;  // --chip was on the command line
  std::string chip;         // its value: the device
  bool socket_given = false;  // QD_SIM_CHIP set, or --socket on the command line
  bool version = false;       // --version
};
CommandLine ParseCommandLine(int argc, const char* const* argv, qd::Settings settings);

// The --help listing: the commands, every option, its setting and its default.
std::string Usage();

// The qd program. Headless, its standard input is the keyboard of the whole
// run: kept in a file (QD_KEYS_FILE) that each program takes its keys from and
// leaves the rest in for the next.
int Main(int argc, const char* const* argv);

}  // namespace qdlaunch
