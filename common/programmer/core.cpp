/*
 * Drives a chip's memories one unit at a time over the link, where the only addressing is the
 * chip's own counter: each unit sent, read or skipped moves it on by one, and a new entry into
 * programming mode takes it back to 0. The loops keep a local address in step with that counter.
 * The whole-image job chains the passes from erase to configuration word and enters programming
 * mode again where the counter must restart. Results travel up as JobOutcome values, with a stop
 * carried in Stopped and At.
 */
#include "common/programmer/core.h"

#include <algorithm>

#include "common/platform/services.h"
#include "common/programmer/algorithm.h"

namespace qd::programmer {

using namespace qd::pic;

namespace {

// The erase of a protected part leaves this configuration value behind.
constexpr int kErasedConfig = 0x3FFF;

// The test is needed because calling an empty std::function throws.
void Report(const JobControl& control, const JobProgress& progress) {
  if (control.OnProgress) control.OnProgress(progress);
}

bool StopAsked(const JobControl& control) { return control.StopRequested && control.StopRequested(); }

// Takes the outcome by value, so the counts and differences gathered before the stop are kept in
// what is returned.
JobOutcome StoppedAt(JobOutcome outcome, const JobProgress& progress) {
  outcome.Stopped = true;
  outcome.At = progress;
  return outcome;
}

// For gaps only: SendDataByte, ReadDataByte and ReadProgramWord move the address themselves, and a
// second step would skip a unit.
void StepAddress(LinkState& link, qd::Services& services) {
  PortSendBits(link, services, kIncrementAddress, kCommandBits);
}

}  // namespace

// Only the first difference keeps its details; later ones just raise Count. Differences at 5 and
// then 9 leave Count 2 and FirstAddress 5.
void Differences::Note(int address, int expected, int read) {
  if (Count++ == 0) {
    FirstAddress = address;
    Expected = expected;
    Read = read;
  }
}

WordImage WordsOfBytes(std::string_view bytes) {
  // Rounds up, so 5 bytes give 3 words, the third with a low byte of 0.
  WordImage words((bytes.size() + 1) / 2);
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Without the cast a byte of 80h or more could come out negative where char is signed.
    const int high = static_cast<unsigned char>(bytes[2 * k]);
    const int low = 2 * k + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * k + 1]) : 0;
    words[k] = 256 * high + low;
  }
  return words;
}

// Searches from the end, so the callers' loops spend no commands on trailing gaps. The -1 for an
// empty image makes a loop up to and including it run no times.
int LastHeldWord(const WordImage& words) {
  for (int a = static_cast<int>(words.size()) - 1; a >= 0; --a) {
    if (words[static_cast<std::size_t>(a)] != kNoWord) return a;
  }
  return -1;
}

// A limit of 0 or below counts nothing.
int HeldBelow(const std::vector<int>& units, int limit) {
  int held = 0;
  for (int a = 0; a < static_cast<int>(units.size()) && a < limit; ++a) held += units[a] != kNoWord;
  return held;
}

int HeldWordCount(const WordImage& words) {
  return static_cast<int>(std::count_if(words.begin(), words.end(), [](int w) { return w != kNoWord; }));
}

JobOutcome ProgramWords(LinkState& link, qd::Services& services, const WordImage& words,
                        int chip_words, const JobControl& control) {
  JobOutcome outcome;
  // An address, not a count: with chip_words 1024 the last one sent is at most 1023.
  const int last = std::min(LastHeldWord(words), chip_words - 1);
  JobProgress progress{ChipPart::kProgram, JobPass::kSending, 0, HeldBelow(words, chip_words)};
  // Words held at 0, 1 and 1024 on a chip of 1024 give a Total of 2 and a BeyondChip of 1.
  outcome.BeyondChip = HeldWordCount(words) - progress.Total;
  Report(control, progress);
  for (int a = 0; a <= last; ++a) {
    const int word = words[static_cast<std::size_t>(a)];
    if (word == kNoWord) {
      StepAddress(link, services);  // the word stays as the chip has it
      continue;
    }
    // Asked before the load, so a stop cannot fall between a word's load and its programming
    // pulse.
    if (StopAsked(control)) return StoppedAt(outcome, progress);
    PortSendBits(link, services, kLoadDataProgram, kCommandBits);
    // Doubling leaves bit 0 for the start bit: 3005h goes out as 600Ah.
    PortSendBits(link, services, 2 * static_cast<std::uint32_t>(word), kFrameBits);
    PortSendBits(link, services, kBeginProgramming, kCommandBits);
    ProgramPulseDelay(link, services);
    StepAddress(link, services);
    ++outcome.Sent;
    ++progress.Done;
    Report(control, progress);
  }
  // Verified stays false here, which tells the caller that no comparison was made.
  if (link.ReadbackFlag != 1) return outcome;
  const JobOutcome verify = VerifyProgramWords(link, services, words, chip_words, control);
  // Only the verify fields are taken over; assigning the whole outcome would lose Sent and
  // BeyondChip.
  outcome.Verify = verify.Verify;
  outcome.Verified = verify.Verified;
  if (verify.Stopped) return StoppedAt(outcome, verify.At);
  return outcome;
}

