// The keys of a headless run, handed on from program to program through a
// keys file in the drive root.
#pragma once

#include <memory>
#include <string>

namespace qd {

// Removes the keys files of runs whose process is gone from the drive root.
void RemoveStrayKeysFiles(const std::string& root);

// Headless, the keys on standard input are the keyboard of a whole run that
// crosses from program to program: the launcher copies them into one file,
// which each program takes its keys from and leaves the rest in. The file goes
// when this ends.
class RunKeysFile {
 public:
  // Copies standard input to the file, hidden in the drive root, and names
  // it to the programs; null when it cannot be made, and each program then
  // reads standard input itself. Those a killed run left there go first.
  // Throws std::runtime_error, saying why, when the keys read cannot be
  // written (a full disk): the programs would find none.
  static std::unique_ptr<RunKeysFile> FromStandardInput(const std::string& root);
  ~RunKeysFile();
  RunKeysFile(const RunKeysFile&) = delete;
  RunKeysFile& operator=(const RunKeysFile&) = delete;

  // Standard input held no keys at all.
  bool Empty() const { return empty_; }

 private:
  RunKeysFile(std::string path, bool empty) : path_(std::move(path)), empty_(empty) {}
  std::string path_;
  bool empty_;
};

// A program's side of the hand-on. The keys it starts with: those of the
// run's keys file, when one of this drive root's is named (a temporary one is
// read once and removed), else all of standard input; `from_file` says which.
std::string TakeHandedOnKeys(const std::string& root, bool& from_file);
// On the way out: the keys not taken go back to the run's keys file, if any.
void HandBackKeys(const std::string& root, const std::string& keys_left);
// Before another program is started in this one's place: without a run's keys
// file, the keys not taken go to a temporary one named to the next program.
void HandOnKeys(const std::string& root, const std::string& keys_left);

}  // namespace qd
