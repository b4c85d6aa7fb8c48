#include "cli/chip_commands.h"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/images.h"
#include "cli/job.h"
#include "common/pic/config_bits.h"
#include "common/platform/services.h"
#include "common/programmer/core.h"
#include "common/programmer/link.h"
#include "common/run/listing.h"

namespace qdcli {

namespace {

namespace pic = qd::pic;
using qd::programmer::ChipPart;
using qd::programmer::JobPass;

constexpr int kErasedConfig = 0x3FFF;

std::string ChipName(const pic::Device& device) { return "PIC" + std::string(device.Name); }

std::string InSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "in %.1f s", seconds);
  return text;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

const char* UnitName(ChipPart part) {
  switch (part) {
    case ChipPart::kProgram:
      return "program word";
    case ChipPart::kEeprom:
      return "EEPROM byte";
    case ChipPart::kIdWords:
      return "ID word";
    case ChipPart::kConfig:
      return "configuration word";
  }
  return "";
}

// Where a job stopped, and what that leaves in the chip.
std::string StoppedText(const qd::programmer::JobProgress& at, bool programming) {
  std::string text = "at " + std::string(UnitName(at.Part)) + " " + std::to_string(at.Done + 1) + " of " +
                     std::to_string(at.Total);
  if (!programming) return text;
  return text + (at.Pass == JobPass::kVerifying ? ": the PIC is programmed but not verified"
                                                : ": the PIC is only partly programmed");
}

// The first difference of a part as one line, or "" when the part matches.
struct PartCheck {
  ChipPart part;
  qd::programmer::Differences differences;
  int held;  // units compared
};

std::string Value(ChipPart part, int value) { return part == ChipPart::kEeprom ? Hex2h(value) : Hex4h(value); }

// "verify failed at program word 0005h: the chip holds 3FFFh, blink.hex 1683h (1 of 21 program words differ)"
std::string FirstDifference(const std::string& what, const PartCheck& check, const std::string& source) {
  const qd::programmer::Differences& d = check.differences;
  const std::string unit = UnitName(check.part);
  std::string text = what + " at " + unit + " " + Hex4h(d.FirstAddress) + ": the chip holds " +
                     Value(check.part, d.Read) + ", " + source + " " + Value(check.part, d.Expected);
  if (check.part == ChipPart::kConfig) return text + " (on the bits the chip keeps)";
  return text + " (" + std::to_string(d.Count) + " of " + Count(check.held, unit, unit + "s") +
         (d.Count == 1 ? " differs)" : " differ)");
}

// The parts the file holds, for the summary line.
std::vector<std::string> HeldParts(const FileImage& file) {
  std::vector<std::string> parts;
  if (file.words > 0) parts.push_back(Count(file.words, "word", "words"));
  if (file.eeprom_bytes > 0) parts.push_back(Count(file.eeprom_bytes, "EEPROM byte", "EEPROM bytes"));
  if (file.id_words > 0) parts.push_back(Count(file.id_words, "ID word", "ID words"));
  if (file.image.ConfigWord != qd::programmer::kNoWord) parts.push_back("configuration " + Hex4h(file.image.ConfigWord));
  return parts;
}

// The differences of all parts: the first line on `err`, status 1; 0 when none.
int ReportDifferences(const std::vector<PartCheck>& checks, const std::string& what,
                      const std::string& source, std::ostream& err) {
  for (const PartCheck& check : checks) {
    if (check.differences.Count == 0) continue;
    err << "qd: " << FirstDifference(what, check, source) << "\n";
    return kDifferences;
  }
  return kDone;
}

PartCheck ConfigCheck(const pic::Device& device, int expected, int read) {
  PartCheck check{ChipPart::kConfig, {}, 1};
  if (pic::MatchConfig(expected, read, device.TheFamily == pic::Family::k16C84) == pic::ConfigMatch::kNone)
    check.differences.Note(pic::kConfigWordAddress, expected, read);
  return check;
}

PartCheck IdCheck(const std::array<int, 4>& expected, const std::array<int, 4>& read) {
  PartCheck check{ChipPart::kIdWords, {}, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == qd::programmer::kNoWord) continue;
    ++check.held;
    if (read[i] != (expected[i] & 0x3FFF)) {
      check.differences.Note(pic::kConfigArea + static_cast<int>(i), expected[i] & 0x3FFF, read[i]);
    }
  }
  return check;
}

