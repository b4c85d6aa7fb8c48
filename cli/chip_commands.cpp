/*
 * Carries out the commands that work on a chip in the socket: writing a file to it, comparing it
 * with a file, reading it out, erasing it and identifying it. Each command builds a ChipJob, opens
 * it with Begin before talking to the chip and closes it with End before printing its result.
 * Begin may settle on another device than the one named, so Device() is asked again after it and a
 * file image made for the named device is rebuilt. Compared memories are gathered as PartCheck
 * records, and ReportDifferences turns the first mismatch into a message and an exit status.
 * Arguments that cannot be carried out are thrown as CommandFailure.
 */
#include "cli/chip_commands.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "cli/images.h"
#include "cli/job.h"
#include "common/pic/config_bits.h"
#include "common/platform/services.h"
#include "common/pic/device_id.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/algorithm.h"
#include "common/programmer/core.h"
#include "common/programmer/identify.h"
#include "common/programmer/link.h"
#include "common/run/listing.h"

namespace qdcli {

namespace {

namespace pic = qd::pic;
using qd::programmer::ChipPart;
using qd::programmer::JobPass;

// All fourteen bits at 1. RunErase hands it to the erase and then expects to read it back in the
// blank check.
constexpr int kErasedConfig = 0x3FFF;

std::string ChipName(const pic::Device& device) { return "PIC" + std::string(device.Name); }

std::string InSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "in %.1f s", seconds);
  return text;
}

// The separator goes in front of a part once there is text before it, so {"21 words", "4 ID
// words"} gives "21 words, 4 ID words" and an empty list gives "".
std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Singular names, for a message about one address; UnitsName holds the plurals for progress
// counts. A new ChipPart needs a case in both, or its messages come out with an empty name.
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

const char* UnitsName(ChipPart part) {
  switch (part) {
    case ChipPart::kProgram:
      return "program words";
    case ChipPart::kEeprom:
      return "EEPROM bytes";
    case ChipPart::kIdWords:
      return "ID words";
    case ChipPart::kConfig:
      return "configuration words";
  }
  return "";
}

