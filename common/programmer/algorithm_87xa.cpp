#include "common/programmer/algorithm_87xa.h"

#include <algorithm>

#include "common/pic/devices.h"
#include "common/platform/services.h"

namespace qd::programmer {

using namespace qd::pic;

namespace {

constexpr std::uint32_t kErasedLoad = kErasedWord;
constexpr int kIncrementsToConfigWord = 7;

void Command(LinkState& link, qd::Services& services, std::uint32_t command) {
  PortSendBits(link, services, command, kCommandBits);
}

void Load(LinkState& link, qd::Services& services, std::uint32_t command, std::uint32_t word) {
  Command(link, services, command);
  PortSendBits(link, services, 2 * (word & 0x3FFF), kFrameBits);
}

// A self-timed cycle's wait, as long as the chip erase takes when the pace
// is the chip's own.
void EraseWait(LinkState& link, qd::Services& services) {
  const std::int64_t paced = link.PacedWaitNs;
  if (paced > 0 && link.PacedEraseWaitNs > 0) link.PacedWaitNs = link.PacedEraseWaitNs;
  ProgramPulseDelay(link, services);
  link.PacedWaitNs = paced;
}

// Begin Programming Only is timed by the programmer: at the chip's pace the
// least time it needs, at the menu's the menu's wait; never under 1 ms by
// the monotonic clock, whatever setup measured, counted as the link counts
// its minimum times: from the last falling clock edge of Begin Programming
// Only, where the chip starts, to End Programming's first rising edge, which
// comes later still. DA7 is up for it, as for every programming wait.
void BlockWriteWait(LinkState& link, qd::Services& services) {
  qd::Clock& clock = *services.clock;
  const std::int64_t start_ns = link.ClockFellNs;
  const std::uint8_t last = link.LastOutput;
  services.port->Out(link.PortBase, last | kLineWaitMarker);
  if (link.PacedWaitNs <= 0) LinkDelay(link, services);
  qd::WaitUntil(clock, start_ns + kBlockWriteMinNs);
  PortOut(link, services, last);
}

bool HoldsAny(const WordImage& words, int from, int to) {
  for (int a = from; a < to && a < static_cast<int>(words.size()); ++a) {
    if (words[static_cast<std::size_t>(a)] != kNoWord) return true;
  }
  return false;
}


// The EEPROM read back as VerifyEepromBytes reads it, but with no wait after
// each read: a read starts no cycle, and the 16F87xA needs none.
JobOutcome VerifyEepromBytes87xA(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                                 int chip_bytes, const JobControl& control) {
  const bool waits = link.WaitAfterReads;
  link.WaitAfterReads = false;
  const JobOutcome outcome = VerifyEepromBytes(link, services, bytes, chip_bytes, control);
  link.WaitAfterReads = waits;
  return outcome;
}

}  // namespace

void ChipErase87xA(LinkState& link, qd::Services& services) {
  Load(link, services, kLoadConfiguration, kErasedLoad);
  Command(link, services, kChipErase);
  EraseWait(link, services);
}

void BulkEraseProgram87xA(LinkState& link, qd::Services& services) {
  Load(link, services, kLoadDataProgram, kErasedLoad);
  Command(link, services, kBulkEraseProgram);
  Command(link, services, kBeginProgramming);
  EraseWait(link, services);
}

JobOutcome ProgramBlocks87xA(LinkState& link, qd::Services& services, const WordImage& words,
                             int chip_words, const JobControl& control) {
  JobOutcome outcome;
  const int last = std::min(LastHeldWord(words), chip_words - 1);
  JobProgress progress{ChipPart::kProgram, JobPass::kSending, 0, HeldBelow(words, chip_words)};
  outcome.BeyondChip = HeldWordCount(words) - progress.Total;
  if (control.OnProgress) control.OnProgress(progress);
  for (int block = 0; block <= last; block += kWriteBlockWords) {
    if (!HoldsAny(words, block, std::min(block + kWriteBlockWords, chip_words))) {
      for (int i = 0; i < kWriteBlockWords; ++i) Command(link, services, kIncrementAddress);
      continue;
    }
    if (control.StopRequested && control.StopRequested()) {
      outcome.Stopped = true;
      outcome.At = progress;
      return outcome;
    }
    int held = 0;
    for (int i = 0; i < kWriteBlockWords; ++i) {
      const int a = block + i;
      const int word = a < static_cast<int>(words.size()) && a < chip_words ? words[static_cast<std::size_t>(a)] : kNoWord;
      if (i > 0) Command(link, services, kIncrementAddress);
      Load(link, services, kLoadDataProgram, word == kNoWord ? kErasedLoad : static_cast<std::uint32_t>(word));
      held += word != kNoWord;
    }
    Command(link, services, kBeginProgrammingOnly);
    BlockWriteWait(link, services);
    Command(link, services, kEndProgramming);
    Command(link, services, kIncrementAddress);
    outcome.Sent += held;
    progress.Done += held;
    if (control.OnProgress) control.OnProgress(progress);
  }
  if (link.ReadbackFlag != 1) return outcome;
  const JobOutcome verify = VerifyProgramWords(link, services, words, chip_words, control);
  outcome.Verify = verify.Verify;
  outcome.Verified = verify.Verified;
  if (verify.Stopped) {
    outcome.Stopped = true;
    outcome.At = verify.At;
  }
  return outcome;
}

void SendIdWords87xA(LinkState& link, qd::Services& services, const std::array<int, 4>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint32_t word = ids[i] == kNoWord ? kErasedLoad : static_cast<std::uint32_t>(ids[i]);
    if (i > 0) Command(link, services, kIncrementAddress);
    Load(link, services, i == 0 ? kLoadConfiguration : kLoadDataProgram, word);
  }
  Command(link, services, kBeginProgramming);
  ProgramPulseDelay(link, services);
  Command(link, services, kIncrementAddress);
}

void WriteConfigWord87xA(LinkState& link, qd::Services& services, int value) {
  Load(link, services, kLoadConfiguration, static_cast<std::uint32_t>(value));
  for (int i = 0; i < kIncrementsToConfigWord; ++i) Command(link, services, kIncrementAddress);
  Load(link, services, kLoadDataProgram, static_cast<std::uint32_t>(value));
  Command(link, services, kBeginProgramming);
  ProgramPulseDelay(link, services);
}

ChipImageOutcome ProgramChipImage87xA(LinkState& link, qd::Services& services, const ChipImage& image,
                                      int chip_words, int chip_bytes, const JobControl& control,
                                      const std::function<void(ChipPart, const JobOutcome&)>& on_part_done) {
  static constexpr ImageSteps kSteps{ChipErase87xA,         ProgramBlocks87xA, SendEepromBytes,
                                     VerifyEepromBytes87xA, SendIdWords87xA,   WriteConfigWord87xA};
  return ProgramChipImageBy(kSteps, link, services, image, chip_words, chip_bytes, control, on_part_done);
}

}  // namespace qd::programmer
