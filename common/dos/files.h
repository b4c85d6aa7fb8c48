// DOS files by number (#1 to #15), as the programs use them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dos/processes.h"
#include "common/dos/temporaries.h"

namespace qd {

class Drive;
class RuntimeErrors;
class Screen;

enum class FileMode {
  kInput,   // text lines; 53 when the file is missing
  kOutput,  // replaces the file; written to a temporary file and renamed over it on close
  kAppend,  // text lines added at the end; creates a missing file
  // Output and append are buffered: a write error (a full disk) is raised by the
  // write that fills the buffer, or by the close.
  kBinary,  // raw bytes; creates a missing file, as the classic runtime does
};

// Every failure raises its classic number through RuntimeErrors; when the
// handler resumes, the call has no effect and returns an empty line, 0 or false.
class Files {
 public:
  Files(Drive& drive, RuntimeErrors& errors);
  ~Files();  // closes (and so commits) what is still open
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  void Open(int number, std::string_view dos_path, FileMode mode);  // 55 if in use, 53, 64, 75
  void Close(int number);
  void CloseAll();
  // Closes every file after a run-time error has cut the work short: output
  // still being written is thrown away, so the file it would have replaced
  // stands as it was. The marks of KeepReplaced and the kept copies not yet
  // taken are dropped too. Never raises.
  void DiscardAll();
  // Closes the numbers given as one: every output among them is first written
  // out whole, and only when all of them are is any put in its target's place;
  // when one cannot be written, none replaces its old file. Numbers not in use
  // are passed over; the others are closed as Close closes them.
  void CloseTogether(std::initializer_list<int> numbers);
  // CloseTogether for outputs that must go in as a set, with `removals` (DOS
  // paths of files the set no longer holds) gone at the same time: once
  // every output is written out whole, a journal beside the first one names
  // each exchange, and only then are they made. A program killed among them
  // leaves the journal, which the next start carries out
  // (FinishInterruptedSets), so the files are found all old or all new.
  void CloseAsSet(std::initializer_list<int> numbers, const std::vector<std::string>& removals);

  // LINE INPUT #: the next line without its CR LF (or lone LF); 62 at end of file.
  std::string ReadLine(int number);
  // INPUT$(count, #): count raw bytes; 62 when fewer remain.
  std::string ReadBytes(int number, std::size_t count);
  // PRINT #: text followed by CR LF, or nothing when end_line is false.
  void Write(int number, std::string_view text, bool end_line = true);
  bool AtEnd(int number);       // EOF()
  long Length(int number);      // LOF()

  // Whole-file services.
  bool Exists(std::string_view dos_path);  // never creates, never raises
  void Delete(std::string_view dos_path);  // KILL: 53 when missing
  void MakeDirectory(std::string_view dos_path);  // MKDIR: 75 when it exists
  // Rewrites a text file whole (CR LF lines) through a temporary file in the
  // same folder and a rename: never a half-written file.
  void RewriteLines(std::string_view dos_path, const std::vector<std::string>& lines);
  // Reads a whole text file's lines; 53 when missing.
  std::vector<std::string> ReadLines(std::string_view dos_path);

  // FILES pattern: prints the listing on the screen as the classic statement
  // does: the directory on its first row, the matching entries four to a row in
  // 18-column fields as 8.3 names ("QDTEST1 .ASM", "NAME    <DIR>"), then
  // " NNNN Bytes free". 53 when nothing matches. At most `most_entries` are
  // printed, so that a long listing need not scroll; true when some were left out.
  bool PrintListing(std::string_view pattern, Screen& screen,
                    std::size_t most_entries = static_cast<std::size_t>(-1));
  // The entries of the listing alone, in the order printed, as 8.3 fields.
  std::vector<std::string> ListingEntries(std::string_view pattern);

  Drive& drive() { return drive_; }

  // Makes a file durable: from now on each time it is replaced, the new file
  // and then its folder are synced to the disk (fsync) before the
  // replacement counts as done, so a power cut leaves the old file or the new
  // one, whole. Meant for the work files whose loss would leave a setup
  // half-made; outputs that can be made again skip the wait.
  void MakeDurable(std::string_view dos_path);
  // Marks a work file that is left as it stands, not replaced, when it would
  // be rewritten with the bytes it holds already. Durable files are so too.
  void KeepWhenUnchanged(std::string_view dos_path);
  // For tests: called with the path of each file (the target's name) and each
  // folder as it is synced.
  void OnSync(std::function<void(const std::filesystem::path&)> hook) { sync_hook_ = std::move(hook); }