// Only a new entry into programming mode takes the address counter back to
// 0; the wait first lets the last word finish programming.
JobOutcome VerifyProgramWords(LinkState& link, qd::Services& services, const WordImage& words,
                              int chip_words, const JobControl& control) {
  JobOutcome outcome;
  ProgramPulseDelay(link, services);
  EnterProgramMode(link, services);
  const int last = std::min(LastHeldWord(words), chip_words - 1);
  JobProgress progress{ChipPart::kProgram, JobPass::kVerifying, 0, HeldBelow(words, chip_words)};
  Report(control, progress);
  for (int a = 0; a <= last; ++a) {
    const int word = words[static_cast<std::size_t>(a)];
    if (word == kNoWord) {
      StepAddress(link, services);
      continue;
    }
    if (StopAsked(control)) return StoppedAt(outcome, progress);
    // The read also increments the address, so no step follows it.
    const std::uint32_t frame = ReadProgramWord(link, services);
    // Bit 15 of the frame is kept in the comparison: a line stuck high reads FFFFh, which gives
    // 7FFFh and so differs from an erased 3FFFh.
    if (static_cast<int>(frame / 2) != word) outcome.Verify.Note(a, word, static_cast<int>(frame / 2));
    ++progress.Done;
    Report(control, progress);
  }
  // Says that the pass was completed, not that the words matched; that is told by Verify.Count.
  outcome.Verified = true;
  return outcome;
}

// The address given to take counts from 0 whatever the chip's counter holds, so it is the real one
// only when the caller has just entered programming mode.
JobOutcome ReadProgramWords(LinkState& link, qd::Services& services, int count,
                            const std::function<void(int address, std::uint32_t frame)>& take,
                            const JobControl& control) {
  JobOutcome outcome;
  JobProgress progress{ChipPart::kProgram, JobPass::kReading, 0, std::max(count, 0)};
  Report(control, progress);
  for (int a = 0; a < count; ++a) {
    if (StopAsked(control)) return StoppedAt(outcome, progress);
    const std::uint32_t frame = ReadProgramWord(link, services);
    if (take) take(a, frame);
    ++progress.Done;
    Report(control, progress);
  }
  return outcome;
}

JobOutcome SendEepromBytes(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                           int chip_bytes, const JobControl& control) {
  JobOutcome outcome;
  // Unlike the program words, trailing gaps are stepped over too, up to the end of the image or
  // the chip. A negative chip_bytes counts as 0.
  const int count = std::min(static_cast<int>(bytes.size()), std::max(chip_bytes, 0));
  JobProgress progress{ChipPart::kEeprom, JobPass::kSending, 0, HeldBelow(bytes, chip_bytes)};
  outcome.BeyondChip = HeldBelow(bytes, static_cast<int>(bytes.size())) - progress.Total;
  Report(control, progress);
  for (int a = 0; a < count; ++a) {
    const int byte = bytes[static_cast<std::size_t>(a)];
    if (byte == kNoWord) {
      StepAddress(link, services);
      continue;
    }
    if (StopAsked(control)) return StoppedAt(outcome, progress);
    SendDataByte(link, services, byte & 0xFF);
    ++outcome.Sent;
    ++progress.Done;
    Report(control, progress);
  }
  return outcome;
}

