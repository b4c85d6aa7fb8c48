// However a program ends (a signal, std::exit, an uncaught exception), its
// board is switched off and its terminal given back.
#pragma once

namespace qd {

struct Services;

// From now on the services are those of the running program: a signal that
// ends the process, std::exit and std::terminate switch their board off and
// restore their console (and run their exit hooks where the process may still
// run code). The handlers are installed once per process.
void AnswerForEndings(Services& services);

// The services are going: no ending answers for them any more.
void StopAnsweringForEndings(Services& services);

}  // namespace qd
