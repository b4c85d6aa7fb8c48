// Running a programmed chip: its image, its pins and registers, and the
// engine that executes it. gpsim is the engine; the rest of the workbench sees
// only the small Engine interface below, so a test can stand in for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/pic/devices.h"

namespace qd::run {

// What is in the chip: every program word, the configuration word and the
// data EEPROM (the ID words do not change what the chip does).
struct ChipImage {
  const pic::Device* Device = nullptr;
  std::vector<std::uint16_t> Program;
  std::uint16_t Config = pic::kErasedWord;
  std::vector<std::uint8_t> Eeprom;
};

// An erased chip: every word 3FFFh, every EEPROM byte FFh.
ChipImage ErasedImage(const pic::Device& device);
// The simulated chip's memories: its file in the board folder (BOARD/<chip>.hex),
// an absent file an erased chip. Throws std::runtime_error for a file that
// cannot be read, naming it and the line.
ChipImage SimChipImage(const std::string& board_dir, const pic::Device& device);
// The image of a chip read back through the programmer: its program words,
// configuration word and EEPROM bytes as read (what was not read stays erased).
ChipImage ReadBackImage(const pic::Device& device, const std::vector<int>& words, int config,
                        const std::vector<int>& eeprom);
// The image as Intel HEX in the chip file's layout (what gpsim loads).
std::string ImageHex(const ChipImage& image);

// gpsim's name for the processor: "p16f84", ...
std::string ProcessorName(const pic::Device& device);

// The general-purpose registers of a bank (0 to 3), first and last address;
// an empty range (first > last) for a bank that has none of its own.
struct RegisterRange {
  int First;
  int Last;
};
RegisterRange GeneralRegisters(const pic::Device& device, int bank);
inline constexpr int kBanks = 4;
inline constexpr int kFileRegisterCount = 0x200;

// The I/O ports: A and B on the 16x84, A to E on the 16F87x.
inline constexpr int kMaxPorts = pic::kMaxPorts;
int PortCount(const pic::Device& device);
// The bits of a port that are pins of the chip (RA0-RA4 on the 16x84, ...).
std::uint8_t PortPins(const pic::Device& device, int port);
char PortLetter(int port);  // 'A' ...

struct Pin {
  int Port = 0;  // 0 for A ...
  int Bit = 0;
  bool operator==(const Pin&) const = default;
};
// "RB0" (any case) when the chip has that I/O pin.
std::optional<Pin> ParsePin(const pic::Device& device, std::string_view name);
std::string PinName(Pin pin);  // "RB0"

// What the outside world does to an input pin: nothing (the pin is open, as
// on a bare chip), or holds it low or high.
enum class Level { kOpen, kLow, kHigh };
// "0", "1" or "open" (any case); nullopt for anything else.
std::optional<Level> ParseLevel(std::string_view text);

// The chip between two instruction cycles.
struct ChipState {
  std::uint64_t Cycles = 0;  // instruction cycles (Fosc/4) since the start
  std::uint16_t Pc = 0;
  std::uint8_t W = 0;
  std::uint8_t Status = 0;
  // Pin levels as the chip reads its ports, and the direction registers
  // (1 = input), masked to the chip's pins; zero for ports it lacks.
  std::array<std::uint8_t, kMaxPorts> Port{};
  std::array<std::uint8_t, kMaxPorts> Tris{};
  // The run stopped at a breakpoint before its cycles ran out.
  bool AtBreakpoint = false;
  bool operator==(const ChipState&) const = default;
};

// "CYCLES=N PC=0007 W=3C STATUS=18 PORTA=00 PORTB=4D TRISA=1F TRISB=00", with
// PORTC to PORTE and TRISC to TRISE on the 16F87x.
std::string StateLine(const pic::Device& device, const ChipState& state);

// A running chip. Every call returns when the engine has done it; a failure
// of the engine throws EngineError.
class Engine {
 public:
  virtual ~Engine() = default;
  // Runs `cycles` more instruction cycles (none for 0), as gpsim's cycle
  // counter counts them, or up to a breakpoint (AtBreakpoint). Stopped inside
  // a two-cycle instruction, the chip shows what its first cycle did.
  virtual ChipState Advance(std::uint64_t cycles) = 0;
  // Runs one instruction (the rest of one, inside a two-cycle instruction).
  virtual ChipState Step() = 0;
  // A reset through MCLR; the cycle count goes on.
  virtual ChipState Reset() = 0;
  // What the outside world does to an I/O pin; it shows while the pin is an
  // input. Every pin starts open: an open RB pin reads 1 while PORTB's weak
  // pull-ups are on, and floats as gpsim has an unconnected pin otherwise.
  virtual void SetInput(Pin pin, Level level) = 0;
  // A breakpoint at a program address: Advance stops when the PC arrives there.
  virtual void SetBreakpoint(std::uint16_t address, bool on) = 0;
  virtual ChipState State() = 0;
  // The file registers by address, 0 to 1FFh (what the chip lacks reads 0).
  virtual std::vector<std::uint8_t> FileRegisters() = 0;
  // The data EEPROM, a byte per address.
  virtual std::vector<std::uint8_t> Eeprom() = 0;
};

class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The gpsim program on PATH, "" when it is not installed.
std::string FindGpsim();
inline constexpr char kGpsimMissing[] = "gpsim is not installed";
inline constexpr char kInstallGpsim[] = "apt-get install gpsim";

// Starts gpsim (the program at `gpsim_path`) on the image, its configuration
// word and EEPROM data loaded, the chip's oscillator at osc_hz, in reset state
// at cycle 0. Throws EngineError when gpsim cannot be started or refuses the
// image.
std::unique_ptr<Engine> StartGpsim(const std::string& gpsim_path, const ChipImage& image,
                                   long osc_hz);

// The oscillator: 4 MHz unless QD_OSC (or `qd run --osc`) says otherwise.
inline constexpr long kDefaultOscHz = 4'000'000;
inline constexpr long kMinOscHz = 1;
inline constexpr long kMaxOscHz = 20'000'000;
// A frequency in hertz (digits only) within the range; nullopt otherwise.
std::optional<long> ParseOscHz(std::string_view text);
// QD_OSC: what the page and `qd run` run the chip at.
inline constexpr char kOscVariable[] = "QD_OSC";
// QD_RUN_PAGE set: the main program opens the run page at start (`qd run`) and
// ends the workbench when it is left.
inline constexpr char kRunPageVariable[] = "QD_RUN_PAGE";

}  // namespace qd::run
