// The programs the launcher runs, run as a shell runs its foreground job. The
// signals that ask for an end (SIGINT, SIGTERM, SIGHUP, SIGQUIT) sent to the
// launcher are passed on to the running program, and the launcher waits for
// it: the program switches the board off and gives the terminal back itself.
// The keyboard's Ctrl-C and Ctrl-\ reach the program from the terminal
// directly, so those are not passed on again, and the program decides.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "common/platform/settings.h"

namespace qdlaunch {

struct ChildEnd {
  int status = -1;  // exit status, 128 + the signal that ended it, -1: could not start
  int signal = 0;   // the signal that ended it, 0 when it exited
};

// Takes the ending signals over for the rest of the launcher's life (once;
// a signal ignored by whoever started the launcher stays ignored). Without a
// program running, such a signal ends the launcher as it would have.
void ForwardEndingSignals();

// Runs a command from an argument vector (argv[0] searched on PATH when it has
// no slash) and waits for it. The command also receives SIGTERM should the
// launcher itself die without a word (SIGKILL).
ChildEnd RunChild(const std::vector<std::string>& argv);

// The first ending signal sent to the launcher (and passed on), 0 when none:
// after it the launcher starts nothing more.
int EndingSignalReceived();

// Writes 00h to every data register through the port backend the settings
// name, for a program that was killed before it could do so. A backend that
// cannot be opened is reported on `messages`.
void SwitchBoardOff(const qd::Settings& settings, std::ostream& messages);

}  // namespace qdlaunch
