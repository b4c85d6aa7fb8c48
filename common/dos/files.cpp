#include "common/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/short_names.h"
#include "common/text/text.h"

namespace fs = std::filesystem;

namespace qd {

namespace {

constexpr int kFirstNumber = 1;
constexpr int kLastNumber = 15;
constexpr char kLineEnd[] = "\r\n";
constexpr char kDirectoryMark[] = "<DIR>";
// What an output or append file gathers before it goes to the disk.
constexpr std::size_t kWriteBuffer = 64 * 1024;

// The classic number of a failed host call.
int ErrorOf(int host_error) {
  switch (host_error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EACCES:
    case EPERM:
      return kPathFileAccessError;  // DOS's "access denied", as for a read-only file
    case EROFS:
    case ETXTBSY:
      return kPermissionDenied;  // a write-protected disk, a file in use
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kDeviceIoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case ENAMETOOLONG:
      return kBadFileName;
    default:
      return kPathFileAccessError;
  }
}

bool IsFolder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool IsPresent(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// A folder, a pipe or a device is no DOS file: opening a pipe would wait for
// a writer for ever.
bool IsNoFile(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  return fs::exists(status) && !fs::is_regular_file(status);
}

// A missing file is 53 in a folder that is there, 76 when the folder is not.
int MissingError(const fs::path& path) {
  return IsFolder(path.parent_path()) ? kFileNotFound : kPathNotFound;
}

// Puts a finished temporary file in the target's place: the old file stands
// whole until then. 0, or the classic number of what went wrong (the
// temporary is then gone and the target as it was).
//
// An old file is exchanged with the temporary in one step, and then removed
// from the temporary's name. A plain rename over it would do the same, but
// ext4 then writes the new file out at once, inside the rename: about 0.3 ms
// a file on a quiet disk, far more on a busy one, for outputs that are
// written again each time (files that must survive a power cut are synced
// before this anyway). Where the file system cannot exchange, the rename
// does it. A kill between the two steps leaves the old bytes under the
// temporary's name, which the next start sweeps away.
int CommitTemporary(const fs::path& temporary, const fs::path& target) {
  std::error_code ec;
  const fs::file_status entry = fs::symlink_status(target, ec);
  const fs::file_type here = entry.type();
  // A link's own mode says nothing: what it leads to gives the mode.
  const fs::file_status old = here == fs::file_type::symlink ? fs::status(target, ec) : entry;
  if (fs::is_regular_file(old)) fs::permissions(temporary, old.permissions(), ec);
  if ((here == fs::file_type::regular || here == fs::file_type::symlink) &&
      ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temporary.c_str());
    return 0;
  }
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = ErrorOf(errno);
    fs::remove(temporary, ec);
    return error;
  }
  return 0;
}

// The journal of a set being put in place (Files::CloseAsSet), beside its
// first output: ".qd-set-PID". One line per step: "R\tTEMPORARY\tTARGET"
// (the temporary takes the target's place) or "D\tTARGET" (the target goes).
constexpr char kSetJournalPrefix[] = ".qd-set-";

// One step of a set: the target goes, and the temporary (when there is one)
// takes its place. Done again after a kill, it finishes what was begun: a
// temporary that is gone has already been put in place.
void ApplySetStep(const std::string& temporary, const std::string& target) {
  struct stat info {};
  if (!temporary.empty() && ::lstat(temporary.c_str(), &info) != 0) return;  // done already
  if (::lstat(target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(target.c_str());
  if (!temporary.empty()) ::rename(temporary.c_str(), target.c_str());
}

// Carries out a journal's steps, then removes it.
void ApplySetJournal(const fs::path& journal) {
  const std::optional<std::string> text = [&journal]() -> std::optional<std::string> {
    std::FILE* file = std::fopen(journal.c_str(), "rbe");
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, got);
    std::fclose(file);
    return bytes;
  }();
  if (!text) return;
  const std::string journal_name = journal.filename().string();
  const std::string owner = journal_name.substr(sizeof kSetJournalPrefix - 1);
  std::size_t start = 0;
  for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text->substr(start, end - start);
    const std::size_t tab = line.find('\t', 2);
    if (line.rfind("R\t", 0) == 0 && tab != std::string::npos) {
      const fs::path temporary = line.substr(2, tab - 2), target = line.substr(tab + 1);
      // Only a temporary of the journal's own process, beside its target.
      // Its name as CreateTemporaryBeside makes it: ".TARGET.qd-PID-N".
      const std::string name = temporary.filename().string();
      const std::string made_as = "." + target.filename().string() + ".qd-" + owner + "-";
      if (temporary.parent_path() != target.parent_path() || name.rfind(made_as, 0) != 0) {
        continue;
      }
      ApplySetStep(temporary.string(), target.string());
    } else if (line.rfind("D\t", 0) == 0) {
      ApplySetStep("", line.substr(2));
    }
  }
  ::unlink(journal.c_str());
}

// Whether target is a plain file that holds exactly these bytes, so that
// replacing it would change nothing on the disk. It is read only when its
// length matches.
bool HoldsAlready(const fs::path& target, std::string_view text) {
  const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  bool same = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::uint64_t>(info.st_size) == text.size();
  std::string on_disk(same ? text.size() : 0, '\0');
  std::size_t got = 0;
  while (same && got < on_disk.size()) {
    const ssize_t n = ::read(fd, on_disk.data() + got, on_disk.size() - got);
    if (n <= 0) same = false;
    else got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return same && on_disk == text;
}

// Whether a file may be replaced: the rename would also go past a file that
// is only to be read, so its own permission is asked first.
int ReplaceableError(const fs::path& target) {
  if (IsFolder(target)) return kPathFileAccessError;
  if (!IsFolder(target.parent_path())) return kPathNotFound;
  if (IsPresent(target) && ::access(target.c_str(), W_OK) != 0) return ErrorOf(errno);
  return 0;
}

// DOS text lines: CR LF, a lone LF or a lone CR ends a line; a last line
// without an end is still a line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// A host file's bytes whole; nullopt (errno set) when it cannot be read.
std::optional<std::string> ReadWhole(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  const bool broken = std::ferror(file) != 0;
  std::fclose(file);
  if (broken) {
    errno = EIO;
    return std::nullopt;
  }
  return bytes;
}

// A name in the fixed 8 + 3 form DOS matches wildcards against: "*" fills the
// rest of its part with "?", blanks pad.
std::string Expand83(std::string_view name) {
  const auto dot = name.find('.');
  std::string_view parts[2] = {name.substr(0, dot),
                               dot == std::string_view::npos ? "" : name.substr(dot + 1)};
  const std::size_t widths[2] = {8, 3};
  std::string expanded;
  for (int p = 0; p < 2; ++p) {
    std::string field;
    for (char c : parts[p]) {
      if (field.size() == widths[p]) break;
      if (c == '*') {
        field.resize(widths[p], '?');
        break;
      }
      field += UpperChar(c);
    }
    field.resize(widths[p], ' ');
    expanded += field;
  }
  return expanded;
}

bool WildcardMatch(const std::string& pattern83, const std::string& name83) {
  for (std::size_t i = 0; i < pattern83.size(); ++i)
    if (pattern83[i] != '?' && pattern83[i] != name83[i]) return false;
  return true;
}

// "QDTEST1 .ASM", "README      ", "WORK    <DIR>".
std::string ListingField(const std::string& dos_name, bool folder) {
  const auto dot = dos_name.find('.');
  std::string field = dos_name.substr(0, dot);
  field.resize(8, ' ');
  if (dot != std::string::npos) {
    std::string ext = dos_name.substr(dot + 1);
    ext.resize(3, ' ');
    field += '.';
    field += ext;
  } else if (!folder) {
    field += "    ";
  }
  if (folder) field += kDirectoryMark;
  return field;
}

}  // namespace

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::size_t FinishInterruptedSets(const fs::path& folder) {
  std::size_t finished = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  std::vector<fs::path> journals;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.rfind(kSetJournalPrefix, 0) != 0) continue;
    const std::string pid = name.substr(sizeof kSetJournalPrefix - 1);
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto owner = static_cast<pid_t>(std::stol(pid));
    if (owner != ::getpid() && ProcessAtWork(owner)) continue;
    std::error_code kind_ec;
    if (fs::is_regular_file(it->symlink_status(kind_ec))) journals.push_back(it->path());
  }
  for (const fs::path& journal : journals) {
    ApplySetJournal(journal);
    ++finished;
  }
  return finished;
}

