// The example files setup leaves behind: four TASM-dialect sources, three data
// EEPROM messages, and the one-line placeholder source in C:\asmcnv. Fixed data,
// written unchanged on every run.
#pragma once

#include <string>
#include <vector>

namespace qd {
class Files;
}

namespace qdsetup {

inline constexpr char kConvertFolder[] = "C:\\asmcnv";
inline constexpr char kNilTestFile[] = "c:\\asmcnv\\niltest.asm";

// The lines of each sample, without their CR LF.
std::vector<std::string> NilTestLines();   // 1 line
std::vector<std::string> Test1Lines();     // QDTEST1, 28 lines: ports A and B count up
std::vector<std::string> Test2Lines();     // QDTEST2, 28 lines: the same counting down
std::vector<std::string> Test3Lines();     // QDTEST3, 106 lines: EEPROM message on an LCD
std::vector<std::string> Message1Lines();  // QDMESSG1.MSG, 38 lines
std::vector<std::string> Message2Lines();  // QDMESSG2.MSG, 2 lines
std::vector<std::string> Message3Lines();  // QDMESSG3.MSG, 2 lines
std::vector<std::string> Test4Lines();     // QDTEST4, 46 lines: ports A to E count up

// c:\asmcnv\niltest.asm (its folder must exist).
void WriteNilTest(qd::Files& files);
// The samples in C:\PIC in setup's order: QDTEST1.TXT and .ASM, QDTEST2,
// QDTEST3, QDMESSG1-3, QDTEST4. A sample the user has changed is kept first
// as NAME.~EX (QDTEST1.ASM as QDTEST1.~AS); the number kept.
std::size_t WriteSamples(qd::Files& files);

}  // namespace qdsetup
