#include "common/programmer/link.h"

#include <cmath>

#include "common/pic/devices.h"
#include "common/platform/services.h"
#include "common/platform/pages.h"
#include "common/workfiles/workfiles.h"

namespace qd::programmer {

using namespace qd::pic;

namespace {

constexpr char kRestoresMenu[] = "ANY KEY PRESS RESTORES MENU";
constexpr int kRestoresMenuRow = 21;
constexpr int kRestoresMenuColumn = 24;
constexpr int kKeyLegendRow = 23;
constexpr int kProblemRow = 22;
constexpr int kProblemColumn = 3;
constexpr int kProblemColour = qd::kLightGreen;
constexpr std::size_t kProblemWidth = 76;
constexpr int kKeyLegendColumn = 17;
constexpr int kKeyLegendWidth = 47;
constexpr int kSendingRow = 15;
constexpr int kSendingColumn = 18;
constexpr int kSendingColour = qd::kYellow;
// The chip's set-up and hold time of data around the falling clock edge.
constexpr std::int64_t kSetUpAndHoldNs = 100;
// From the last falling edge of a command or frame to the first rising edge
// of the next: Tdly1 between a command and its data, Tdly2 before a command.
constexpr std::int64_t kCommandGapNs = 1000;

// Reading the configuration back: Load Configuration needs a data frame, and
// one that loads all ones.
constexpr std::uint32_t kConfigReadLoad = 0x3FFF;
constexpr int kIncrementsToConfigWord = 7;

// A word goes out doubled: the frame's bit 0 is the start bit, bits 1..14 the
// word, bit 15 the stop bit.
std::uint32_t Frame(std::uint32_t word) { return 2 * word; }

// Program word k from its two bytes, high byte first; a missing low byte is 0.
std::uint32_t WordAt(std::string_view bytes, std::size_t k) {
  const std::uint32_t high = static_cast<unsigned char>(bytes[2 * k]);
  const std::uint32_t low = 2 * k + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * k + 1]) : 0;
  return 256 * high + low;
}

// Until the monotonic clock shows deadline_ns: the clock alone, and the timer
// read only when the clock has not moved since the last look (the virtual
// clock moves for timer reads alone). A deadline passed already costs one look.
void AwaitNs(qd::Clock& clock, std::int64_t deadline_ns) {
  std::int64_t now_ns = clock.MonotonicNs();
  for (std::int64_t last_ns = now_ns; now_ns < deadline_ns; last_ns = now_ns, now_ns = clock.MonotonicNs()) {
    if (now_ns == last_ns) clock.Timer();
  }
}

// The data is held after a falling edge until the clock rises again or the
// line changes.
void AwaitHold(const LinkState& link, qd::Services& services) {
  AwaitNs(*services.clock, link.ClockFellNs + kSetUpAndHoldNs);
}

// The clock falls: the chip latches the data, which is held from the moment
// the write is known to have been made.
void ClockFalls(LinkState& link, qd::Services& services, std::uint8_t value) {
  PortOut(link, services, value);
  link.ClockFellNs = services.clock->MonotonicNs();
}

// A command or frame begins no sooner than the gap after the one before, or
// the Thld0 after entering programming mode, allows; when it has ended, the
// next one's gap runs from its last falling edge.
void AwaitUnit(const LinkState& link, qd::Services& services) {
  AwaitNs(*services.clock, link.NextUnitNs);
}
void EndUnit(LinkState& link) { link.NextUnitNs = link.ClockFellNs + kCommandGapNs; }

}  // namespace

void PortOut(LinkState& link, qd::Services& services, std::uint8_t value) {
  link.LastOutput = value;
  services.port->Out(link.PortBase, value);
}

void PortSendBits(LinkState& link, qd::Services& services, std::uint32_t value, int count) {
  AwaitUnit(link, services);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t o = static_cast<std::uint8_t>((value & 1) | kLineProgrammingVoltage);
    if (i > 0) AwaitHold(link, services);
    PortOut(link, services, o | kLineClock);  // the clock rises over the data bit
    ShortDelay(services);
    ClockFalls(link, services, o);  // the chip latches it as the clock falls
    value /= 2;
  }
  EndUnit(link);
}

void PortReadBit(LinkState& link, qd::Services& services) {
  PortOut(link, services, kIdle | kLineClock);
  ShortDelay(services);
  ClockFalls(link, services, kIdle);
  // The chip's data came valid in the clock-high half: before sampling it,
  // the timer read alone, with no time of the chip's to keep.
  services.clock->Timer();
  if ((services.port->In(link.StatusPort) & kStatusAck) != 0) link.FrameRegister |= 0x8000;
}

void PortReadWord(LinkState& link, qd::Services& services) {
  link.FrameRegister = 0;
  AwaitUnit(link, services);
  for (int i = 0; i < kFrameBits; ++i) {
    link.FrameRegister /= 2;
    if (i > 0) AwaitHold(link, services);
    PortReadBit(link, services);
  }
  EndUnit(link);
}