struct Files::OpenFile {
  FileMode mode;
  std::FILE* file = nullptr;
  fs::path target;     // the file as named
  std::string dos_path;  // and as the program named it, for error reports
  fs::path temporary;  // output: what is written, renamed over target on close
  bool failed = false; // output: a write failed, so the old file must stand
  bool durable = false; // output: synced before it replaces the target
  bool reading = true; // binary: the last access, for the seek a switch needs
  std::string pending; // output and append: written, not yet on the disk
  bool flushed = false; // output: some of it has gone to the temporary
  bool kept_when_unchanged = false; // output: not replaced by the same bytes
  bool through_link = false;  // a link below the drive root lies on the target's way
  // The target with its links followed, worked out the first time another
  // file is to be told apart from it through a link, and kept while it is open.
  std::optional<fs::path> real;

  const fs::path& RealTarget() {
    if (!real) {
      std::error_code ec;
      real = fs::weakly_canonical(target, ec);
    }
    return *real;
  }
  // Whether the two name one file: with no link on either way, only as the
  // same path.
  bool SameFile(OpenFile& other) {
    if (!through_link && !other.through_link) return target == other.target;
    return RealTarget() == other.RealTarget();
  }
};

Files::Files(Drive& drive, RuntimeErrors& errors) : drive_(drive), errors_(errors) {
  open_.resize(kLastNumber + 1);
}