JobOutcome VerifyEepromBytes(LinkState& link, qd::Services& services,
                             const std::vector<int>& bytes, int chip_bytes,
                             const JobControl& control) {
  JobOutcome outcome;
  EnterProgramMode(link, services);
  const int count = std::min(static_cast<int>(bytes.size()), std::max(chip_bytes, 0));
  // The total is every byte, not just the held ones, because gaps are read as well and count as
  // done.
  JobProgress progress{ChipPart::kEeprom, JobPass::kVerifying, 0, count};
  Report(control, progress);
  for (int a = 0; a < count; ++a) {
    if (StopAsked(control)) return StoppedAt(outcome, progress);
    const int byte = bytes[static_cast<std::size_t>(a)];
    const int read = ReadDataByte(link, services);
    // Compares the low eight bits, as SendEepromBytes sent them: a held 1A5h is expected back as
    // A5h.
    if (byte != kNoWord && read != (byte & 0xFF)) outcome.Verify.Note(a, byte & 0xFF, read);
    if (link.WaitAfterReads) ProgramPulseDelay(link, services);
    ++progress.Done;
    Report(control, progress);
  }
  outcome.Verified = true;
  return outcome;
}

JobOutcome ReadEepromBytes(LinkState& link, qd::Services& services, int count,
                           const std::function<void(int address, int value)>& take,
                           const JobControl& control) {
  JobOutcome outcome;
  JobProgress progress{ChipPart::kEeprom, JobPass::kReading, 0, std::max(count, 0)};
  Report(control, progress);
  for (int a = 0; a < count; ++a) {
    if (StopAsked(control)) return StoppedAt(outcome, progress);
    const int value = ReadDataByte(link, services);
    if (take) take(a, value);
    if (link.WaitAfterReads) ProgramPulseDelay(link, services);
    ++progress.Done;
    Report(control, progress);
  }
  return outcome;
}

namespace {

// The erase of the link's algorithm (for the 16x84 and 16F87x the
// protection turn-off sequence), leaving the configuration word erased.
void EraseByAlgorithm(LinkState& link, qd::Services& services) {
  EraseChip(link, services, kErasedConfig);
}

}  // namespace

ChipImageOutcome ProgramChipImage(LinkState& link, qd::Services& services, const ChipImage& image,
                                  int chip_words, int chip_bytes, const JobControl& control,
                                  const std::function<void(ChipPart, const JobOutcome&)>& on_part_done) {
  // The order must follow the fields of ImageSteps. The three steps that return a JobOutcome share
  // one signature, so swapping them would still compile.
  static constexpr ImageSteps kSteps{EraseByAlgorithm, ProgramWords,  SendEepromBytes,
                                     VerifyEepromBytes, SendIdWords,   WriteConfigWord};
  return ProgramChipImageBy(kSteps, link, services, image, chip_words, chip_bytes, control,
                            on_part_done);
}