// Where a job stopped, and what that leaves in the chip: the units done, of
// those the pass had to do.
std::string StoppedText(const qd::programmer::JobProgress& at, bool programming) {
  // Only the program-writing paths pass `programming` as true. For a verify or a read the count
  // alone is returned, since the chip was not changed and there is no half-written state to warn
  // about.
  std::string text = StoppedAfter(at.Done, at.Total, UnitsName(at.Part));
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

// An EEPROM location holds 8 bits and is shown with two hex digits; the other memories hold 14-bit
// words and are shown with four.
std::string Value(ChipPart part, int value) { return part == ChipPart::kEeprom ? Hex2h(value) : Hex4h(value); }

// "verify failed at program word 0005h: the chip holds 3FFFh, blink.hex 1683h (1 of 21 program words differ)"
std::string FirstDifference(const std::string& what, const PartCheck& check, const std::string& source) {
  const qd::programmer::Differences& d = check.differences;
  const std::string unit = UnitName(check.part);
  std::string text = what + " at " + unit + " " + Hex4h(d.FirstAddress) + ": the chip holds " +
                     Value(check.part, d.Read) + ", " + source + " " + Value(check.part, d.Expected);
  // There is one configuration word, so a count of differing units would say nothing. The note
  // explains instead why unimplemented bits may differ without being reported.
  if (check.part == ChipPart::kConfig) return text + " (on the bits the chip keeps)";
  // The plural is the unit name plus "s", which suits the three names that get this far. The verb
  // follows the number that differ, not the number compared.
  return text + " (" + std::to_string(d.Count) + " of " + Count(check.held, unit, unit + "s") +
         (d.Count == 1 ? " differs)" : " differ)");
}

// The parts the file holds, for the summary line.
std::vector<std::string> HeldParts(const FileImage& file) {
  // A memory the file does not fill is left out of the line. Three parts are judged by their
  // counts but the configuration word by the image itself, so a caller that wants to hide a part
  // must change the right one of the two.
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
  // The first failing check decides the message and later ones are not mentioned, so the order in
  // which callers push their checks is the order of importance to the user.
  for (const PartCheck& check : checks) {
    if (check.differences.Count == 0) continue;
    err << "qd: " << FirstDifference(what, check, source) << "\n";
    return kDifferences;
  }
  return kDone;
}

PartCheck ConfigCheck(const pic::Device& device, int expected, int read) {
  PartCheck check{ChipPart::kConfig, {}, 1};
  // The 16C84's unimplemented bits may read 1 or as written; other chips'
  // read 1, so the bits the chip implements are compared.
  const bool low_bits = device.Config == pic::ConfigLayout::k16C84;
  // Unimplemented bits are raised to 1 in the expected value, as the chip will read them. With an
  // unimplemented mask of 3000h, for example, a file value of 0FF2h is compared as 3FF2h.
  const int sent = low_bits ? expected : expected | device.ConfigUnimplemented;
  // The difference is noted with the file's own value, not the adjusted one, so the message quotes
  // the number the user can find in the file.
  if (pic::MatchConfig(sent, read, low_bits && device.HasUnimplementedConfigBits()) == pic::ConfigMatch::kNone)
    check.differences.Note(pic::kConfigWordAddress, expected, read);
  return check;
}

// An ID word the file leaves out is neither compared nor counted in `held`. With no ID words given
// at all, the check has held 0 and no differences, and so counts as a match.
PartCheck IdCheck(const std::array<int, 4>& expected, const std::array<int, 4>& read) {
  PartCheck check{ChipPart::kIdWords, {}, 0};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == qd::programmer::kNoWord) continue;
    ++check.held;
    // Only the expected value is cut to the 14 bits a location can store: a file value of 7F3Ah is
    // compared, and reported, as 3F3Ah.
    if (read[i] != (expected[i] & 0x3FFF)) {
      check.differences.Note(pic::kConfigArea + static_cast<int>(i), expected[i] & 0x3FFF, read[i]);
    }
  }
  return check;
}

void Summary(const ChipJob& job, std::ostream& out, const std::string& line) {
  // Quiet drops the closing line alone; differences go straight to the error stream and still
  // appear.
  if (!job.Options().quiet) out << line << "\n";
}

// The result refers into `invocation`, which must outlive it. With no argument the message just
// names what is needed; with two it adds ", not 2".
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