Files::~Files() {
  for (auto& slot : open_) {
    if (slot) Finish(*slot);
    slot.reset();
  }
}

int Files::Put(std::FILE* file, const char* data, std::size_t size) {
  if (space_left_ >= 0 && static_cast<long long>(size) > space_left_) {
    std::fwrite(data, 1, static_cast<std::size_t>(space_left_), file);
    std::fflush(file);
    space_left_ = 0;
    return kDiskFull;
  }
  if (std::fwrite(data, 1, size, file) != size || std::fflush(file) != 0) {
    const int error = ErrorOf(errno);
    std::clearerr(file);
    return error;
  }
  if (space_left_ >= 0) space_left_ -= static_cast<long long>(size);
  return 0;
}

int Files::Flush(OpenFile& entry) {
  if (entry.pending.empty()) return 0;
  const int error = Put(entry.file, entry.pending.data(), entry.pending.size());
  entry.pending.clear();
  entry.flushed = true;
  if (error != 0) entry.failed = true;
  return error;
}

int Files::Finish(OpenFile& entry, bool discard, std::string* failed_file) {
  std::string copy_failed;
  // Output thrown away needs no writing; appended lines were the file's already.
  int error = 0;
  if (discard && entry.mode == FileMode::kOutput) {
    entry.failed = true;
  } else if (entry.mode == FileMode::kOutput && entry.kept_when_unchanged && !entry.failed &&
             !entry.flushed && HoldsAlready(entry.target, entry.pending)) {
    // A work file rewritten as it stands: no rename, and nothing to sync.
    entry.failed = true;
  } else {
    error = Flush(entry);
  }
  const bool keep = entry.mode == FileMode::kOutput && error == 0 && !entry.failed;
  if (keep && entry.durable) error = SyncFile(entry.file, entry.target);
  if (std::fclose(entry.file) != 0 && error == 0) error = ErrorOf(errno);
  entry.file = nullptr;
  if (entry.mode == FileMode::kOutput) {
    if (error == 0 && !entry.failed) {
      if (const auto full = TakeKeepMark(entry.dos_path))
        error = KeepOldCopy(entry.target, *full, ReadWhole(entry.temporary), copy_failed);
    }
    if (error == 0 && !entry.failed) {
      if (replace_hook_) replace_hook_(entry.target);
      error = CommitTemporary(entry.temporary, entry.target);
      if (error == 0 && entry.durable) SyncFolder(entry.target.parent_path());
    } else {
      std::error_code ec;
      fs::remove(entry.temporary, ec);  // the old file stands as it was
    }
  }
  if (error != 0 && failed_file != nullptr) *failed_file = copy_failed.empty() ? entry.dos_path : copy_failed;
  return error;
}

Files::OpenFile* Files::Entry(int number) {
  if (number < kFirstNumber || number > kLastNumber || !open_[number]) {
    errors_.Raise(kBadFileNameOrNumber);
    return nullptr;
  }
  return open_[number].get();
}

