// The progress bar of a command on standard error, for a terminal only: what
// is done now, words done of total, the rate and the time left, redrawn on
// one line at most ten times a second and cleared at the end.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "common/programmer/core.h"

namespace qdcli {

// The bar's line for a pass that has come this far in `elapsed_ns`: at most
// 79 columns.
std::string ProgressLine(const qd::programmer::JobProgress& progress, std::int64_t elapsed_ns);

class ProgressBar {
 public:
  explicit ProgressBar(std::ostream& out) : out_(out) {}
  // Redraws when the pass changed, it ended, or a tenth of a second passed.
  void Show(const qd::programmer::JobProgress& progress, std::int64_t now_ns);
  // Blanks the line.
  void Clear();

 private:
  std::ostream& out_;
  bool shown_ = false;
  qd::programmer::ChipPart part_ = qd::programmer::ChipPart::kProgram;
  qd::programmer::JobPass pass_ = qd::programmer::JobPass::kSending;
  std::int64_t pass_start_ns_ = 0;
  std::int64_t drawn_ns_ = 0;
};

}  // namespace qdcli