namespace {

// The name of a file in messages: standard input for "-".
std::string FileName(const std::string& path) { return path == kStandardStream ? "standard input" : path; }

// Whether the chip's configuration word leaves code protection on, in any part.
bool CodeProtected(const pic::Device& device, int config) {
  // A protection bit at 1 means off, so one cleared bit is enough to count as protected. With a
  // mask of 0030h, configuration 3FEFh leaves 0020h, which differs from the mask. The data bit is
  // taken out because EepromProtected judges it.
  const int bits = device.ConfigProtectBits & ~device.DataProtectBit;
  return (config & bits) != bits;
}

bool EepromProtected(const pic::Device& device, int config) {
  // Without this test the bit of a chip that has no data protection would be judged as if it meant
  // something.
  if (!device.HasDataProtectBit()) return false;
  return (config & device.DataProtectBit) != device.DataProtectBit;
}

// --only: what the device cannot write alone, or the file does not hold, is
// refused before anything is sent.
void CheckOnly(const JobOptions& options, const pic::Device& device, const FileImage& file,
               const std::string& name) {
  const std::string chip = ChipName(device);
  // Throws, so the tests below stop at the first memory that cannot be written alone. These device
  // limits come before the tests on the file's contents, because no other file would help against
  // them.
  const auto refuse = [&](const char* memory) {
    throw CommandFailure{kBadInput, "the " + chip + " writes " + memory + " only after a bulk erase, which "
                                    "would clear its other memories too; program the whole file without --only"};
  };
  if (options.only_program && device.ProgramNeedsErase) refuse("program memory");
  if (options.only_config && device.ConfigNeedsErase) refuse("the configuration word");
  if (options.only_ids && device.IdsNeedErase) refuse("the ID words");
  if (options.only_eeprom && device.EepromNeedsErase) refuse("the EEPROM");
  const auto missing = [&](const char* what) {
    throw CommandFailure{kBadInput, name + " holds no " + what + " for --only to write"};
  };
  if (options.only_program && file.words == 0) missing("program words");
  if (options.only_eeprom && file.eeprom_bytes == 0) missing("EEPROM bytes");
  if (options.only_ids && file.id_words == 0) missing("ID words");
  if (options.only_config && file.image.ConfigWord == qd::programmer::kNoWord) missing("configuration word");
}

// The chip's protection against what --only or --keep-eeprom asks: a line
// saying why it cannot be done, or "".
std::string ProtectionProblem(const JobOptions& options, const pic::Device& device, const FileImage& file,
                              int config) {
  const std::string chip = ChipName(device);
  // Stands before the early return below because --keep-eeprom is also used without --only.
  // Protected EEPROM reads as 0, and keeping it would write those zeros back over the real data.
  if (options.keep_eeprom && EepromProtected(device, config)) {
    return "the " + chip + "'s EEPROM is protected (CPD, configuration " + Hex4h(config) +
           "): it reads as 0, so it cannot be kept; nothing was written";
  }
  if (!options.only) return "";
  if (options.only_program && CodeProtected(device, config)) {
    return "the " + chip + "'s code protection is on (configuration " + Hex4h(config) +
           "): program memory can be written only after an erase; nothing was written";
  }
  if (options.only_eeprom && EepromProtected(device, config)) {
    return "the " + chip + "'s EEPROM is protected (CPD, configuration " + Hex4h(config) +
           "): it can be written only after an erase; nothing was written";
  }
  if (options.only_config) {
    // Picks the protection bits that are 1 in the file and 0 in the chip. With a mask of 0030h,
    // file 3FFFh against chip 3FCFh gives 0030h and is refused; the other way round gives 0, since
    // turning protection on needs no erase. CheckOnly has already made sure that the file holds a
    // configuration word.
    const int turned_off = file.image.ConfigWord & ~config & device.ConfigProtectBits;
    if (turned_off != 0) {
      return "the " + chip + "'s configuration " + Hex4h(config) + " has protection on that " +
             Hex4h(file.image.ConfigWord) + " turns off, which only an erase does; nothing was written";
    }
  }
  return "";
}

// The file's image with only the memories --only names.
qd::programmer::ChipImage OnlyImage(const JobOptions& options, const qd::programmer::ChipImage& image) {
  // Memories that are not asked for keep the defaults of an empty image. WriteWithoutErase takes
  // an empty vector or kNoWord as nothing to write.
  qd::programmer::ChipImage only;
  if (options.only_program) only.Words = image.Words;
  if (options.only_eeprom) only.Eeprom = image.Eeprom;
  if (options.only_ids) only.IdWords = image.IdWords;
  if (options.only_config) only.ConfigWord = image.ConfigWord;
  return only;
}

// Writes the memories of `image` with no erase, each verified with read-back,
// in the order a whole image goes: program words, EEPROM, ID words, the
// configuration word last.
void WriteWithoutErase(ChipJob& job, const qd::programmer::ChipImage& image, std::vector<PartCheck>& checks,
                       const FileImage& file, std::string& stopped) {
  const pic::Device& device = job.Device();
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  const qd::programmer::JobControl control = job.Control();
  if (!image.Words.empty()) {
    job.Phase("entering programming mode");
    qd::programmer::EnterProgramMode(link, services);
    const qd::programmer::JobOutcome words =
        qd::programmer::ProgramWords(link, services, image.Words, device.ProgramWords, control);
    // Sets the reason and leaves at once, so no check is recorded for a memory that was cut short
    // and the later memories are not touched. The caller passes the reason to End.
    if (words.Stopped) return void(stopped = StoppedText(words.At, true));
    checks.push_back({ChipPart::kProgram, words.Verify, file.words});
  }
  if (!image.Eeprom.empty()) {
    job.Phase("entering programming mode");
    qd::programmer::EnterProgramMode(link, services);
    qd::programmer::JobOutcome eeprom =
        qd::programmer::SendChipEeprom(link, services, image.Eeprom, device.EepromBytes, control);
    if (eeprom.Stopped) return void(stopped = StoppedText(eeprom.At, true));
    // With read-back the outcome of the send is replaced by that of a separate compare pass, and
    // the differences recorded below come from that pass.
    if (link.ReadbackFlag == 1) {
      eeprom = qd::programmer::VerifyEepromBytes(link, services, image.Eeprom, device.EepromBytes, control);
      if (eeprom.Stopped) return void(stopped = StoppedText(eeprom.At, true));
    }
    checks.push_back({ChipPart::kEeprom, eeprom.Verify, file.eeprom_bytes});
  }
  // The ID words are a fixed array of four, never empty, so having some to write means at least
  // one entry is not kNoWord.
  const bool ids = std::any_of(image.IdWords.begin(), image.IdWords.end(),
                               [](int id) { return id != qd::programmer::kNoWord; });
  if (job.StopRequested()) return;
  // The ID words and the configuration word share one entry into programming mode, made only when
  // there is at least one of them to write.
  if (ids || image.ConfigWord != qd::programmer::kNoWord) {
    job.Phase("entering programming mode");
    qd::programmer::EnterProgramMode(link, services);
  }
  if (ids) {
    job.Phase("writing ID words");
    qd::programmer::SendIdWords(link, services, image.IdWords);
    if (link.ReadbackFlag == 1) checks.push_back(IdCheck(image.IdWords, qd::programmer::ReadIdWords(link, services)));
  }
  // The configuration word must stay last: it can switch protection on, and a protected memory no
  // longer reads back as written, so a check made after it would fail.
  if (image.ConfigWord != qd::programmer::kNoWord && !job.StopRequested()) {
    job.Phase("writing the configuration word");
    qd::programmer::WriteConfigWord(link, services, image.ConfigWord);
    if (link.ReadbackFlag == 1) {
      qd::programmer::ProgramPulseDelay(link, services);
      checks.push_back(ConfigCheck(device, image.ConfigWord, qd::programmer::ReadBackConfig(link, services)));
    }
  }
}

}  // namespace