ChipImageOutcome ProgramChipImageBy(const ImageSteps& steps, LinkState& link,
                                    qd::Services& services, const ChipImage& image,
                                    int chip_words, int chip_bytes, const JobControl& control,
                                    const std::function<void(ChipPart, const JobOutcome&)>& on_part_done) {
  ChipImageOutcome outcome;
  // Tells the caller of the part first, stopped or not, then copies a stop into the whole job's
  // outcome; true means the job must end.
  auto done = [&](ChipPart part, const JobOutcome& part_outcome) {
    if (on_part_done) on_part_done(part, part_outcome);
    if (!part_outcome.Stopped) return false;
    outcome.Stopped = true;
    outcome.StoppedAt = part_outcome.At;
    return true;
  };
  // Gives the ID words and the configuration word their stop question, since their steps take no
  // JobControl. The part refused is not reported through on_part_done.
  auto stop_before = [&](ChipPart part, int total) {
    if (!StopAsked(control)) return false;
    outcome.Stopped = true;
    outcome.StoppedAt = JobProgress{part, JobPass::kSending, 0, total};
    return true;
  };

  // Asked before the erase: a stop here leaves the chip as it was.
  if (stop_before(ChipPart::kProgram, HeldBelow(image.Words, chip_words))) return outcome;
  EnterProgramMode(link, services);
  steps.Erase(link, services);
  EnterProgramMode(link, services);  // the address back to 0
  outcome.Words = steps.ProgramWords(link, services, image.Words, chip_words, control);
  if (done(ChipPart::kProgram, outcome.Words)) return outcome;

  if (!image.Eeprom.empty()) {
    EnterProgramMode(link, services);  // the data address back to 0
    outcome.Eeprom = steps.SendEeprom(link, services, image.Eeprom, chip_bytes, control);
    if (!outcome.Eeprom.Stopped && link.ReadbackFlag == 1) {
      const JobOutcome verify = steps.VerifyEeprom(link, services, image.Eeprom, chip_bytes, control);
      outcome.Eeprom.Verify = verify.Verify;
      outcome.Eeprom.Verified = verify.Verified;
      // A stop while verifying stops the whole EEPROM part; Sent still tells what was programmed.
      if (verify.Stopped) {
        outcome.Eeprom.Stopped = true;
        outcome.Eeprom.At = verify.At;
      }
    }
    if (done(ChipPart::kEeprom, outcome.Eeprom)) return outcome;
  }

  const int ids = static_cast<int>(std::count_if(image.IdWords.begin(), image.IdWords.end(),
                                                 [](int id) { return id != kNoWord; }));
  if (ids > 0) {
    if (stop_before(ChipPart::kIdWords, ids)) return outcome;
    // Load Configuration moves the address to 2000h, wherever it was.
    steps.SendIds(link, services, image.IdWords);
    outcome.IdWords.Sent = ids;
    if (link.ReadbackFlag == 1) {
      // ReadIdWords sends Load Configuration itself, so the reads start at 2000h without a new
      // entry.
      const std::array<int, 4> read = ReadIdWords(link, services);
      for (std::size_t i = 0; i < read.size(); ++i) {
        const int id = image.IdWords[i];
        // Masked as SendIdWords masks it, otherwise an ID with higher bits set would count as a
        // difference.
        if (id != kNoWord && read[i] != (id & 0x3FFF)) {
          outcome.IdWords.Verify.Note(0x2000 + static_cast<int>(i), id & 0x3FFF, read[i]);
        }
      }
      outcome.IdWords.Verified = true;
    }
    // The result can be ignored, as nothing sets Stopped for the ID words.
    done(ChipPart::kIdWords, outcome.IdWords);
  }

  if (image.ConfigWord != kNoWord) {
    if (stop_before(ChipPart::kConfig, 1)) return outcome;
    // Last, by the published write: it may protect the chip.
    steps.WriteConfig(link, services, image.ConfigWord);
    outcome.ConfigSent = true;
    if (link.ReadbackFlag == 1) {
      // Lets the word finish programming before ReadBackConfig enters programming mode again. The
      // value read is handed over without being compared.
      ProgramPulseDelay(link, services);
      outcome.ConfigRead = ReadBackConfig(link, services);
    }
  }
  return outcome;
}

ChipReading ReadChip(LinkState& link, qd::Services& services, int chip_words, int chip_bytes,
                     const JobControl& control) {
  ChipReading reading;
  EnterProgramMode(link, services);
  // Sized in full beforehand, so after a stop the unread words are 0 and Outcome.At.Done tells how
  // many are real.
  reading.Words.assign(static_cast<std::size_t>(std::max(chip_words, 0)), 0);
  reading.Outcome = ReadProgramWords(
      link, services, chip_words,
      [&](int address, std::uint32_t frame) {
        // Drops the start and stop bits: frame 600Ah becomes 3005h.
        reading.Words[static_cast<std::size_t>(address)] = static_cast<int>((frame / 2) & 0x3FFF);
      },
      control);
  if (reading.Outcome.Stopped) return reading;
  reading.IdWords = ReadIdWords(link, services);
  reading.ConfigWord = ReadBackConfig(link, services);  // enters programming mode itself
  EnterProgramMode(link, services);                     // the data address back to 0
  reading.Eeprom.assign(static_cast<std::size_t>(std::max(chip_bytes, 0)), 0);
  // Replaces the program words' outcome, which is known by now not to be a stop.
  reading.Outcome = ReadEepromBytes(
      link, services, chip_bytes,
      [&](int address, int value) { reading.Eeprom[static_cast<std::size_t>(address)] = value; },
      control);
  return reading;
}

}  // namespace qd::programmer
