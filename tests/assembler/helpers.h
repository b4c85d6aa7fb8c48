// Runs stages 1 to 5 over sources held in memory.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "assembler/assembler.h"
#include "assembler/memory_files.h"
#include "common/dos/errors.h"

namespace qdtest {

// Lines joined with CR LF, each ended by one.
inline std::string Dos(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

struct Assembly {
  qdprog::AssemblerState state;
  qdprog::MemoryAssembly memory;
  qd::RuntimeErrors errors;
  qdprog::AssemblyEnd end = qdprog::AssemblyEnd::kNoOrigin;

  const qdprog::LineEntry& Line(int n) const { return state.LineTable[n]; }
  uint16_t Word(int n) const { return static_cast<uint16_t>(state.LineTable[n].word); }
};

inline void Assemble(Assembly& a, const std::string& source,
                     const std::map<std::string, std::string>& includes = {}) {
  a.memory.source = source;
  a.memory.includes = includes;
  a.state.SourcePath = "C:\\PIC\\T.ASM";
  qdprog::LoadInstructionTable(a.state);
  auto files = qdprog::MemoryFiles(a.memory);
  a.end = qdprog::AssembleSource(a.state, files, a.errors, [](int) {});
}

// The equates the encoding cases use, then ".ORG 4"; the line under test is line 7.
inline std::string WithEquates(const std::string& line) {
  return Dos({"STATUS .EQU 3", "PORTB  .EQU 6", "COUNT  .EQU $0C", "W      .EQU 0", "F      .EQU 1",
              "        .ORG 4", "        " + line, "        .ORG 5", "        .END"});
}

}  // namespace qdtest