void Files::Open(int number, std::string_view dos_path, FileMode mode) {
  if (number < kFirstNumber || number > kLastNumber) return errors_.Raise(kBadFileNameOrNumber, dos_path);
  if (open_[number]) return errors_.Raise(kFileAlreadyOpen, dos_path);
  // An output whose name the drive refuses is never passed over: the program
  // would go on to report a file it never wrote.
  const bool writes = mode == FileMode::kOutput || mode == FileMode::kAppend;
  bool through_link = false;
  const auto host =
      writes ? drive_.TryResolve(dos_path, &through_link) : drive_.Resolve(dos_path, &through_link);
  if (!host) {
    if (writes) errors_.Fail(kBadFileName, dos_path);
    return;
  }
  if (IsNoFile(*host)) return errors_.Raise(kPathFileAccessError, dos_path);

  auto entry = std::make_unique<OpenFile>();
  entry->mode = mode;
  entry->target = *host;
  entry->through_link = through_link;
  // One file open for writing under two numbers would lose one of them.
  for (const auto& other : open_) {
    if (!other || (mode == FileMode::kInput && other->mode == FileMode::kInput)) continue;
    if (other->SameFile(*entry)) return errors_.Raise(kFileAlreadyOpen, dos_path);
  }

  // Every file is opened close-on-exec ("e", O_CLOEXEC): the print command,
  // the editor and the next program must not inherit it.
  entry->dos_path = dos_path;
  switch (mode) {
    case FileMode::kInput:
      entry->file = std::fopen(host->c_str(), "rbe");
      if (entry->file == nullptr)
        return errors_.Raise(errno == ENOENT ? MissingError(*host) : ErrorOf(errno), dos_path);
      break;
    case FileMode::kOutput:
      if (const int error = ReplaceableError(*host); error != 0) return errors_.Raise(error, dos_path);
      entry->file = CreateTemporaryBeside(*host, entry->temporary);
      if (entry->file == nullptr) return errors_.Raise(ErrorOf(errno), dos_path);
      entry->durable = IsDurable(dos_path);
      entry->kept_when_unchanged = entry->durable || IsKeptWhenUnchanged(dos_path);
      break;
    case FileMode::kAppend:
      entry->file = std::fopen(host->c_str(), "abe");
      if (entry->file == nullptr)
        return errors_.Raise(errno == ENOENT ? MissingError(*host) : ErrorOf(errno), dos_path);
      break;
    case FileMode::kBinary: {
      int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      const char* how = "r+b";
      // A file that may only be read can still be read raw.
      if (fd < 0 && (errno == EACCES || errno == EROFS) && IsPresent(*host)) {
        fd = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
        how = "rb";
      }
      if (fd < 0) return errors_.Raise(errno == ENOENT ? MissingError(*host) : ErrorOf(errno), dos_path);
      entry->file = ::fdopen(fd, how);
      if (entry->file == nullptr) {
        const int error = ErrorOf(errno);
        ::close(fd);
        return errors_.Raise(error, dos_path);
      }
      break;
    }
  }
  open_[number] = std::move(entry);
}

void Files::Close(int number) {
  if (number < kFirstNumber || number > kLastNumber) return errors_.Raise(kBadFileNameOrNumber);
  if (!open_[number]) return;  // closing a number not in use is no error
  std::unique_ptr<OpenFile> entry = std::move(open_[number]);
  std::string failed_file;
  if (const int error = Finish(*entry, false, &failed_file); error != 0) errors_.Raise(error, failed_file);
}

void Files::CloseAll() {
  // Everything is closed before an error is reported, so nothing stays open.
  int first_error = 0;
  std::string first_file;
  for (auto& slot : open_) {
    if (!slot) continue;
    std::unique_ptr<OpenFile> entry = std::move(slot);
    std::string failed_file;
    const int error = Finish(*entry, false, &failed_file);
    if (first_error == 0 && error != 0) {
      first_error = error;
      first_file = failed_file;
    }
  }
  if (first_error != 0) errors_.Raise(first_error, first_file);
}

void Files::DiscardAll() {
  // The work cut short will not report what it kept, nor replace what it marked.
  keep_marked_.clear();
  kept_.clear();
  for (auto& slot : open_) {
    if (!slot) continue;
    std::unique_ptr<OpenFile> entry = std::move(slot);
    Finish(*entry, true);  // an output's temporary is removed, not renamed
  }
}

void Files::CloseTogether(std::initializer_list<int> numbers) {
  const auto in_use = [this](int number) {
    return number >= kFirstNumber && number <= kLastNumber && open_[number] != nullptr;
  };
  int first_error = 0;
  std::string failed_path;
  const auto note = [&first_error, &failed_path](int error, const std::string& file) {
    if (error == 0 || first_error != 0) return;
    first_error = error;
    failed_path = file;
  };
  for (const int number : numbers) {
    if (!in_use(number) || open_[number]->mode != FileMode::kOutput) continue;
    OpenFile& entry = *open_[number];
    const int error = Flush(entry);
    note(error == 0 && entry.failed ? kDeviceIoError : error, entry.dos_path);
  }
  for (const int number : numbers) {
    if (!in_use(number)) continue;
    std::unique_ptr<OpenFile> entry = std::move(open_[number]);
    std::string failed_file;
    const int error = Finish(*entry, first_error != 0, &failed_file);
    note(error, failed_file);
  }
  if (first_error != 0) errors_.Raise(first_error, failed_path);
}

