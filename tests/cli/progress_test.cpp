// The command line's progress bar: what it says at the start, midway and at
// the end of a pass, within one terminal line.
#include "cli/progress.h"

#include <gtest/gtest.h>

namespace {

using qd::programmer::ChipPart;
using qd::programmer::JobPass;

TEST(ProgressLine, SaysThePassTheCountTheRateAndTheTimeLeft) {
  struct Case {
    qd::programmer::JobProgress progress;
    std::int64_t elapsed_ns;
    std::string line;
  };
  const Case cases[] = {
      {{ChipPart::kProgram, JobPass::kSending, 0, 8192}, 0,
       "sending   program words [................]     0 of 8192 "},
      {{ChipPart::kProgram, JobPass::kSending, 2048, 8192}, 8'192'000'000,
       "sending   program words [####............]  2048 of 8192    250/s  0:25 left"},
      {{ChipPart::kEeprom, JobPass::kVerifying, 256, 256}, 1'000'000'000,
       "verifying EEPROM bytes  [################]   256 of 256     256/s  0:00 left"},
      {{ChipPart::kProgram, JobPass::kReading, 99999, 99999}, 1'000'000'000'000,
       "reading   program words [################] 99999 of 99999   100/s  0:00 left"},
  };
  for (const Case& c : cases) {
    const std::string line = qdcli::ProgressLine(c.progress, c.elapsed_ns);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), 79u);
  }
}

}  // namespace