// The file is read and checked against the named device before Begin, so a bad file or an
// impossible --only is refused with the chip untouched. After that one of three ways is taken: a
// .obj without erase, chosen memories without erase, or the whole image with an erase.
int RunProgram(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const std::string& path = OneArgument(invocation, "FILE");
  const std::string name = FileName(path);
  ChipJob job(invocation, err);
  const JobOptions& options = job.Options();
  const std::string bytes = ReadInputFile(path);
  const pic::Device& named = job.Device();
  FileImage file = ImageOfFile(path, bytes, named);
  if (file.from_obj && (options.only || options.keep_eeprom)) {
    throw CommandFailure{kBadInput, std::string(options.only ? "--only" : "--keep-eeprom") +
                                        " goes with a .hex: a .obj holds program words alone and is sent with no "
                                        "erase, so the other memories stay as they are anyway"};
  }
  if (options.only) CheckOnly(options, named, file, name);
  const bool verify = options.verify;
  // Keeping the EEPROM and the chip's protection both need the chip read.
  const bool reads_first = options.keep_eeprom || (options.only && verify);
  job.Begin(verify || options.keep_eeprom, true, true);
  const pic::Device& device = job.Device();  // the chip in the socket
  // The addresses are compared, not the contents: a different object means Begin settled on
  // another chip. Its memory sizes and erase needs may differ, so the image is made again and the
  // --only rules are tested again before anything is written.
  if (&device != &named) {
    file = ImageOfFile(path, bytes, device);
    if (options.only) CheckOnly(options, device, file, name);
  }
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  std::vector<PartCheck> checks;
  std::string kept;
  if (reads_first) {
    job.Phase("reading the configuration word");
    const int config = qd::programmer::ReadBackConfig(link, services);
    // Tested before the first write, which is what lets the messages say that nothing was written.
    // The job is ended before the line is printed, and the status is that of a difference, not of
    // bad input.
    if (const std::string problem = ProtectionProblem(options, device, file, config); !problem.empty()) {
      job.End();
      err << "qd: " << problem << "\n";
      return kDifferences;
    }
  }
  if (options.keep_eeprom) {
    job.Phase("entering programming mode");
    qd::programmer::EnterProgramMode(link, services);
    // Sized for the whole EEPROM and filled with kNoWord, then set by address as the bytes arrive,
    // so addresses must stay below EepromBytes.
    std::vector<int> eeprom(static_cast<std::size_t>(device.EepromBytes), qd::programmer::kNoWord);
    const qd::programmer::JobOutcome read = qd::programmer::ReadEepromBytes(
        link, services, device.EepromBytes,
        [&eeprom](int address, int value) { eeprom[static_cast<std::size_t>(address)] = value & 0xFF; }, job.Control());
    if (read.Stopped) {
      // No return follows, and the lines below take the EEPROM as completely read, so this relies
      // on End not coming back when it is given a text.
      job.End(StoppedText(read.At, false) + " of the EEPROM to keep; nothing was written");
    }
    // The chip's own bytes take the place of any EEPROM data in the file. From here they go the
    // normal way: erased with the rest, written back and verified, with every byte counted.
    file.image.Eeprom = eeprom;
    file.eeprom_bytes = device.EepromBytes;
    kept = ", EEPROM kept";
  }
  if (file.from_obj) {
    // As option 2 sends it: no erase, the words from location 0.
    job.Phase("entering programming mode");
    qd::programmer::EnterProgramMode(link, services);
    const qd::programmer::JobOutcome words =
        qd::programmer::ProgramDeviceWords(link, services, device, file.image.Words, job.Control());
    job.End(words.Stopped ? StoppedText(words.At, true) : "");
    checks.push_back({ChipPart::kProgram, words.Verify, file.words});
  } else if (options.only) {
    std::string stopped;
    WriteWithoutErase(job, OnlyImage(options, file.image), checks, file, stopped);
    // `stopped` is empty after a full run and End then closes the job normally. The checks
    // gathered on the way are reported further down, as for the other two ways.
    job.End(stopped);
  } else {
    job.Phase("entering programming mode and erasing");
    const qd::programmer::ChipImageOutcome outcome = qd::programmer::ProgramDeviceImage(
        link, services, device, file.image, job.Control(),
        [&](ChipPart part, const qd::programmer::JobOutcome&) {
          // The ID words and the configuration word have no progress of their own.
          if (part == ChipPart::kProgram && !file.image.Eeprom.empty()) return;
          // Called as each part is finished, to announce the next one. For a file with program
          // words, ID words and a configuration word but no EEPROM data, the end of the program
          // words announces the ID words and the end of the ID words announces the configuration
          // word. When EEPROM data follows the program words nothing is announced, as it shows its
          // own progress.
          if (part != ChipPart::kIdWords && file.id_words > 0) return job.Phase("writing ID words");
          if (file.image.ConfigWord != qd::programmer::kNoWord) job.Phase("writing the configuration word");
        });
    job.End(outcome.Stopped ? StoppedText(outcome.StoppedAt, true) : "");
    // Pushed even for memories the file does not hold; a check without differences is passed over
    // in the report. The order puts program words first, so they are what the user hears about
    // when several memories differ.
    checks.push_back({ChipPart::kProgram, outcome.Words.Verify, file.words});
    checks.push_back({ChipPart::kEeprom, outcome.Eeprom.Verify, file.eeprom_bytes});
    checks.push_back({ChipPart::kIdWords, outcome.IdWords.Verify, file.id_words});
    // There is a value to compare only when the word was sent and read back.
    if (verify && outcome.ConfigSent) checks.push_back(ConfigCheck(device, file.image.ConfigWord, outcome.ConfigRead));
  }
  // The run page and qd run --break find the program's listing by this.
  if (path != "-") qd::run::RecordSentFile(invocation.settings.root, path);
  if (const int status = ReportDifferences(checks, "verify failed", name, err); status != kDone) return status;
  // A copy for the summary, cut down to what was really written. OnlyImage takes out the
  // configuration word, but HeldParts reads the other memories from their counts, so those are set
  // to 0 by hand.
  FileImage written = file;
  if (options.only) {
    written.image = OnlyImage(options, file.image);
    if (!options.only_program) written.words = 0;
    if (!options.only_eeprom) written.eeprom_bytes = 0;
    if (!options.only_ids) written.id_words = 0;
  } else if (options.keep_eeprom) {
    // The bytes were only put back, so they are not listed as programmed; `kept` adds ", EEPROM
    // kept" to the line instead.
    written.eeprom_bytes = 0;
  }
  Summary(job, out, "programmed " + ChipName(device) + ": " + Joined(HeldParts(written)) + kept +
                        (options.only ? " (nothing else changed)" : "") +
                        (verify ? ", verified " : ", not verified, ") + InSeconds(job.Seconds()));
  return kDone;
}