// A short delay is a timer read, which once lasted as long as reading the
// time of day took. Reads are cheap now, so the delay also lasts the chip's
// set-up time by the monotonic clock; on the virtual clock one read covers
// it, as before.
void ShortDelay(qd::Services& services) {
  qd::Clock& clock = *services.clock;
  const std::int64_t start_ns = clock.MonotonicNs();
  clock.Timer();
  // Then the monotonic clock alone; the timer is read again only for a clock
  // that moves when it is read and has not moved since.
  for (std::int64_t last_ns = start_ns, now_ns = clock.MonotonicNs();
       now_ns - start_ns < kSetUpAndHoldNs; last_ns = now_ns, now_ns = clock.MonotonicNs()) {
    if (now_ns == last_ns) clock.Timer();
  }
}

// TimingCount is what setup counted as the timer reads of a hundredth of a
// second, so a wait of n reads stands for n / (100 x TimingCount) seconds.
// Counting the reads again would make the wait only as long as this machine's
// reads happen to take now (shorter than setup's loop, shorter still under
// load); the wait is a deadline on the monotonic clock instead, which it may
// overrun but never fall short of. A TimingCount of 0 stands for no time: one
// read, as ever.
void LinkDelay(const LinkState& link, qd::Services& services) {
  qd::Clock& clock = *services.clock;
  if (link.PacedWaitNs > 0) {
    qd::WaitUntil(clock, clock.MonotonicNs() + link.PacedWaitNs);
    return;
  }
  if (!(link.TimingCount > 0)) {
    clock.Timer();
    return;
  }
  const double reads = 1 + std::ceil(link.TimingCount);
  const double nanoseconds = std::ceil(reads * 1e7 / link.TimingCount);
  qd::WaitUntil(clock, clock.MonotonicNs() + static_cast<std::int64_t>(nanoseconds));
}

void ProgramPulseDelay(LinkState& link, qd::Services& services) {
  const std::uint8_t last = link.LastOutput;
  services.port->Out(link.PortBase, last | kLineWaitMarker);
  LinkDelay(link, services);
  PortOut(link, services, last);
}

void EnterProgramMode(LinkState& link, qd::Services& services) {
  // Every wait would be wrong, and every word would fail as if the board did.
  if (link.TimingCountDamaged) services.errors.Fail(qd::kTypeMismatch, qd::kSetupFile);
  // The first entry of a job holds the board for it; the last SwitchBoardOff lets it go.
  qd::TakeBoard(services, link.PortBase);
  AwaitHold(link, services);
  PortOut(link, services, kResetHeldVoltageOn);
  LinkDelay(link, services);
  PortOut(link, services, kIdle);
  // Clock and data stay low for the chip's Thld0 before the first command.
  link.NextUnitNs = services.clock->MonotonicNs() + qd::pic::kLongestHoldAfterVoltageNs;
}

void SwitchBoardOff(LinkState& link, qd::Services& services) {
  AwaitHold(link, services);
  PortOut(link, services, kResetHeld);
  ShortDelay(services);  // two timer reads
  ShortDelay(services);
  PortOut(link, services, kBoardOff);
  qd::ReleaseBoard(services);
}

void LeaveProgramMode(LinkState& link, qd::Services& services) {
  SwitchBoardOff(link, services);
  // The next run would read an old chip: say so where the user looks.
  if (const std::string problem = services.port->TakeProblem(); !problem.empty()) {
    PrintAt(services, kProblemRow, kProblemColumn, kProblemColour, problem.substr(0, kProblemWidth));
  }
  services.screen.Locate(kRestoresMenuRow, kRestoresMenuColumn);
  services.screen.Print(kRestoresMenu);
  services.screen.Locate(kKeyLegendRow, kKeyLegendColumn);
  services.screen.Print(std::string(kKeyLegendWidth, ' '));
  ReadKey(services);
}

void ShowSendingLine(qd::Services& services, std::string_view file_name, std::string_view destination) {
  services.screen.Locate(kSendingRow, kSendingColumn);
  services.screen.SetColour(kSendingColour);
  services.screen.Print("SENDING " + std::string(file_name) + " TO " + std::string(destination) +
                        " AT " + services.clock->Time());
}

void SendProgramBlock(LinkState& link, qd::Services& services, std::string_view bytes,
                      std::string_view file_name, std::string_view destination) {
  ShowSendingLine(services, file_name, destination);
  const std::size_t words = (bytes.size() + 1) / 2;
  for (std::size_t k = 0; k < words; ++k) {
    PortSendBits(link, services, kLoadDataProgram, kCommandBits);
    PortSendBits(link, services, Frame(WordAt(bytes, k)), kFrameBits);
    PortSendBits(link, services, kBeginProgramming, kCommandBits);
    ProgramPulseDelay(link, services);
    PortSendBits(link, services, kIncrementAddress, kCommandBits);
  }
  link.VerifyErrorCount = 0;
  if (link.ReadbackFlag != 1) return;

  // Only a new entry into programming mode takes the address counter back to
  // 0; the wait first lets the last word finish programming.
  ProgramPulseDelay(link, services);
  EnterProgramMode(link, services);
  for (std::size_t k = 0; k < words; ++k) {
    const std::uint32_t frame = ReadProgramWord(link, services);
    if (frame / 2 != WordAt(bytes, k)) ++link.VerifyErrorCount;
  }
}

