/*
 * Binds the assembler's file callbacks to strings and vectors in one MemoryAssembly. They hold it
 * by reference, so it must outlive the returned AssemblyFiles. Reading moves its positions and
 * outputs are appended, so each run needs a fresh one.
 */
#include "assembler/memory_files.h"
#include "common/text/text.h"

#include <cctype>

namespace qdprog {

AssemblyFiles MemoryFiles(MemoryAssembly& m) {
  AssemblyFiles files;
  // Each file is one block, given once.
  files.read_main = [&m] {
    std::string block = m.main_pos < m.source.size() ? m.source.substr(m.main_pos) : "";
    // The next call then gives an empty block, which Refill takes as the file's end.
    m.main_pos = m.source.size();
    return block;
  };
  files.read_include = [&m] {
    std::string block = m.include_pos < m.include.size() ? m.include.substr(m.include_pos) : "";
    m.include_pos = m.include.size();
    return block;
  };
  files.open_include = [&m](const std::string& path) {
    // Keys are stored in upper case, so an include name matches in any case.
    const std::string key = qd::Upper(path);
    const auto found = m.includes.find(key);
    if (found == m.includes.end()) return false;
    m.include = found->second;
    m.include_pos = 0;
    m.include_open = true;
    return true;
  };
  files.close_include = [&m] { m.include_open = false; };
  files.write_ref = [&m](const std::string& line) { m.ref.push_back(line); };
  files.end_reading = [] {};
  files.open_outputs = [&m] { m.ref_pos = 0; };
  files.ref_at_end = [&m] { return m.ref_pos >= m.ref.size(); };
  // The index is unchecked: ref_at_end must be asked first, as WriteOutputs does.
  files.read_ref = [&m] { return m.ref[m.ref_pos++]; };
  files.write_err = [&m](const std::string& line) { m.err.push_back(line); };
  files.write_lst = [&m](const std::string& line) { m.lst.push_back(line); };
  files.write_obj = [&m](const std::string& bytes) { m.obj += bytes; };
  files.show_error_count = [&m](int count) { m.shown_error_counts.push_back(count); };
  files.date = [&m] { return m.date; };
  files.time = [&m] { return m.time; };
  return files;
}

}  // namespace qdprog