// Compares only the memories the file holds and writes nothing. One entry into programming mode
// serves all the parts, which are read in the order program words, EEPROM, ID words,
// configuration.
int RunVerify(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const std::string& path = OneArgument(invocation, "FILE");
  ChipJob job(invocation, err);
  const std::string bytes = ReadInputFile(path);
  const pic::Device& named = job.Device();
  FileImage file = ImageOfFile(path, bytes, named);
  job.Begin(true);
  const pic::Device& device = job.Device();  // the chip in the socket
  if (&device != &named) file = ImageOfFile(path, bytes, device);
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  const qd::programmer::JobControl control = job.Control();
  std::vector<PartCheck> checks;
  std::string stopped;
  job.Phase("entering programming mode");
  qd::programmer::EnterProgramMode(link, services);
  if (file.words > 0) {
    const qd::programmer::JobOutcome words =
        qd::programmer::VerifyProgramWords(link, services, file.image.Words, device.ProgramWords, control);
    // A non-empty `stopped` also switches off the parts below, so a stop ends the reading here and
    // the reason reaches End.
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
    job.Phase("reading ID words");
    checks.push_back(IdCheck(file.image.IdWords, qd::programmer::ReadIdWords(link, services)));
  }
  if (stopped.empty() && file.image.ConfigWord != qd::programmer::kNoWord && !job.StopRequested()) {
    job.Phase("reading the configuration word");
    checks.push_back(ConfigCheck(device, file.image.ConfigWord, qd::programmer::ReadBackConfig(link, services)));
  }
  job.End(stopped);
  // Reported after End, so the chip is released before the user reads the verdict.
  if (const int status = ReportDifferences(checks, "verify failed", FileName(path), err); status != kDone) {
    return status;
  }
  Summary(job, out, "verified " + ChipName(device) + ": " + Joined(HeldParts(file)) + " as in " + FileName(path) + ", " +
                        InSeconds(job.Seconds()));
  return kDone;
}