void Summary(const ChipJob& job, std::ostream& out, const std::string& line) {
  if (!job.Options().quiet) out << line << "\n";
}

const std::string& OneArgument(const Invocation& invocation, const char* what) {
  if (invocation.arguments.size() != 1) {
    throw CommandFailure{kBadInput, "qd " + invocation.command + " needs one " + what +
                                        (invocation.arguments.empty() ? "" : ", not " +
                                         std::to_string(invocation.arguments.size())) +
                                        " (qd " + invocation.command + " --help)"};
  }
  return invocation.arguments[0];
}

}  // namespace

int RunProgram(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const std::string& path = OneArgument(invocation, "FILE");
  ChipJob job(invocation, err);
  const pic::Device& device = job.Device();
  const FileImage file = ReadImageFile(path, device);
  const bool verify = job.Options().verify;
  job.Begin(verify);
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  std::vector<PartCheck> checks;
  if (file.from_obj) {
    // As option 2 sends it: no erase, the words from location 0.
    qd::programmer::EnterProgramMode(link, services);
    const qd::programmer::JobOutcome words =
        qd::programmer::ProgramWords(link, services, file.image.Words, device.ProgramWords, job.Control());
    job.End(words.Stopped ? StoppedText(words.At, true) : "");
    checks.push_back({ChipPart::kProgram, words.Verify, file.words});
  } else {
    const qd::programmer::ChipImageOutcome outcome = qd::programmer::ProgramChipImage(
        link, services, file.image, device.ProgramWords, device.EepromBytes, job.Control());
    job.End(outcome.Stopped ? StoppedText(outcome.StoppedAt, true) : "");
    checks.push_back({ChipPart::kProgram, outcome.Words.Verify, file.words});
    checks.push_back({ChipPart::kEeprom, outcome.Eeprom.Verify, file.eeprom_bytes});
    checks.push_back({ChipPart::kIdWords, outcome.IdWords.Verify, file.id_words});
    if (verify && outcome.ConfigSent) checks.push_back(ConfigCheck(device, file.image.ConfigWord, outcome.ConfigRead));
  }
  // The run page and qd run --break find the program's listing by this.
  qd::run::RecordSentFile(invocation.settings.root, path);
  if (const int status = ReportDifferences(checks, "verify failed", path, err); status != kDone) return status;
  Summary(job, out, "programmed " + ChipName(device) + ": " + Joined(HeldParts(file)) +
                        (verify ? ", verified " : ", not verified, ") + InSeconds(job.Seconds()));
  return kDone;
}

int RunVerify(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const std::string& path = OneArgument(invocation, "FILE");
  ChipJob job(invocation, err);
  const pic::Device& device = job.Device();
  const FileImage file = ReadImageFile(path, device);
  job.Begin(true);
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  const qd::programmer::JobControl control = job.Control();
  std::vector<PartCheck> checks;
  std::string stopped;
  qd::programmer::EnterProgramMode(link, services);
  if (file.words > 0) {
    const qd::programmer::JobOutcome words =
        qd::programmer::VerifyProgramWords(link, services, file.image.Words, device.ProgramWords, control);
    if (words.Stopped) stopped = StoppedText(words.At, false);
    checks.push_back({ChipPart::kProgram, words.Verify, file.words});
  }
  if (stopped.empty() && !file.image.Eeprom.empty()) {
    const qd::programmer::JobOutcome eeprom =
        qd::programmer::VerifyEepromBytes(link, services, file.image.Eeprom, device.EepromBytes, control);
    if (eeprom.Stopped) stopped = StoppedText(eeprom.At, false);
    checks.push_back({ChipPart::kEeprom, eeprom.Verify, file.eeprom_bytes});
  }
  if (stopped.empty() && file.id_words > 0 && !job.StopRequested()) {
    checks.push_back(IdCheck(file.image.IdWords, qd::programmer::ReadIdWords(link, services)));
  }
  if (stopped.empty() && file.image.ConfigWord != qd::programmer::kNoWord && !job.StopRequested()) {
    checks.push_back(ConfigCheck(device, file.image.ConfigWord, qd::programmer::ReadBackConfig(link, services)));
  }
  job.End(stopped);
  if (const int status = ReportDifferences(checks, "verify failed", path, err); status != kDone) return status;
  Summary(job, out, "verified " + ChipName(device) + ": " + Joined(HeldParts(file)) + " as in " + path + ", " +
                        InSeconds(job.Seconds()));
  return kDone;
}

