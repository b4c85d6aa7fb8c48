// Writes the manual page and the bash completion of qd under a folder, as
// they are installed: FOLDER/share/man/man1/qd.1 and
// FOLDER/share/bash-completion/completions/qd. Run by the build.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "cli/manual.h"

namespace {

bool Write(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  std::cerr << "qd_shell_files: cannot write " << path.string() << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qd_shell_files FOLDER\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const bool man = Write(folder / "share/man/man1/qd.1", qdcli::ManPage());
  const bool completion = Write(folder / "share/bash-completion/completions/qd", qdcli::BashCompletion());
  return man && completion ? 0 : 1;
}
