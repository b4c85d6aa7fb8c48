// An assembly run over text held in memory instead of DOS files: for tests,
// the benchmark and anything that wants the outputs without a drive.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "assembler/assembler.h"

namespace qdprog {

struct MemoryAssembly {
  std::string source;                           // the main file's bytes
  std::map<std::string, std::string> includes;  // "C:\PIC\NAME" (upper case) -> bytes
  std::string date = "01-01-2000", time = "12:00:00";

  // Outputs.
  std::vector<std::string> ref, err, lst;
  std::string obj;
  std::vector<int> shown_error_counts;  // each rewrite of the "ERRORS =" line

  // Reading state.
  std::size_t main_pos = 0;
  std::string include;
  std::size_t include_pos = 0;
  bool include_open = false;
  std::size_t ref_pos = 0;
};

AssemblyFiles MemoryFiles(MemoryAssembly& memory);

}  // namespace qdprog
