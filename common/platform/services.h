// The DOS services one program receives: built once at start and passed
// explicitly to everything that needs them. Their parts have files of their
// own: the board-off guard, the answers to signals and exits, the keys files
// and the headless console over them, the port factory, the folder sweep.
#pragma once

#include <memory>
#include <string>

#include "common/console/console.h"
#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/platform/board_lock.h"
#include "common/platform/clock.h"
#include "common/platform/handed_on_console.h"
#include "common/platform/keys_files.h"
#include "common/platform/port_factory.h"
#include "common/platform/settings.h"
#include "common/platform/system.h"
#include "common/port/port.h"
#include "common/screen/screen.h"

namespace qd {

struct Services {
  // Creates the drive root (and its C:\PIC) when missing and the clock the
  // settings name; the console and the port are set by the Make functions.
  Services(std::string program_name, const Settings& settings, bool capture_starts);
  // Switches the board off, and no longer answers for signals and exits.
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  std::string program;  // "QDMAIN02", ...
  Settings settings;
  RuntimeErrors errors;
  Drive drive;
  Files files;
  Screen screen;
  Programs programs;
  Printer printer;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Console> console;
  std::unique_ptr<Port> port;  // leaves every data register it wrote at 00h on the way out
  // The board held for the job in progress (TakeBoard, ReleaseBoard); the
  // lock is null when the board's file could not be opened to hold it.
  bool board_held = false;
  std::unique_ptr<BoardLock> board_lock;
};

// The services of a real run, from the settings: the front-end, the clock and
// the port backend they name; signals and exits switch the board off and give
// the terminal back.
std::unique_ptr<Services> MakeServices(const std::string& program, const Settings& settings);

// The services of a command on the command line: no screen and no keys, the
// clock and the port backend the settings name, the board switched off when
// they end and on a signal or crash. A failing device raises device fault (25) with no handler, so it
// is thrown as RuntimeError; what the backend has to say is printed at the
// exit hooks. Throws std::runtime_error for a board that cannot be made.
// A port given stands in for the backend the settings name (a test's
// simulated board behind a real board's settings).
std::unique_ptr<Services> MakeCommandServices(const std::string& program, const Settings& settings,
                                              std::unique_ptr<Port> port = nullptr);

// Services for in-process tests: a headless screen fed with the keys (in the
// key notation), the virtual clock, the drive root given, program starts and
// ends captured as ProgramExit, and the port given (a RecordingPort when null;
// a simulated board without a clock of its own is timed on the services' clock).
// Printed lines are appended to ROOT/printer.txt.
std::unique_ptr<Services> MakeTestServices(const std::string& program, const std::string& root,
                                           const std::string& keys,
                                           std::unique_ptr<Port> port = nullptr);

// Makes the drive root's C:\PIC when missing; why that cannot be done or the
// folder cannot be written, in one line, or "".
std::string DriveRootProblem(const std::string& root);

}  // namespace qd