int RunRead(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  const std::string& path = OneArgument(invocation, "OUT.hex");
  ChipJob job(invocation, err);
  // Comes before the chip is read, so an output path that is refused does not cost the user a full
  // read first.
  CheckOutputPath(path);
  // Stopped, nothing is written: an older file of that name stays.
  const qd::programmer::ChipReading reading = ReadWholeChip(job, "; nothing was written");
  const pic::Device& device = job.Device();  // the chip in the socket
  // Written in one go from the finished reading, after ReadWholeChip has ended the job; the file
  // is not touched while the chip is still being read.
  WriteOutputFile(path, ReadingAsHex(reading));
  // Standard output holds the file itself: the summary goes beside the progress.
  Summary(job, path == kStandardStream ? err : out, "read " + ChipName(device) + " into " +
                        (path == kStandardStream ? std::string("standard output") : path) + ": " +
                        Joined({Count(device.ProgramWords, "word", "words"), "4 ID words",
                                "configuration " + Hex4h(reading.ConfigWord),
                                Count(device.EepromBytes, "EEPROM byte", "EEPROM bytes")}) +
                        " " + InSeconds(job.Seconds()));
  return kDone;
}

// Begins and ends the job itself, so the caller must hand over one that has not been begun.
// `after_stop` is added to the stop message, letting each caller say what the stop means for its
// own output.
qd::programmer::ChipReading ReadWholeChip(ChipJob& job, const std::string& after_stop) {
  job.Begin(true);
  job.Phase("entering programming mode");
  // Fetched after Begin, because the sizes passed to the read must be those of the chip in the
  // socket.
  const pic::Device& device = job.Device();
  const qd::programmer::ChipReading reading =
      qd::programmer::ReadChip(job.Link(), job.Services(), device.ProgramWords, device.EepromBytes, job.Control());
  job.End(reading.Outcome.Stopped ? StoppedText(reading.Outcome.At, false) + after_stop : "");
  return reading;
}