void Files::CloseAsSet(std::initializer_list<int> numbers, const std::vector<std::string>& removals) {
  const auto in_use = [this](int number) {
    return number >= kFirstNumber && number <= kLastNumber && open_[number] != nullptr;
  };
  int first_error = 0;
  std::string failed_path;
  const auto note = [&first_error, &failed_path](int error, const std::string& file) {
    if (error == 0 || first_error != 0) return;
    first_error = error;
    failed_path = file;
  };
  // Every output written out whole, and its file closed, before anything is put in place.
  std::vector<std::unique_ptr<OpenFile>> outputs;
  for (const int number : numbers) {
    if (!in_use(number)) continue;
    if (open_[number]->mode != FileMode::kOutput) {
      std::unique_ptr<OpenFile> entry = std::move(open_[number]);
      std::string failed_file;
      const int error = Finish(*entry, false, &failed_file);
      note(error, failed_file);
      continue;
    }
    std::unique_ptr<OpenFile> entry = std::move(open_[number]);
    int error = Flush(*entry);
    if (error == 0 && entry->failed) error = kDeviceIoError;
    if (error == 0 && entry->durable) error = SyncFile(entry->file, entry->target);
    if (std::fclose(entry->file) != 0 && error == 0) error = ErrorOf(errno);
    entry->file = nullptr;
    note(error, entry->dos_path);
    outputs.push_back(std::move(entry));
  }
  const auto discard = [&outputs] {
    for (const auto& entry : outputs) {
      std::error_code ec;
      fs::remove(entry->temporary, ec);  // the old files stand as they were
    }
  };
  if (first_error != 0) {
    discard();
    return errors_.Raise(first_error, failed_path);
  }

  std::string journal_text;
  std::vector<fs::path> gone;
  for (const auto& entry : outputs) {
    journal_text += "R\t" + entry->temporary.string() + "\t" + entry->target.string() + "\n";
  }
  for (const std::string& dos_path : removals) {
    const auto host = drive_.TryResolve(dos_path);
    if (!host || !IsPresent(*host) || IsFolder(*host)) continue;
    journal_text += "D\t" + host->string() + "\n";
    gone.push_back(*host);
  }
  if (outputs.empty() && gone.empty()) return;
  const fs::path folder = outputs.empty() ? gone.front().parent_path() : outputs.front()->target.parent_path();
  const fs::path journal = folder / (kSetJournalPrefix + std::to_string(::getpid()));
  // The journal takes its place whole, or not at all: before it does, a kill
  // leaves the old set and stray temporaries that the next start sweeps.
  fs::path journal_temporary;
  std::FILE* file = CreateTemporaryBeside(journal, journal_temporary);
  int error = file == nullptr ? ErrorOf(errno) : Put(file, journal_text.data(), journal_text.size());
  if (file != nullptr && std::fclose(file) != 0 && error == 0) error = ErrorOf(errno);
  if (error == 0) {
    if (replace_hook_) replace_hook_(journal);
    if (std::rename(journal_temporary.c_str(), journal.c_str()) != 0) error = ErrorOf(errno);
  }
  if (error != 0) {
    std::error_code ec;
    if (file != nullptr) fs::remove(journal_temporary, ec);
    discard();
    return errors_.Raise(error, outputs.empty() ? std::string() : outputs.front()->dos_path);
  }
  for (const auto& entry : outputs) {
    if (replace_hook_) replace_hook_(entry->target);
    ApplySetStep(entry->temporary.string(), entry->target.string());
  }
  for (const fs::path& target : gone) {
    if (replace_hook_) replace_hook_(target);
    ApplySetStep("", target.string());
  }
  std::set<fs::path> folders;
  for (const auto& entry : outputs) {
    if (entry->durable) folders.insert(entry->target.parent_path());
  }
  for (const fs::path& synced : folders) SyncFolder(synced);
  ::unlink(journal.c_str());
}

