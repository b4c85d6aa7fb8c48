/*
 * Turns a job's progress reports into one terminal line rewritten in place. Show decides whether a
 * report is worth drawing, has ProgressLine format the counts and elapsed time, then pads and
 * writes the result. It remembers the part and pass last seen, and a change in either restarts the
 * clock behind the rate and time left. Clear blanks the line and makes the next Show start afresh.
 */
#include "cli/progress.h"

#include <cstdio>
#include <ostream>

namespace qdcli {

namespace {

constexpr int kBarWidth = 16;
constexpr std::int64_t kRedrawNs = 100'000'000;  // ten times a second at most
constexpr std::size_t kLineWidth = 79;

const char* PassText(qd::programmer::JobPass pass) {
  switch (pass) {
    case qd::programmer::JobPass::kSending:
      return "sending";
    case qd::programmer::JobPass::kVerifying:
      return "verifying";
    case qd::programmer::JobPass::kReading:
      return "reading";
  }
  return "";
}

const char* PartText(qd::programmer::ChipPart part) {
  switch (part) {
    case qd::programmer::ChipPart::kProgram:
      return "program words";
    case qd::programmer::ChipPart::kEeprom:
      return "EEPROM bytes";
    case qd::programmer::ChipPart::kIdWords:
      return "ID words";
    case qd::programmer::ChipPart::kConfig:
      return "configuration";
  }
  return "";
}

// Minutes never roll over into hours: 3725 seconds gives "62:05".
std::string MinutesSeconds(std::int64_t seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace

std::string ProgressLine(const qd::programmer::JobProgress& progress, std::int64_t elapsed_ns) {
  const int total = progress.Total > 0 ? progress.Total : 0;
  // Held within 0..total, so that neither run of the bar gets a negative length.
  const int done = progress.Done < 0 ? 0 : (progress.Done > total ? total : progress.Done);
  // Rounds down: 300 of 1000 fills 4 of 16 cells. An empty job shows a full bar.
  const int filled = total > 0 ? done * kBarWidth / total : kBarWidth;
  const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
  char head[64];
  std::snprintf(head, sizeof head, "%-9s %-13s [", PassText(progress.Pass), PartText(progress.Part));
  char counts[48];
  std::snprintf(counts, sizeof counts, "] %5d of %-5d", done, total);
  std::string line = std::string(head) + bar + counts;
  const double seconds = static_cast<double>(elapsed_ns) / 1e9;
  // A rate needs a moment to mean anything.
  if (done > 0 && seconds >= 0.05) {
    // 500 of 2000 in 2 s is 250/s, leaving 1500 / 250 = 6 s, "0:06". A done count above zero keeps
    // the divisor from being zero.
    const double rate = done / seconds;
    char tail[96];
    std::snprintf(tail, sizeof tail, " %5.0f/s  %s left", rate,
                  MinutesSeconds(static_cast<std::int64_t>((total - done) / rate + 0.5)).c_str());
    line += tail;
  }
  return line.substr(0, kLineWidth);
}

void ProgressBar::Show(const qd::programmer::JobProgress& progress, std::int64_t now_ns) {
  // After Clear the same pass counts as new, so its clock restarts too.
  const bool new_pass = !shown_ || progress.Part != part_ || progress.Pass != pass_;
  if (new_pass) {
    part_ = progress.Part;
    pass_ = progress.Pass;
    pass_start_ns_ = now_ns;
  } else if (progress.Done < progress.Total && now_ns - drawn_ns_ < kRedrawNs) {
    return;
  }
  drawn_ns_ = now_ns;
  std::string line = ProgressLine(progress, now_ns - pass_start_ns_);
  // The carriage return erases nothing, so a shorter line needs the padding.
  line.resize(kLineWidth, ' ');  // over whatever the last line left
  out_ << '\r' << line << std::flush;
  shown_ = true;
}

void ProgressBar::Clear() {
  if (!shown_) return;
  out_ << '\r' << std::string(kLineWidth, ' ') << '\r' << std::flush;
  shown_ = false;
}

}  // namespace qdcli
