// QDSET06, the setup program: captures the character table, greets the user,
// runs the port test, measures the machine's speed, writes every work file and
// sample of C:\PIC, shows a summary and starts the main program. Option Z of
// the main menu runs it again to reset every default.
#pragma once

#include <string>

#include "common/dos/errors.h"
#include "setup/port_test.h"

namespace qd {
class Clock;
struct Services;
}  // namespace qd

namespace qdsetup {

inline constexpr char kProgramName[] = "QDSET06";

struct SetupState {
  PortTestState port;
  double TimingCount = 0;
  double StartTime = 0;  // seconds since midnight, for the elapsed time shown
  double EndTime = 0;
  std::size_t SamplesKept = 0;  // old samples that differed, kept as NAME.~EX
};

// Every error unwinds to the error screen; the one the sequence passes over
// (75 for C:\asmcnv already there) it catches itself.
qd::ErrorAction SetupErrorHandler(int number);

// Timer reads per second divided by 100: waits for the next whole second,
// then counts reads until the whole second after it.
double MeasureTimingCount(qd::Clock& clock);

// The whole pass, from the character table to the start of QDMAIN02.
void RunSetupSequence(SetupState& state, qd::Services& services);

// The 43-row error screen with the error number and, when it can be read, the
// error table; returns the key pressed (upper-cased).
std::string ShowSetupErrorScreen(int number, qd::Services& services);

// Installs the handler and runs setup, again from the start after the error
// screen unless Q is pressed there (then the program ends). Never returns
// normally: it ends by starting QDMAIN02 or by ending the program.
void Run(qd::Services& services);

}  // namespace qdsetup
