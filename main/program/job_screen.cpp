/*
 * Runs a long chip job with a live progress line and a stop request, and words the message for a
 * stopped job. RunJob hands the job two callbacks: one reports progress, which Draw formats
 * through ProgressText, the other polls the console for a stop. JobLine carries the state between
 * reports: the saved pixels, the pass last seen and the times that limit redrawing and drive the
 * estimate. Draw and Clear leave the cursor and colour as they found them, so the page can go on
 * printing where it was.
 */
#include "main/program/job_screen.h"

#include <algorithm>
#include <cstdio>

#include "common/platform/services.h"
#include "common/screen/page.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

constexpr int kFirstColumn = 3;
constexpr int kWidth = 76;  // columns 3 to 78, inside the frame
constexpr int kLabelWidth = 9;
constexpr int kCountWidth = 13;
constexpr int kBarWidth = 27;
constexpr char kBarDone = '\xDB';   // full block
constexpr char kBarToDo = '\xB0';   // light shade
constexpr std::int64_t kRedrawNs = 100'000'000;  // at most ten a second
constexpr int kLabelColour = qd::kYellow;
constexpr int kValueColour = qd::kLightCyan;
constexpr int kStoppedColour = qd::kLightRed;

// Text longer than the width is returned whole, so a large count widens the line instead of losing
// digits.
std::string Right(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string Label(JobPass pass) {
  switch (pass) {
    case JobPass::kSending:
      return "SENDING";
    case JobPass::kVerifying:
      return "VERIFYING";
    case JobPass::kReading:
      return "READING";
  }
  return "";
}

// Minutes and seconds, "0:07"; hours too past the hour, "1:02:03".
std::string Duration(std::int64_t ns) {
  // A negative time counts as zero. 3725 seconds give 1 hour, 2 minutes and 5 seconds, shown as
  // "1:02:05".
  const std::int64_t seconds = std::max<std::int64_t>(ns, 0) / 1'000'000'000;
  const long long hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
  }
  return text;
}

// Where the row lies in pixels, inside the frame.
struct RowBlock {
  int x1, y1, x2, y2;
};
RowBlock BlockOf(const qd::Screen& screen, int row) {
  const int height = screen.CellHeight();
  // Cells are 8 pixels wide and the far edges are inclusive: columns 3 to 78 cover x 16 to 623.
  return {(kFirstColumn - 1) * 8, (row - 1) * height, (kFirstColumn - 1 + kWidth) * 8 - 1, row * height - 1};
}

void Draw(JobLine& line, const JobProgress& progress, std::int64_t now) {
  qd::Services& services = *line.services;
  qd::Screen& screen = services.screen;
  // The row is saved only before the first drawing; saving it again would capture the progress
  // line itself, and Clear would then put that back.
  if (!line.Drawn) {
    const RowBlock b = BlockOf(screen, line.Row);
    line.Saved = screen.SaveBlock(b.x1, b.y1, b.x2, b.y2);
    line.Drawn = true;
  }
  const int row = screen.CursorRow(), column = screen.CursorColumn(), colour = screen.Colour();
  std::string text = ProgressText(progress, now - line.PassStartNs);
  // Padding to the full width overwrites whatever a longer earlier text left, and anything beyond
  // column 78 is cut.
  text.resize(kWidth, ' ');
  screen.Locate(line.Row, kFirstColumn);
  screen.SetColour(kLabelColour);
  screen.Print(text.substr(0, kLabelWidth), false);
  screen.SetColour(kValueColour);
  screen.Print(text.substr(kLabelWidth), false);
  screen.Locate(row, column);
  screen.SetColour(colour);
  line.Shown = progress;
  line.DrawnNs = now;
  services.console->ShowProgress();
}

void Clear(JobLine& line) {
  // If nothing was drawn there is no saved block to restore.
  if (!line.Drawn) return;
  qd::Screen& screen = line.services->screen;
  const int row = screen.CursorRow(), column = screen.CursorColumn(), colour = screen.Colour();
  const RowBlock b = BlockOf(screen, line.Row);
  screen.RestoreBlock(line.Saved, b.x1, b.y1);
  screen.Locate(row, column);
  screen.SetColour(colour);
  line.Drawn = false;
}

}  // namespace