namespace {

// Before a binary file turns from reading to writing or back, C wants a seek.
void Turn(std::FILE* file, bool& reading, bool to_reading) {
  if (reading != to_reading) std::fseek(file, 0, SEEK_CUR);
  reading = to_reading;
}

// The file's length as it stands on the disk (binary writes are flushed as
// they are made; a stream being read is never flushed, which would lose its place).
long SizeOf(std::FILE* file) {
  struct stat info {};
  if (::fstat(::fileno(file), &info) != 0) return 0;
  return static_cast<long>(info.st_size);
}

}  // namespace

Files::OpenFile* Files::ReadEntry(int number) {
  OpenFile* entry = Entry(number);
  if (entry == nullptr) return nullptr;
  if (entry->mode != FileMode::kInput && entry->mode != FileMode::kBinary) {
    errors_.Raise(kBadFileMode);
    return nullptr;
  }
  Turn(entry->file, entry->reading, true);
  return entry;
}

std::string Files::ReadLine(int number) {
  OpenFile* entry = ReadEntry(number);
  if (entry == nullptr) return "";
  // One thread reads: the stream's lock is not needed for every character.
  int c = ::getc_unlocked(entry->file);
  if (c == EOF) {
    const bool broken = std::ferror(entry->file) != 0;
    std::clearerr(entry->file);
    errors_.Raise(broken ? kDeviceIoError : kInputPastEnd, entry->dos_path);
    return "";
  }
  std::string line;
  for (; c != EOF; c = ::getc_unlocked(entry->file)) {
    if (c == '\n') break;
    if (c == '\r') {
      const int next = ::getc_unlocked(entry->file);
      if (next != '\n' && next != EOF) std::ungetc(next, entry->file);
      break;
    }
    line += static_cast<char>(c);
  }
  std::clearerr(entry->file);
  return line;
}

std::string Files::ReadBytes(int number, std::size_t count) {
  OpenFile* entry = ReadEntry(number);
  if (entry == nullptr) return "";
  const long here = std::ftell(entry->file);
  const long size = SizeOf(entry->file);
  if (here < 0 || static_cast<unsigned long>(size - std::min(here, size)) < count) {
    errors_.Raise(kInputPastEnd, entry->dos_path);
    return "";
  }
  std::string bytes(count, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, count, entry->file);
  if (got != count) {
    std::clearerr(entry->file);
    std::fseek(entry->file, here, SEEK_SET);
    errors_.Raise(kDeviceIoError, entry->dos_path);
    return "";
  }
  return bytes;
}

void Files::Write(int number, std::string_view text, bool end_line) {
  OpenFile* entry = Entry(number);
  if (entry == nullptr) return;
  if (entry->mode == FileMode::kInput) return errors_.Raise(kBadFileMode, entry->dos_path);
  if (entry->mode == FileMode::kBinary) {
    // Raw bytes go to the disk at once: the file may be read back in between.
    Turn(entry->file, entry->reading, false);
    std::string data(text);
    if (end_line) data += kLineEnd;
    if (const int error = Put(entry->file, data.data(), data.size()); error != 0)
      return errors_.Raise(error, entry->dos_path);
    return;
  }
  // After a reported write error the output is lost: it will not replace the old file.
  if (entry->mode == FileMode::kOutput && entry->failed) return;
  entry->pending.append(text);
  if (end_line) entry->pending.append(kLineEnd);
  if (entry->pending.size() >= kWriteBuffer) {
    if (const int error = Flush(*entry); error != 0) return errors_.Raise(error, entry->dos_path);
  }
}

bool Files::AtEnd(int number) {
  OpenFile* entry = Entry(number);
  if (entry == nullptr) return false;
  if (entry->mode != FileMode::kInput && entry->mode != FileMode::kBinary) return true;
  Turn(entry->file, entry->reading, true);
  const int c = ::getc_unlocked(entry->file);
  if (c == EOF) {
    std::clearerr(entry->file);
    return true;
  }
  std::ungetc(c, entry->file);
  return false;
}

long Files::Length(int number) {
  OpenFile* entry = Entry(number);
  if (entry == nullptr) return 0;
  return SizeOf(entry->file) + static_cast<long>(entry->pending.size());
}

bool Files::Exists(std::string_view dos_path) {
  const auto host = drive_.TryResolve(dos_path);
  if (!host) return false;
  std::error_code ec;
  return fs::is_regular_file(*host, ec);
}