int RunRead(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const std::string& path = OneArgument(invocation, "OUT.hex");
  ChipJob job(invocation, err);
  const pic::Device& device = job.Device();
  CheckOutputPath(path);
  // Stopped, nothing is written: an older file of that name stays.
  const qd::programmer::ChipReading reading = ReadWholeChip(job, "; nothing was written");
  WriteOutputFile(path, ReadingAsHex(reading));
  Summary(job, out, "read " + ChipName(device) + " into " + path + ": " +
                        Joined({Count(device.ProgramWords, "word", "words"), "4 ID words",
                                "configuration " + Hex4h(reading.ConfigWord),
                                Count(device.EepromBytes, "EEPROM byte", "EEPROM bytes")}) +
                        " " + InSeconds(job.Seconds()));
  return kDone;
}

qd::programmer::ChipReading ReadWholeChip(ChipJob& job, const std::string& after_stop) {
  const pic::Device& device = job.Device();
  job.Begin(true);
  const qd::programmer::ChipReading reading =
      qd::programmer::ReadChip(job.Link(), job.Services(), device.ProgramWords, device.EepromBytes, job.Control());
  job.End(reading.Outcome.Stopped ? StoppedText(reading.Outcome.At, false) + after_stop : "");
  return reading;
}

int RunErase(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  if (!invocation.arguments.empty()) {
    throw CommandFailure{kBadInput, "qd erase takes no file (qd erase --help)"};
  }
  ChipJob job(invocation, err);
  const pic::Device& device = job.Device();
  job.Begin(true);
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  // The erase that also turns code protection off, as the configuration send does.
  qd::programmer::EnterProgramMode(link, services);
  qd::programmer::SendEraseSequence(link, services, kErasedConfig);
  const qd::programmer::ChipReading reading =
      qd::programmer::ReadChip(link, services, device.ProgramWords, device.EepromBytes, job.Control());
  job.End(reading.Outcome.Stopped
              ? "during the blank check " + StoppedText(reading.Outcome.At, false) + ": the PIC is erased but not checked"
              : "");

  PartCheck words{ChipPart::kProgram, {}, device.ProgramWords};
  for (std::size_t a = 0; a < reading.Words.size(); ++a) {
    if (reading.Words[a] != pic::kErasedWord) words.differences.Note(static_cast<int>(a), pic::kErasedWord, reading.Words[a]);
  }
  PartCheck eeprom{ChipPart::kEeprom, {}, device.EepromBytes};
  for (std::size_t a = 0; a < reading.Eeprom.size(); ++a) {
    if (reading.Eeprom[a] != pic::kErasedByte) eeprom.differences.Note(static_cast<int>(a), pic::kErasedByte, reading.Eeprom[a]);
  }
  const std::array<int, 4> erased_ids = {pic::kErasedWord, pic::kErasedWord, pic::kErasedWord, pic::kErasedWord};
  const std::vector<PartCheck> checks = {words, IdCheck(erased_ids, reading.IdWords),
                                         ConfigCheck(device, kErasedConfig, reading.ConfigWord), eeprom};
  if (const int status = ReportDifferences(checks, "blank check failed", "erased is", err); status != kDone) {
    return status;
  }
  Summary(job, out, "erased " + ChipName(device) + ": " +
                        Joined({Count(device.ProgramWords, "word", "words"), "4 ID words", "configuration",
                                Count(device.EepromBytes, "EEPROM byte", "EEPROM bytes")}) +
                        " blank " + InSeconds(job.Seconds()));
  return kDone;
}

}  // namespace qdcli