// A read needs no Begin Programming after it: one with no Load before it would
// write the data latch over the word just read.
std::uint32_t ReadProgramWord(LinkState& link, qd::Services& services) {
  PortSendBits(link, services, kReadDataProgram, kCommandBits);
  PortReadWord(link, services);
  PortSendBits(link, services, kIncrementAddress, kCommandBits);
  return link.FrameRegister;
}

namespace {

// Load Configuration with the value, then on to the configuration word (2007h).
void LoadConfigurationWord(LinkState& link, qd::Services& services, std::uint32_t value) {
  PortSendBits(link, services, kLoadConfiguration, kCommandBits);
  PortSendBits(link, services, Frame(value), kFrameBits);
  for (int i = 0; i < kIncrementsToConfigWord; ++i) {
    PortSendBits(link, services, kIncrementAddress, kCommandBits);
  }
}

}  // namespace

// Load Configuration with the value in one standard frame, on to 2007h, then
// the turn-off pair around Begin Programming: the chip's erase of a protected
// part (on the 16F87x the full chip erase). It leaves the address at 2007h.
void SendEraseSequence(LinkState& link, qd::Services& services, int value) {
  LoadConfigurationWord(link, services, static_cast<std::uint32_t>(value));
  PortSendBits(link, services, kProtectOffFirst, kCommandBits);
  PortSendBits(link, services, kProtectOffSecond, kCommandBits);
  PortSendBits(link, services, kBeginProgramming, kCommandBits);
  const std::int64_t paced = link.PacedWaitNs;
  if (paced > 0 && link.PacedEraseWaitNs > 0) link.PacedWaitNs = link.PacedEraseWaitNs;
  ProgramPulseDelay(link, services);
  link.PacedWaitNs = paced;
  PortSendBits(link, services, kProtectOffFirst, kCommandBits);
  PortSendBits(link, services, kProtectOffSecond, kCommandBits);
}

// The makers' way to write the word: what the erase leaves in it is not
// documented, so the value is written again after it.
void WriteConfigWord(LinkState& link, qd::Services& services, int value) {
  LoadConfigurationWord(link, services, static_cast<std::uint32_t>(value));
  PortSendBits(link, services, kBeginProgramming, kCommandBits);
  ProgramPulseDelay(link, services);
}

void SendConfigWord(LinkState& link, qd::Services& services, int value) {
  SendEraseSequence(link, services, value);
  WriteConfigWord(link, services, value);
}

// Load Configuration takes the first ID word and moves to 2000h; the other
// three follow as ordinary program loads there. A word not to be written
// (below 0) is stepped over: its Load Configuration still needs a frame.
void SendIdWords(LinkState& link, qd::Services& services, const std::array<int, 4>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const bool write = ids[i] >= 0;
    if (i == 0 || write) {
      PortSendBits(link, services, i == 0 ? kLoadConfiguration : kLoadDataProgram, kCommandBits);
      PortSendBits(link, services,
                   Frame(write ? static_cast<std::uint32_t>(ids[i] & 0x3FFF) : kConfigReadLoad),
                   kFrameBits);
    }
    if (write) {
      PortSendBits(link, services, kBeginProgramming, kCommandBits);
      ProgramPulseDelay(link, services);
    }
    PortSendBits(link, services, kIncrementAddress, kCommandBits);
  }
}

std::array<int, 4> ReadIdWords(LinkState& link, qd::Services& services) {
  PortSendBits(link, services, kLoadConfiguration, kCommandBits);
  PortSendBits(link, services, Frame(kConfigReadLoad), kFrameBits);
  std::array<int, 4> ids{};
  for (int& id : ids) id = static_cast<int>((ReadProgramWord(link, services) / 2) & 0x3FFF);
  return ids;
}

int ReadBackConfig(LinkState& link, qd::Services& services) {
  EnterProgramMode(link, services);
  LinkDelay(link, services);
  LoadConfigurationWord(link, services, kConfigReadLoad);
  PortSendBits(link, services, kReadDataProgram, kCommandBits);
  PortReadWord(link, services);
  return static_cast<int>((link.FrameRegister / 2) & 0x3FFF);
}

void SendDataByte(LinkState& link, qd::Services& services, int value) {
  PortSendBits(link, services, kLoadDataData, kCommandBits);
  PortSendBits(link, services, Frame(static_cast<std::uint32_t>(value)), kFrameBits);
  PortSendBits(link, services, kBeginProgramming, kCommandBits);
  ProgramPulseDelay(link, services);
  PortSendBits(link, services, kIncrementAddress, kCommandBits);
}

int ReadDataByte(LinkState& link, qd::Services& services) {
  PortSendBits(link, services, kReadDataData, kCommandBits);
  PortReadWord(link, services);
  PortSendBits(link, services, kIncrementAddress, kCommandBits);
  return static_cast<int>((link.FrameRegister & 0x1FF) / 2);
}

}  // namespace qd::programmer
