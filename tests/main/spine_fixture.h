// A fresh drive root with C:\PIC, the services of QDMAIN02 on it, and helpers
// to read what the program left on disk and on the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/platform/services.h"
#include "main/qdmain02.h"
#include "setup/contents.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace spine_test {

class DriveRoot {
 public:
  const std::filesystem::path& path() const { return root_.Path(); }
  std::filesystem::path Pic(const std::string& name) const { return path() / "C" / "PIC" / name; }

  std::string Bytes(const std::string& name) const { return root_.Read("C:\\PIC\\" + name); }
  // The file's lines without their CR LF.
  std::vector<std::string> Lines(const std::string& name) const {
    const std::string bytes = Bytes(name);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(bytes.substr(start, end - start));
    }
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
  }
  void Write(const std::string& name, const std::vector<std::string>& lines) const {
    std::ofstream out(Pic(name), std::ios::binary);
    for (const auto& line : lines) out << line << "\r\n";
  }

  std::unique_ptr<qd::Services> Services(const std::string& keys = "",
                                         std::unique_ptr<qd::Port> port = nullptr) const {
    return qd::MakeTestServices("QDMAIN02", root_.Root(), keys, std::move(port));
  }

  // The set the contents writer produces, as setup leaves it.
  void WriteDefaultSet(int readback_flag = 1, int port_register_index = 1) const {
    auto services = Services();
    qdsetup::DefaultSetValues values;
    values.readback_flag = readback_flag;
    values.port_register_index = port_register_index;
    values.timing_count = qdtest::kVirtualTimingCount;
    qdsetup::WriteDefaultSet(services->files, values);
  }

 private:
  qdtest::TempDriveRoot root_;
};

// Runs QDMAIN02 until it starts another program, ends, or runs out of keys.
inline qd::ProgramExit RunMain(qd::Services& services) {
  try {
    qdmain::Run(services);
  } catch (const qd::ProgramExit& exit) {
    return exit;
  }
  ADD_FAILURE() << "Run returned";
  return {};
}

inline std::string TextAt(const qd::Screen& screen, int row, int column, std::size_t length) {
  return screen.RowText(row).substr(static_cast<std::size_t>(column - 1), length);
}

// Every cell of the text is in the colour.
inline bool InColour(const qd::Screen& screen, int row, int column, std::size_t length, int colour) {
  for (std::size_t i = 0; i < length; ++i) {
    if (screen.CellAt(row, column + static_cast<int>(i)).colour != colour) return false;
  }
  return true;
}

}  // namespace spine_test
