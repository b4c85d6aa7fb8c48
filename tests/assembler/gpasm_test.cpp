// The assembler's .OBJ against gpasm's words for the same program, where an
// operand could spill into the opcode and where ".ORG" leaves gaps.
#include <gtest/gtest.h>

#include "tests/assembler/helpers.h"
#include "tests/support/gpasm.h"
#include "tests/support/temp_drive_root.h"

namespace {

TEST(AgainstGpasm, FarJumpsBankedRegistersAndOrgGaps) {
  // Line for line the same program: ours, then gpasm's dialect.
  const std::string ours = qdtest::Dos({
      "W       .EQU 0",       "F       .EQU 1",         "STATUS  .EQU 3",      "TRISB   .EQU $86",
      "        .ORG 4",       "        GOTO 5",         "        .ORG 5",      "        CALL FAR",
      "        GOTO FAR",     "        BSF STATUS,5",   "        MOVF TRISB,W", "        CLRF TRISB",
      "        .ORG $20",     "BACK:   DECFSZ TRISB,F", "        GOTO BACK",    "        .ORG $10",
      "        CALL BACK",    "        .ORG $900",      "FAR:    GOTO NEAR",    "NEAR:   RETURN",
      "        .END"});
  const std::string theirs = qdtest::Dos({
      "W       equ 0",        "F       equ 1",         "STATUS  equ 3",        "TRISB   equ 0x86",
      "        org 4",        "        goto 5",         "        org 5",        "        call FAR",
      "        goto FAR",     "        bsf STATUS,5",   "        movf TRISB,W", "        clrf TRISB",
      "        org 0x20",     "BACK:   decfsz TRISB,F", "        goto BACK",    "        org 0x10",
      "        call BACK",    "        org 0x900",      "FAR:    goto NEAR",    "NEAR:   return",
      "        end"});
  qdtest::Assembly a;
  qdtest::Assemble(a, ours);
  ASSERT_EQ(a.state.ErrorCount, 0) << (a.memory.err.empty() ? "" : a.memory.err[0]);

  qdtest::TempDriveRoot folder;
  folder.Write("far.asm", "        processor 16f877\r\n        radix dec\r\n" + theirs);
  const qdtest::GpasmResult gpasm = qdtest::RunGpasm(folder.HostPath("far.asm"), 0x1000);
  ASSERT_TRUE(gpasm.ok) << gpasm.output;

  // The .OBJ: words from location 4, high byte first, then CR LF; a location
  // gpasm leaves out is a zero word of the gap.
  const std::string& obj = a.memory.obj;
  ASSERT_EQ(obj.size(), 2 * (0x902 - 4) + 2);
  for (std::size_t location = 4; location < 0x902; ++location) {
    const std::size_t at = 2 * (location - 4);
    const int word = static_cast<unsigned char>(obj[at]) << 8 | static_cast<unsigned char>(obj[at + 1]);
    const int expected = gpasm.words[location] == qdtest::kErasedWord ? 0 : gpasm.words[location];
    EXPECT_EQ(word, expected) << "location " << std::hex << location;
  }
}

}  // namespace
