// A long job on the chip as a page shows it: the screen kept up while the job
// works, a progress line on a row the page leaves empty, the stop by Esc or
// Ctrl-C, and what the page says when the user stopped it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/programmer/core.h"
#include "main/programmer_names.h"
#include "common/screen/screen.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

// The progress line: what is done now, "n OF N", a bar, the time gone and the
// time left, in at most 76 columns ("SENDING      250 OF 1028  ███░░░  0:02 GONE  0:08 LEFT").
std::string ProgressText(const JobProgress& progress, std::int64_t gone_ns);

// One job's line on its page. The row must be one the page leaves empty while
// the job works; when the job ends it is put back as it was, so that the page
// the job leaves is the page it always was.
struct JobLine {
  JobLine(qd::Services& s, int row) : services(&s), Row(row) {}
  qd::Services* services;
  int Row;
  // Internal: the pass on show and when it started, the last drawing, and
  // the row as it stood before the first.
  JobProgress Shown;
  bool Drawn = false;
  std::int64_t PassStartNs = 0;
  std::int64_t DrawnNs = 0;
  qd::PixelBlock Saved;
};

// Runs a job on the page: the screen is shown as it stands (the answer and
// the sending line at once, not when the job ends), Esc and Ctrl-C become the
// stop, and the progress line is drawn between link waits, at most ten times
// a second; afterwards the line is gone and Ctrl-C is itself again.
void RunJob(JobLine& line, const std::function<void(const JobControl&)>& job);

// What the page says after a stop, in colour 12: "STOPPED AT WORD n OF N -
// THE PIC IS ONLY PARTLY PROGRAMMED", "... PROGRAMMED BUT NOT VERIFIED" when
// the verify pass was stopped and nothing was left to send, or "STOPPED
// READING".
std::string StoppedText(const JobProgress& at, bool all_sent);

// The board off, the stop's text centred on `row`, then "ANY KEY PRESS
// RESTORES MENU" and a key, as at the end of every job.
void ShowStopped(LinkState& link, qd::Services& services, int row, const JobProgress& at,
                 bool all_sent);

}  // namespace qdmain