std::string ProgressText(const JobProgress& progress, std::int64_t gone_ns) {
  const int total = std::max(progress.Total, 0);
  // The total is made non-negative first because clamp needs its lower bound not to exceed the
  // upper.
  const int done = std::clamp(progress.Done, 0, total);
  std::string label = Label(progress.Pass);
  label.resize(kLabelWidth, ' ');
  // Rounds down, so the bar is full only when done equals a non-zero total: 250 of 1028 gives 250
  // * 27 / 1028 = 6 blocks.
  const int filled = total > 0 ? static_cast<int>(static_cast<long long>(done) * kBarWidth / total) : 0;
  const std::string bar = std::string(static_cast<std::size_t>(filled), kBarDone) +
                          std::string(static_cast<std::size_t>(kBarWidth - filled), kBarToDo);
  // Assumes the rest goes at the pass's average speed: 2 seconds for 250 of 1028 leave 2 * 778 /
  // 250, about 6 seconds. With nothing done there is no speed to divide by.
  const std::string left =
      done > 0 ? Duration(static_cast<std::int64_t>(static_cast<double>(gone_ns) * (total - done) / done))
               : std::string("-:--");
  return label + " " + Right(std::to_string(done) + " OF " + std::to_string(total), kCountWidth) + "  " +
         bar + "  " + Right(Duration(gone_ns), 5) + " GONE  " + Right(left, 5) + " LEFT";
}

void RunJob(JobLine& line, const std::function<void(const JobControl&)>& job) {
  qd::Services& services = *line.services;
  // The page as it stands reaches the terminal before the job starts.
  services.console->Refresh();
  // A guard object, so that the stop keys are released even when the job throws, as it may when
  // the board is refused.
  struct StopKeys {
    qd::Console& console;
    explicit StopKeys(qd::Console& c) : console(c) { console.TakeStopKeys(true); }
    ~StopKeys() { console.TakeStopKeys(false); }
    StopKeys(const StopKeys&) = delete;
    StopKeys& operator=(const StopKeys&) = delete;
  } stop_keys(*services.console);

  JobControl control;
  control.OnProgress = [&line](const JobProgress& progress) {
    const std::int64_t now = line.services->clock->MonotonicNs();
    // A change of part or pass restarts the clock, so the estimate uses the speed of the current
    // pass alone.
    const bool new_pass = !line.Drawn || progress.Part != line.Shown.Part || progress.Pass != line.Shown.Pass;
    if (new_pass) line.PassStartNs = now;
    if (!line.Drawn || now - line.DrawnNs >= kRedrawNs) Draw(line, progress, now);
    else if (new_pass) line.Shown = progress;  // drawn at the next turn
  };
  control.StopRequested = [&services] { return services.console->PollStop(); };
  job(control);
  Clear(line);
}

std::string StoppedText(const JobProgress& at, bool all_sent) {
  // Reading comes first because it sends nothing, so neither ending about a programmed PIC
  // applies.
  if (at.Pass == JobPass::kReading) return "STOPPED READING";
  const std::string unit = at.Part == ChipPart::kEeprom ? "BYTE" : "WORD";
  const std::string where =
      "STOPPED AT " + unit + " " + std::to_string(at.Done) + " OF " + std::to_string(at.Total);
  if (at.Pass == JobPass::kVerifying && all_sent) return where + " - THE PIC IS PROGRAMMED BUT NOT VERIFIED";
  return where + " - THE PIC IS ONLY PARTLY PROGRAMMED";
}

void ShowStopped(LinkState& link, qd::Services& services, int row, const JobProgress& at,
                 bool all_sent) {
  const std::string text = StoppedText(at, all_sent);
  // Centres on 80 columns: a text of 63 characters starts at column 9. A text wider than the
  // screen starts at column 1.
  PrintAt(services, row, std::max(1, (80 - static_cast<int>(text.size())) / 2 + 1), kStoppedColour, text);
  services.screen.SetColour(qd::kYellow);
  LeaveProgramMode(link, services);
}

// Returns copies, so later changes to the state do not reach them.
KeptDefaults KeepDefaults(const MainState& state) { return {state.DefaultFiles, state.ActiveEditIndex}; }

void PutBackDefaults(MainState& state, qd::Services& services, const KeptDefaults& kept) {
  state.DefaultFiles = kept.Files;
  state.ActiveEditIndex = kept.ActiveEditIndex;
  // Saved last, so that the file receives the restored table and marker.
  SaveDefaults(state, services);
}

}  // namespace qdmain