// Erases first and then reads the whole chip back to prove it blank; success is reported only when
// program words, ID words, configuration and EEPROM all pass.
int RunErase(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  if (!invocation.arguments.empty()) {
    throw CommandFailure{kBadInput, "qd erase takes no file (qd erase --help)"};
  }
  ChipJob job(invocation, err);
  job.Begin(true);
  const pic::Device& device = job.Device();  // the chip in the socket
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  // The erase that also turns code protection off, as the configuration send
  // does; on the 16F87xA its Chip Erase.
  job.Phase("entering programming mode and erasing");
  qd::programmer::EnterProgramMode(link, services);
  qd::programmer::EraseChip(link, services, kErasedConfig);
  const qd::programmer::ChipReading reading =
      qd::programmer::ReadChip(link, services, device.ProgramWords, device.EepromBytes, job.Control());
  // By this point the erase has been sent and only the check is cut short, so the message says the
  // chip is erased rather than that nothing happened.
  job.End(reading.Outcome.Stopped
              ? "during the blank check " + StoppedText(reading.Outcome.At, false) + ": the PIC is erased but not checked"
              : "");

  PartCheck words{ChipPart::kProgram, {}, device.ProgramWords};
  for (std::size_t a = 0; a < reading.Words.size(); ++a) {
    // The index in the reading is the address on the chip, so the first word that is not blank
    // gives the address shown in the message.
    if (reading.Words[a] != pic::kErasedWord) words.differences.Note(static_cast<int>(a), pic::kErasedWord, reading.Words[a]);
  }
  PartCheck eeprom{ChipPart::kEeprom, {}, device.EepromBytes};
  for (std::size_t a = 0; a < reading.Eeprom.size(); ++a) {
    if (reading.Eeprom[a] != pic::kErasedByte) eeprom.differences.Note(static_cast<int>(a), pic::kErasedByte, reading.Eeprom[a]);
  }
  // All four entries are given, so IdCheck compares every ID word instead of skipping those a file
  // would leave out.
  const std::array<int, 4> erased_ids = {pic::kErasedWord, pic::kErasedWord, pic::kErasedWord, pic::kErasedWord};
  const std::vector<PartCheck> checks = {words, IdCheck(erased_ids, reading.IdWords),
                                         ConfigCheck(device, kErasedConfig, reading.ConfigWord), eeprom};
  // "erased is" takes the place of the file name in the sentence: "blank check failed at program
  // word 0005h: the chip holds 1683h, erased is 3FFFh".
  if (const int status = ReportDifferences(checks, "blank check failed", "erased is", err); status != kDone) {
    return status;
  }
  Summary(job, out, "erased " + ChipName(device) + ": " +
                        Joined({Count(device.ProgramWords, "word", "words"), "4 ID words", "configuration",
                                Count(device.EepromBytes, "EEPROM byte", "EEPROM bytes")}) +
                        " blank " + InSeconds(job.Seconds()));
  return kDone;
}

