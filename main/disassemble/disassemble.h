// Options 6 and 7: the chip's program memory as TASM- or MPASM-dialect source.
//
// The core here works on frames and text only: DecodeWord turns one frame read
// from the chip into a line (the first pass, kept in STORE1), and the listing
// functions turn the marks and those lines into the output file (the second
// pass). DisassembleChip, in its own file, drives both over the link and the
// screen.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/pic/devices.h"
#include "common/programmer/core.h"
#include "main/programmer_names.h"
#include "main/state.h"

namespace qd {
struct Services;
}

namespace qdmain {

enum class Dialect { kTasm, kMpasm };

// What differs between the two listings.
struct DialectSettings {
  int Option;                        // the menu line: 6 or 7
  std::string_view Text;             // " TASM ", " MPASM "
  std::string_view HexPrefix;        // "$", "H'"
  std::string_view HexSuffix;        // "", "'"
  std::string_view DirectivePrefix;  // ".", ""
  std::string_view StartOfCode;      // "          .ORG 4", "          ORG 0"
  int FirstLocation;                 // 4: locations 0-3 are the start words programming adds
  std::string_view Note;             // row 24
  int NoteColumn;
  std::string_view LastLine;
};
const DialectSettings& SettingsOf(Dialect dialect);

// The device as the listing names it and decodes for: its row's facts.
struct ListingDevice {
  std::string Name;  // as the device table names it
  int ProgramWords = 1024;
  qd::pic::RegisterList Registers = qd::pic::RegisterList::k16x84;  // which names file registers get
  std::span<const std::string_view> BuiltInRegisters;              // with RegisterList::kBuiltIn
  int AddressMask = 1023;                                           // of CALL and GOTO operands
};
ListingDevice ListingDeviceOf(const qd::pic::Device& device);

// The tables DecodeWord reads: the templates and the register names loaded at
// start-up. The register names go through ListingRegisterName for the dialect.
struct DecodeTables {
  const std::array<std::string, 256>* DecodeTable;
  const std::array<std::string, 64>* RegisterNames84;
  const std::array<std::string, 112>* RegisterNames87;
};
DecodeTables TablesOf(const MainState& state);

// One flag per program location, 0 up to the memory size: 1 where some CALL
// or GOTO lands.
using JumpTargetMarks = std::vector<int>;
JumpTargetMarks EmptyMarks(const ListingDevice& device);

// A register name as the dialect may use it: OPTION is an instruction in the
// MPASM dialect and so cannot name a register there.
std::string ListingRegisterName(Dialect dialect, const std::string& name);

// The line text of one frame (bits 1-14 the word, bit 15 the stop bit; a frame
// above 32767 is taken as 32767, so a set stop bit reads as 3FFF). A CALL or
// GOTO marks its target.
std::string DecodeWord(const DecodeTables& tables, Dialect dialect, const ListingDevice& device,
                       std::uint32_t frame, JumpTargetMarks& marks);

// The lines before the code: the title with the date and time, the heading,
// one equate per file register (and, in TASM, one per marked location of 0-3,
// which the listing leaves out), W and F, and the start of code.
std::vector<std::string> ListingHead(const DecodeTables& tables, Dialect dialect,
                                     const ListingDevice& device, const JumpTargetMarks& marks,
                                     std::string_view date, std::string_view time);

// The output lines of one STORE1 line at its location: the operand backslash
// as a comma, a label when the location is marked, and TASM's ".ORG 5" after
// location 4.
void AppendCodeLines(Dialect dialect, int location, std::string_view store_line,
                     const JumpTargetMarks& marks, std::vector<std::string>& out);

// The whole listing of frames read from location 0 on, both passes in memory
// (for tests and the benchmark; the option itself goes through STORE1).
std::vector<std::string> DisassembleFrames(const DecodeTables& tables, Dialect dialect,
                                           const ListingDevice& device,
                                           const std::vector<std::uint32_t>& frames,
                                           std::string_view date, std::string_view time);

// The chip's whole program memory, read once over the link into STORE1, then
// STORE1's lines (kept from the read) and the jump targets into the listing
// at `output`: programming mode
// from entering it to the last line written (the caller leaves it). The read
// reports its progress to `control` and stops when it asks; then nothing is
// written, and an earlier STORE1 and listing stay as they were.
JobOutcome DisassemblePasses(MainState& state, qd::Services& services, Dialect dialect,
                             const ListingDevice& device, const std::string& output,
                             const JobControl& control = {});

// Options 6 and 7: reads the chip in the programmer and writes the listing to
// the option's destination; back to the menu afterwards. Needs read-back.
void DisassembleChip(MainState& state, qd::Services& services, Dialect dialect);
// The two as the menu starts them.
void DisassembleToTasm(MainState& state, qd::Services& services);
void DisassembleToMpasm(MainState& state, qd::Services& services);

}  // namespace qdmain
