// The programming core: programs, verifies or reads a chip's memories through
// the link, word by word, for every front that works on a chip (the menu's
// pages, the command line). It draws nothing: it tells its caller how far it
// has come through a callback and asks it, before every word, whether to stop.
//
// Each job starts from where the caller left the chip (programming mode
// entered, the address counter where the job's memory begins, unless a job
// says it enters programming mode itself) and leaves the board in programming
// mode: switching it off (SwitchBoardOff or LeaveProgramMode) is the caller's,
// also after a stop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/programmer/link.h"

namespace qd {
struct Services;
}

namespace qd::programmer {

// A word (or EEPROM byte) that an image does not hold: the job moves over it
// with Increment Address and leaves it as the chip has it (erased, after an
// erase).
inline constexpr int kNoWord = -1;

// Program words by address from 0; kNoWord where the image holds none.
using WordImage = std::vector<int>;

// Bytes in .OBJ order (each word high byte first) as words from address 0; a
// missing last low byte is 0.
WordImage WordsOfBytes(std::string_view bytes);

// Address of the last word an image holds, -1 when it holds none.
int LastHeldWord(const WordImage& words);
// How many words an image holds.
int HeldWordCount(const WordImage& words);
// The units (words or bytes) an image holds below `limit`, the chip's size.
int HeldBelow(const std::vector<int>& units, int limit);

// What a job is doing at the moment.
enum class JobPass {
  kSending,    // programming words or bytes
  kVerifying,  // reading them back to compare
  kReading,    // reading a memory for its caller
};

// Which memory a pass works on.
enum class ChipPart { kProgram, kEeprom, kIdWords, kConfig };

struct JobProgress {
  ChipPart Part = ChipPart::kProgram;
  JobPass Pass = JobPass::kSending;
  int Done = 0;   // units of this pass done: words, bytes
  int Total = 0;  // units the pass has to do
};

// How the caller follows a job and stops it. Both may be empty.
struct JobControl {
  // Called as each pass starts and after every unit, between link waits,
  // never inside one; a page may draw and refresh the screen here.
  std::function<void(const JobProgress&)> OnProgress;
  // Asked before every unit: true stops the job there, with the chip holding
  // exactly the units done before.
  std::function<bool()> StopRequested;
};

// The words of a verify (or bytes) that read back other than they should.
struct Differences {
  int Count = 0;         // every unit that differs
  int FirstAddress = -1; // the first one's address, -1 when none differs
  int Expected = 0;      // what it should have read
  int Read = 0;          // what it read
  void Note(int address, int expected, int read);
};

// How a job (or one of its passes) ended.
struct JobOutcome {
  bool Stopped = false;
  JobProgress At;      // the pass that was stopped, and how far it had come
  int Sent = 0;        // units programmed
  int BeyondChip = 0;  // units held past the chip's last address, never sent
  Differences Verify;  // empty when the port does not read back
  bool Verified = false;  // a verify pass ran to its end
};

// Programs the image's words from the current address (address 0 after
// EnterProgramMode), none at or beyond `chip_words`, moving over the words
// the image does not hold; then, when ReadbackFlag is 1, verifies them
// (VerifyProgramWords). For a whole image the port sees exactly what
// SendProgramBlock sends.
JobOutcome ProgramWords(LinkState& link, qd::Services& services, const WordImage& words,
                        int chip_words, const JobControl& control);
// The wait that lets the last word finish, then programming mode entered
// again (the address back to 0), and every word the image holds below
// `chip_words` read and compared (frame bits 1..15 against the word).
JobOutcome VerifyProgramWords(LinkState& link, qd::Services& services, const WordImage& words,
                              int chip_words, const JobControl& control);
// Reads `count` program words from the current address; `take` gets each
// word's address and the frame read (bits 1..14 the word).
JobOutcome ReadProgramWords(LinkState& link, qd::Services& services, int count,
                            const std::function<void(int address, std::uint32_t frame)>& take,
                            const JobControl& control);

// Data EEPROM. Programs the bytes from the current data address (kNoWord:
// moved over); none at or beyond `chip_bytes`.
JobOutcome SendEepromBytes(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                           int chip_bytes, const JobControl& control);
// Enters programming mode (the data address back to 0), reads every byte and
// compares those the image holds, each read followed by a programming wait.
JobOutcome VerifyEepromBytes(LinkState& link, qd::Services& services,
                             const std::vector<int>& bytes, int chip_bytes,
                             const JobControl& control);
// Reads `count` bytes from the current data address, each followed by a
// programming wait; `take` gets each byte's address and value.
JobOutcome ReadEepromBytes(LinkState& link, qd::Services& services, int count,
                           const std::function<void(int address, int value)>& take,
                           const JobControl& control);

// Everything a HEX file may give a chip.
struct ChipImage {
  WordImage Words;                    // program memory
  std::vector<int> Eeprom;            // data EEPROM from 0, kNoWord where none
  std::array<int, 4> IdWords = {kNoWord, kNoWord, kNoWord, kNoWord};
  int ConfigWord = kNoWord;           // 14 bits
};

struct ChipImageOutcome {
  JobOutcome Words, Eeprom, IdWords;
  bool ConfigSent = false;
  int ConfigRead = kNoWord;  // with read-back, the configuration word read after its write
  bool Stopped = false;
  JobProgress StoppedAt;     // the pass that was stopped, and how far it had come
};

// Programs a whole image as the chip needs it, entering programming mode
// itself: the erase of a protected part first (whatever protection the chip
// had is gone before anything is written), the program words the image
// holds, the EEPROM bytes, the ID words, and the configuration word last (it
// may protect the chip), each part verified when the port reads back. Parts
// the image does not hold are left out. `on_part_done` (may be empty) hears
// of each part as it ends. A stop ends the job at once.
ChipImageOutcome ProgramChipImage(LinkState& link, qd::Services& services, const ChipImage& image,
                                  int chip_words, int chip_bytes, const JobControl& control,
                                  const std::function<void(ChipPart, const JobOutcome&)>& on_part_done = {});

// The steps of a whole-image job in which the chips' algorithms differ: how
// the chip is erased (from programming mode entered; the job enters it again
// after), how its EEPROM bytes go, and how its configuration word is written.
struct ImageSteps {
  void (*Erase)(LinkState& link, qd::Services& services);
  JobOutcome (*ProgramWords)(LinkState& link, qd::Services& services, const WordImage& words,
                             int chip_words, const JobControl& control);
  JobOutcome (*SendEeprom)(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                           int chip_bytes, const JobControl& control);
  JobOutcome (*VerifyEeprom)(LinkState& link, qd::Services& services, const std::vector<int>& bytes,
                             int chip_bytes, const JobControl& control);
  void (*SendIds)(LinkState& link, qd::Services& services, const std::array<int, 4>& ids);
  void (*WriteConfig)(LinkState& link, qd::Services& services, int value);
};
// ProgramChipImage with those steps.
ChipImageOutcome ProgramChipImageBy(const ImageSteps& steps, LinkState& link,
                                    qd::Services& services, const ChipImage& image,
                                    int chip_words, int chip_bytes, const JobControl& control,
                                    const std::function<void(ChipPart, const JobOutcome&)>& on_part_done);

// A whole chip read back.
struct ChipReading {
  WordImage Words;  // 14-bit words
  std::array<int, 4> IdWords = {0, 0, 0, 0};
  int ConfigWord = 0;
  std::vector<int> Eeprom;
  JobOutcome Outcome;  // stopped, and where
};

// Reads program memory, the ID words, the configuration word and the data
// EEPROM, entering programming mode itself; a stop leaves what was read so far.
ChipReading ReadChip(LinkState& link, qd::Services& services, int chip_words, int chip_bytes,
                     const JobControl& control);

}  // namespace qd::programmer