  // Outputs a user may have made or edited (a HEX file converted from, a
  // converted source, a sample): the next time this file is replaced by bytes
  // that differ from its own, the old file is first kept beside it as
  // NAME.~EX (FULL84.HEX as FULL84.~HE; one generation: an older copy of that
  // name is replaced). A copy that cannot be made fails that replacement, and
  // the old file stands.
  void KeepReplaced(std::string_view dos_path);
  struct KeptCopy {
    std::string replaced;  // the full DOS path: "C:\ASMCNV\FULL84.HEX"
    std::string kept_as;   // the copy's name in the same folder: "FULL84.~HE"
  };
  // The copies kept since the last call, in the order they were made.
  std::vector<KeptCopy> TakeKeptCopies();

  // For tests: the disk takes only this many more bytes (from this object's
  // writes), then fails as a full one does (61). Negative: no limit.
  void SimulateDiskSpace(long long bytes) { space_left_ = bytes; }
  // For tests, a kill point: called with each target just before a finished
  // file takes its place (the rename), so that a test can end the process
  // there and look at what a kill at that moment leaves.
  void OnReplace(std::function<void(const std::filesystem::path&)> hook) { replace_hook_ = std::move(hook); }

 private:
  struct OpenFile;
  // The open file of a number: 52 (and nullptr) when the number is not in use.
  OpenFile* Entry(int number);
  // The same for a read, set for reading: also 54 (and nullptr) when the file
  // was opened for writing.
  OpenFile* ReadEntry(int number);
  // Closes one file; output is put in its target's place (thrown away when
  // discard is set). 0 or the error number; then `failed_file`, when given,
  // names the file that failed: the kept copy when that could not be made,
  // else the file itself.
  int Finish(OpenFile& entry, bool discard = false, std::string* failed_file = nullptr);
  // Writes an output's buffered bytes to its file. 0 or the error number.
  int Flush(OpenFile& entry);
  // Writes bytes to a host file, within the simulated disk space. 0 or the error number.
  int Put(std::FILE* file, const char* data, std::size_t size);
  // Writes text whole to a new temporary file and renames it over the target.
  // 0 or the error number.
  int ReplaceWhole(const std::filesystem::path& target, const std::string& text, bool durable,
                   bool kept_when_unchanged);
  bool IsDurable(std::string_view dos_path);
  bool IsKeptWhenUnchanged(std::string_view dos_path);
  // The full DOS path (upper case) of an output marked by KeepReplaced, its
  // mark taken away; nullopt for any other file.
  std::optional<std::string> TakeKeepMark(std::string_view dos_path);
  // That output is about to replace `target` with `new_bytes` (nullopt: they
  // could not be read back): the old file is kept first when they differ.
  // 0 or the error number; when the copy itself could not be written,
  // `failed_file` is set to its DOS path.
  int KeepOldCopy(const std::filesystem::path& target, const std::string& full_path,
                  const std::optional<std::string>& new_bytes, std::string& failed_file);
  // fsync of a finished output (0 or the error number), and of a folder after
  // a rename into it.
  int SyncFile(std::FILE* file, const std::filesystem::path& target);
  void SyncFolder(const std::filesystem::path& folder);
  std::vector<std::string> Listing(std::string_view pattern, std::string* dos_folder,
                                   unsigned long long* bytes_free);

  Drive& drive_;
  RuntimeErrors& errors_;
  std::vector<std::unique_ptr<OpenFile>> open_;
  long long space_left_ = -1;
  std::vector<std::string> durable_;  // full DOS paths, upper case
  std::vector<std::string> keep_marked_;  // the same, for KeepReplaced
  std::vector<KeptCopy> kept_;
  std::vector<std::string> unchanged_kept_;  // the same, of KeepWhenUnchanged
  std::function<void(const std::filesystem::path&)> sync_hook_;
  std::function<void(const std::filesystem::path&)> replace_hook_;
};

// Carries out the journals that programs killed in the middle of a set
// (Files::CloseAsSet) left in `folder`: each output still waiting under its
// temporary takes its target's place, and each removal is made. Meant for a
// program's start, before RemoveStrayTemporaries would take the
// temporaries away. The number of journals finished.
std::size_t FinishInterruptedSets(const std::filesystem::path& folder);

// Makes a folder's entries (a rename into it) durable, as far as it can be.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace qd