void Files::Delete(std::string_view dos_path) {
  bool through_link = false;
  const auto host = drive_.Resolve(dos_path, &through_link);
  if (!host) return;
  if (!IsPresent(*host)) return errors_.Raise(MissingError(*host), dos_path);
  if (IsFolder(*host)) return errors_.Raise(kPathFileAccessError, dos_path);
  OpenFile gone;
  gone.mode = FileMode::kInput;
  gone.target = *host;
  gone.through_link = through_link;
  for (const auto& other : open_) {
    if (other && other->SameFile(gone)) return errors_.Raise(kFileAlreadyOpen, dos_path);
  }
  // DOS will not delete a read-only file; Linux would, the folder permitting.
  if (::access(host->c_str(), W_OK) != 0) return errors_.Raise(ErrorOf(errno), dos_path);
  if (::unlink(host->c_str()) != 0) errors_.Raise(ErrorOf(errno), dos_path);
}

void Files::MakeDirectory(std::string_view dos_path) {
  const auto host = drive_.Resolve(dos_path);
  if (!host) return;
  if (IsPresent(*host)) return errors_.Raise(kPathFileAccessError, dos_path);
  if (!IsFolder(host->parent_path())) return errors_.Raise(kPathNotFound, dos_path);
  if (::mkdir(host->c_str(), 0777) != 0)
    errors_.Raise(errno == EEXIST ? kPathFileAccessError : ErrorOf(errno), dos_path);
}

void Files::RewriteLines(std::string_view dos_path, const std::vector<std::string>& lines) {
  const auto host = drive_.TryResolve(dos_path);
  if (!host) errors_.Fail(kBadFileName, dos_path);  // an output is never passed over, as Open says
  std::string text;
  for (const std::string& line : lines) text += line + kLineEnd;
  if (const auto full = TakeKeepMark(dos_path)) {
    std::string copy_failed;
    if (const int error = KeepOldCopy(*host, *full, text, copy_failed); error != 0)
      return errors_.Raise(error, copy_failed.empty() ? std::string(dos_path) : copy_failed);
  }
  const bool durable = IsDurable(dos_path);
  if (const int error = ReplaceWhole(*host, text, durable, durable || IsKeptWhenUnchanged(dos_path));
      error != 0)
    errors_.Raise(error, dos_path);
}

void Files::KeepReplaced(std::string_view dos_path) {
  if (const auto full = drive_.FullPath(dos_path)) keep_marked_.push_back(Upper(*full));
}

std::vector<Files::KeptCopy> Files::TakeKeptCopies() {
  return std::exchange(kept_, {});
}

std::optional<std::string> Files::TakeKeepMark(std::string_view dos_path) {
  if (keep_marked_.empty()) return std::nullopt;
  auto full = drive_.FullPath(dos_path);
  if (!full) return std::nullopt;
  *full = Upper(*full);
  const auto marked = std::find(keep_marked_.begin(), keep_marked_.end(), *full);
  if (marked == keep_marked_.end()) return std::nullopt;
  keep_marked_.erase(marked);  // the mark is for one replacement
  return full;
}

int Files::KeepOldCopy(const fs::path& target, const std::string& full_path,
                       const std::optional<std::string>& new_bytes, std::string& failed_file) {
  std::error_code ec;
  if (!fs::is_regular_file(target, ec)) return 0;  // nothing there to lose
  const std::optional<std::string> old_bytes = ReadWhole(target);
  if (!old_bytes || !new_bytes) return ErrorOf(errno);
  if (*old_bytes == *new_bytes) return 0;

  const std::size_t slash = full_path.rfind('\\');
  const std::string kept_name = KeptCopyName(full_path.substr(slash + 1));
  const std::string kept_path = full_path.substr(0, slash + 1) + kept_name;
  const auto kept_host = drive_.TryResolve(kept_path);
  if (!kept_host) {
    failed_file = kept_path;
    return kBadFileName;
  }
  if (const int error = ReplaceWhole(*kept_host, *old_bytes, false, false); error != 0) {
    failed_file = kept_path;
    return error;
  }
  kept_.push_back({full_path, kept_name});
  return 0;
}

