#include "common/programmer/algorithm_62xa.h"

#include "common/platform/services.h"

namespace qd::programmer {

using namespace qd::pic;

namespace {

constexpr std::uint32_t kAllOnes = 0x3FFF;
constexpr int kIncrementsToConfigWord = 7;

void Send(LinkState& link, qd::Services& services, Command command) {
  PortSendBits(link, services, command, kCommandBits);
}

void SendFrame(LinkState& link, qd::Services& services, std::uint32_t word) {
  PortSendBits(link, services, 2 * (word & 0x3FFF), kFrameBits);  // start bit, word, stop bit
}

// At the chip's own pace the waits are the row's times; a wait longer than
// a word's (a bulk erase, an EEPROM byte) lasts that much for as long as this
// stands. At the menu's pace every wait is setup's hundredth of a second,
// longer than any of them.
class PaceAtLeast {
 public:
  PaceAtLeast(LinkState& link, std::int64_t ns) : link_(link), paced_(link.PacedWaitNs) {
    if (paced_ > 0 && ns > paced_) link_.PacedWaitNs = ns;
  }
  ~PaceAtLeast() { link_.PacedWaitNs = paced_; }
  PaceAtLeast(const PaceAtLeast&) = delete;
  PaceAtLeast& operator=(const PaceAtLeast&) = delete;

 private:
  LinkState& link_;
  std::int64_t paced_;
};

bool StopAsked(const JobControl& control) { return control.StopRequested && control.StopRequested(); }

constexpr ImageSteps kSteps62xa{EraseChip62xa,     ProgramWords, SendEepromBytes62xa,
                                VerifyEepromBytes, SendIdWords,  WriteConfigWord62xa};

}  // namespace

// Both bulk erases are self-timed: nothing follows them but the wait. Bulk
// Erase Program Memory takes the configuration word with it, and so the
// protection; with the counter in 2000h..200Fh the IDs too.
void EraseChip62xa(LinkState& link, qd::Services& services) {
  Send(link, services, kLoadConfiguration);
  SendFrame(link, services, kAllOnes);
  PaceAtLeast erase_pace(link, link.PacedEraseWaitNs);
  Send(link, services, kBulkEraseProgram);
  ProgramPulseDelay(link, services);
  Send(link, services, kBulkEraseData);
  ProgramPulseDelay(link, services);
}

// The data of Load Configuration goes to 2000h on these chips, so the word is
// loaded where it belongs, with the counter at 2007h.
void WriteConfigWord62xa(LinkState& link, qd::Services& services, int value) {
  Send(link, services, kLoadConfiguration);
  SendFrame(link, services, kAllOnes);
  for (int i = 0; i < kIncrementsToConfigWord; ++i) Send(link, services, kIncrementAddress);
  Send(link, services, kLoadDataProgram);
  SendFrame(link, services, static_cast<std::uint32_t>(value));
  Send(link, services, kBeginProgramming);
  ProgramPulseDelay(link, services);
}

JobOutcome SendEepromBytes62xa(LinkState& link, qd::Services& services,
                               const std::vector<int>& bytes, int chip_bytes,
                               const JobControl& control) {
  PaceAtLeast eeprom_pace(link, link.PacedEepromWaitNs);
  return SendEepromBytes(link, services, bytes, chip_bytes, control);
}

JobOutcome ProgramWords62xa(LinkState& link, qd::Services& services, const WordImage& words,
                            int chip_words, const JobControl& control) {
  if (StopAsked(control)) {
    JobOutcome outcome;
    outcome.Stopped = true;
    outcome.At = JobProgress{ChipPart::kProgram, JobPass::kSending, 0, 0};
    for (int a = 0; a < static_cast<int>(words.size()) && a < chip_words; ++a) {
      outcome.At.Total += words[static_cast<std::size_t>(a)] != kNoWord;
    }
    return outcome;
  }
  EraseChip62xa(link, services);
  EnterProgramMode(link, services);  // the address back to 0
  return ProgramWords(link, services, words, chip_words, control);
}

void SendConfigWord62xa(LinkState& link, qd::Services& services, int value) {
  EraseChip62xa(link, services);
  WriteConfigWord62xa(link, services, value);
}

ChipImageOutcome ProgramChipImage62xa(
    LinkState& link, qd::Services& services, const ChipImage& image, int chip_words,
    int chip_bytes, const JobControl& control,
    const std::function<void(ChipPart, const JobOutcome&)>& on_part_done) {
  return ProgramChipImageBy(kSteps62xa, link, services, image, chip_words, chip_bytes, control,
                            on_part_done);
}

}  // namespace qd::programmer
