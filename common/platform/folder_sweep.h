// What a killed process left behind in the folders the programs write.
#pragma once

#include "common/platform/settings.h"

namespace qd {

// A process killed while it rewrote a file leaves its hidden temporary
// behind: at the start of each program those of the folders the programs
// write (C:\PIC, the folders of the facts and the defaults, the board's) whose
// process is gone are removed, and so are the keys files of runs that are gone.
// First, the sets of outputs a killed program was putting in place (the
// assembler's four) are finished, whose temporaries are the new files; with
// `temporaries` false that is all (a command's start).
void SweepFoldersWritten(const Settings& settings, bool temporaries = true);

}  // namespace qd