int Files::ReplaceWhole(const fs::path& target, const std::string& text, bool durable,
                        bool kept_when_unchanged) {
  if (const int error = ReplaceableError(target); error != 0) return error;
  if (kept_when_unchanged && HoldsAlready(target, text)) return 0;  // no rename, nothing to sync
  fs::path temporary;
  std::FILE* file = CreateTemporaryBeside(target, temporary);
  if (file == nullptr) return ErrorOf(errno);
  int error = Put(file, text.data(), text.size());
  if (error == 0 && durable) error = SyncFile(file, target);
  if (std::fclose(file) != 0 && error == 0) error = ErrorOf(errno);
  if (error != 0) {
    std::error_code ec;
    fs::remove(temporary, ec);
    return error;
  }
  if (replace_hook_) replace_hook_(target);
  error = CommitTemporary(temporary, target);
  if (error == 0 && durable) SyncFolder(target.parent_path());
  return error;
}

void Files::MakeDurable(std::string_view dos_path) {
  if (const auto full = drive_.FullPath(dos_path)) durable_.push_back(Upper(*full));
}

void Files::KeepWhenUnchanged(std::string_view dos_path) {
  if (const auto full = drive_.FullPath(dos_path)) unchanged_kept_.push_back(Upper(*full));
}

bool Files::IsKeptWhenUnchanged(std::string_view dos_path) {
  if (unchanged_kept_.empty()) return false;
  const auto full = drive_.FullPath(dos_path);
  return full && std::find(unchanged_kept_.begin(), unchanged_kept_.end(), Upper(*full)) != unchanged_kept_.end();
}

bool Files::IsDurable(std::string_view dos_path) {
  if (durable_.empty()) return false;
  const auto full = drive_.FullPath(dos_path);
  return full && std::find(durable_.begin(), durable_.end(), Upper(*full)) != durable_.end();
}

int Files::SyncFile(std::FILE* file, const fs::path& target) {
  if (sync_hook_) sync_hook_(target);
  // A file system that cannot sync (EINVAL) has nothing more to give.
  if (::fsync(::fileno(file)) != 0 && errno != EINVAL) return ErrorOf(errno);
  return 0;
}

void Files::SyncFolder(const fs::path& folder) {
  if (sync_hook_) sync_hook_(folder);
  // The rename has happened: a folder that cannot be synced changes nothing more.
  qd::SyncFolder(folder);
}

std::vector<std::string> Files::ReadLines(std::string_view dos_path) {
  const auto host = drive_.Resolve(dos_path);
  if (!host) return {};
  if (IsNoFile(*host)) {
    errors_.Raise(kPathFileAccessError, dos_path);
    return {};
  }
  std::FILE* file = std::fopen(host->c_str(), "rbe");
  if (file == nullptr) {
    errors_.Raise(errno == ENOENT ? MissingError(*host) : ErrorOf(errno), dos_path);
    return {};
  }
  std::string text;
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  const bool broken = std::ferror(file) != 0;
  std::fclose(file);
  if (broken) {
    errors_.Raise(kDeviceIoError, dos_path);
    return {};
  }
  return SplitLines(text);
}

std::vector<std::string> Files::Listing(std::string_view pattern, std::string* dos_folder,
                                        unsigned long long* bytes_free) {
  const auto where = drive_.ResolvePattern(pattern);
  if (!where) return {};
  const std::string wanted = Expand83(where->name);

  struct Found {
    std::string name;
    bool folder;
  };
  std::vector<Found> found;
  std::vector<std::string> host_names;
  std::error_code ec;
  fs::directory_iterator it(where->folder, ec);
  if (!ec) {
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      host_names.push_back(it->path().filename().string());
    }
  }
  // Long names are listed by their aliases, as DOS shows them.
  for (const ShortName& name : ShortNames(host_names)) {
    if (!WildcardMatch(wanted, Expand83(name.dos_name))) continue;
    std::error_code kind_ec;
    found.push_back({name.dos_name, fs::is_directory(where->folder / name.host_name, kind_ec)});
  }
  // DOS knows one name per file: of names that differ only in case, one shows.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const Found& a, const Found& b) { return a.name == b.name; }),
              found.end());
  if (found.empty()) {
    // A folder that is not there has no matching files either.
    errors_.Raise(kFileNotFound);
    return {};
  }

  std::vector<std::string> fields;
  for (const Found& entry : found) fields.push_back(ListingField(entry.name, entry.folder));
  if (dos_folder != nullptr) *dos_folder = where->dos_folder;
  if (bytes_free != nullptr) {
    const auto space = fs::space(where->folder, ec);
    *bytes_free = ec ? 0 : static_cast<unsigned long long>(space.available);
  }
  return fields;
}

std::vector<std::string> Files::ListingEntries(std::string_view pattern) {
  return Listing(pattern, nullptr, nullptr);
}

}  // namespace qd