namespace {

// Whether the configuration word protects the chip's program or data memory.
std::string ProtectionText(const pic::Device& device, int config) {
  bool code = false;
  bool data = false;
  // Any protection bit at 0: protected, wholly or in part.
  if (device.Protection == pic::ProgramProtection::kLevels87x) {
    // These chips are judged by a protection level, and 3 is the one that counts as unprotected; a
    // lower level protects at least part of the program memory.
    code = pic::ProtectionLevel87x(static_cast<std::uint16_t>(config)) != 3;
  } else {
    const int cp = device.ConfigProtectBits & ~device.DataProtectBit;
    // The data bit is left out of the mask, or a chip with only its EEPROM protected would be
    // called code protected as well.
    code = (config & cp) != cp;
  }
  data = device.HasDataProtectBit() && (config & device.DataProtectBit) == 0;
  if (code && data) return "code and data protected";
  if (code) return "code protected";
  if (data) return "data protected";
  return "not protected";
}

}  // namespace

// Writes nothing to the chip. Its lines go straight to `out` rather than through Summary, so quiet
// does not drop them: they are the answer asked for.
int RunIdentify(const Invocation& invocation, std::ostream& out, std::ostream& err) {
  if (!invocation.arguments.empty()) {
    throw CommandFailure{kBadInput, "qd identify takes no file (qd identify --help)"};
  }
  ChipJob job(invocation, err);
  job.Begin(true, false);
  qd::programmer::LinkState& link = job.Link();
  qd::Services& services = job.Services();
  const int id_word = qd::programmer::ReadDeviceIdWord(link, services);
  // Must directly follow the ID read: on these PICs the configuration word at 2007h comes right
  // after the device ID word at 2006h, and this call takes the next location.
  const int config = qd::programmer::ReadNextConfigWord(link, services);
  job.End();
  const pic::SocketChip socket = pic::ClassifySocket(id_word, job.Device());
  switch (socket.Kind) {
    case pic::SocketKind::kNothing:
      out << "nothing answers in the socket (ID word 0000h): it is empty, or the board does not read the chip "
             "back\n";
      return kBoardUnusable;
    case pic::SocketKind::kNoId:
      // Such a chip cannot say which type it is, so its protection bits are read by the layout of
      // the device the job works with, and the line names that device.
      out << "a chip without an ID (ID word 3FFFh: a PIC16C84 or PIC16F84), configuration " << Hex4h(config)
          << ", as a " << ChipName(job.Device()) << " " << ProtectionText(job.Device(), config) << "\n";
      return kDone;
    case pic::SocketKind::kUnknown:
      // Without a device description the meaning of the protection bits is not known, so the raw
      // numbers are given and nothing is said about protection. The chip did answer, so the status
      // is still success.
      out << "an unknown chip, ID word " << Hex4h(id_word) << " (part " << Hex4h(pic::DevicePartOf(id_word))
          << ", revision " << pic::RevisionOf(id_word) << "), configuration " << Hex4h(config) << "\n";
      return kDone;
    default:
      // Takes each kind not named above and uses socket.Chip without a test, so a new kind that
      // sets no Chip needs its own case.
      out << ChipName(*socket.Chip) << " revision " << socket.Revision() << ", ID word " << Hex4h(id_word)
          << ", configuration " << Hex4h(config) << ", " << ProtectionText(*socket.Chip, config) << "\n";
      return kDone;
  }
}

}  // namespace qdcli
