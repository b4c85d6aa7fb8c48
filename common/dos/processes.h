// What the host says of another process, read from /proc.
#pragma once

#include <sys/types.h>

namespace qd {

// Whether a process is still at work: there, and not one that has ended and
// only waits to be reaped (a zombie).
bool ProcessAtWork(pid_t pid);

}  // namespace qd
