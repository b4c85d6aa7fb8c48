#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "tests/support/temp_drive_root.h"

namespace fs = std::filesystem;
using qd::FileMode;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  // The number a call raised (0 for none), with the handler resuming.
  int Raised(const std::function<void()>& call) {
    int raised = 0;
    errors.SetHandler([&raised](int number) {
      raised = number;
      return qd::ErrorAction::kResume;
    });
    call();
    errors.SetHandler(nullptr);
    return raised;
  }

  // Every name in C:\PIC, hidden ones too, so a stray temporary shows.
  std::vector<std::string> PicFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root.Path() / "C" / "PIC"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  qdtest::TempDriveRoot root;
  qd::RuntimeErrors errors;
  qd::Drive drive{root.Path(), errors};
  qd::Files files{drive, errors};
};

TEST_F(FilesTest, WritesDosTextLines) {
  files.Open(1, "C:\\PIC\\OUT.TXT", FileMode::kOutput);
  files.Write(1, "first");
  files.Write(1, "se", false);
  files.Write(1, "cond");
  files.Write(1, "");
  files.Close(1);
  EXPECT_EQ(root.Read("C:\\PIC\\OUT.TXT"), "first\r\nsecond\r\n\r\n");

  files.Open(2, "OUT.TXT", FileMode::kAppend);
  files.Write(2, "more");
  files.Close(2);
  EXPECT_EQ(root.Read("C:\\PIC\\OUT.TXT"), "first\r\nsecond\r\n\r\nmore\r\n");
}

TEST_F(FilesTest, ReadsEveryLineEndAndALastLineWithoutOne) {
  root.Write("C:\\PIC\\IN.TXT", "one\r\ntwo\nthree\r\n\r\nlast");
  files.Open(1, "c:\\pic\\in.txt", FileMode::kInput);
  std::vector<std::string> lines;
  while (!files.AtEnd(1)) lines.push_back(files.ReadLine(1));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "last"}));
  EXPECT_EQ(Raised([&] { EXPECT_EQ(files.ReadLine(1), ""); }), qd::kInputPastEnd);
  EXPECT_THROW(files.ReadLine(1), qd::RuntimeError);
  files.Close(1);

  EXPECT_EQ(files.ReadLines("IN.TXT"), lines);
  root.Write("C:\\PIC\\ENDED.TXT", "a\r\nb\r\n");
  EXPECT_EQ(files.ReadLines("ENDED.TXT"), (std::vector<std::string>{"a", "b"}));
  root.Write("C:\\PIC\\EMPTY.TXT", "");
  EXPECT_TRUE(files.ReadLines("EMPTY.TXT").empty());
  files.Open(1, "EMPTY.TXT", FileMode::kInput);
  EXPECT_TRUE(files.AtEnd(1));
  EXPECT_EQ(Raised([&] { files.ReadLine(1); }), qd::kInputPastEnd);
}

TEST_F(FilesTest, ReadsBytesAndReports62WhenTooFewRemain) {
  root.Write("C:\\PIC\\CODE.OBJ", std::string("\x28\x05\x00\x00\r\n", 6));
  files.Open(3, "CODE.OBJ", FileMode::kBinary);
  EXPECT_EQ(files.Length(3), 6);
  EXPECT_EQ(files.ReadBytes(3, 2), "\x28\x05");
  EXPECT_EQ(Raised([&] { EXPECT_EQ(files.ReadBytes(3, 5), ""); }), qd::kInputPastEnd);
  EXPECT_EQ(files.ReadBytes(3, 4), std::string("\x00\x00\r\n", 4));  // the failed read took nothing
  EXPECT_TRUE(files.AtEnd(3));
  EXPECT_EQ(files.ReadBytes(3, 0), "");
}

TEST_F(FilesTest, BinaryCreatesAMissingFileAndWritesRaw) {
  EXPECT_FALSE(files.Exists("NEW.BIN"));
  files.Open(1, "NEW.BIN", FileMode::kBinary);
  EXPECT_TRUE(files.Exists("NEW.BIN"));  // the classic existence test relies on this
  EXPECT_EQ(files.Length(1), 0);
  EXPECT_TRUE(files.AtEnd(1));
  files.Write(1, "AB", false);
  EXPECT_EQ(files.Length(1), 2);
  files.Close(1);
  EXPECT_EQ(root.Read("C:\\PIC\\NEW.BIN"), "AB");

  // Reads and writes share one position.
  root.Write("C:\\PIC\\MIX.BIN", "ABCD");
  files.Open(2, "MIX.BIN", FileMode::kBinary);
  EXPECT_EQ(files.ReadBytes(2, 1), "A");
  files.Write(2, "x", false);
  EXPECT_EQ(files.ReadBytes(2, 1), "C");
  EXPECT_EQ(files.ReadLine(2), "D");
  files.Close(2);
  EXPECT_EQ(root.Read("C:\\PIC\\MIX.BIN"), "AxCD");
}

TEST_F(FilesTest, LengthOnEveryMode) {
  root.Write("C:\\PIC\\SIX.TXT", "12345\n");
  files.Open(1, "SIX.TXT", FileMode::kInput);
  files.Open(2, "SEVEN.TXT", FileMode::kOutput);
  files.Write(2, "abcde");
  files.Open(3, "APP.TXT", FileMode::kAppend);
  files.Write(3, "x", false);
  EXPECT_EQ(files.Length(1), 6);
  EXPECT_EQ(files.Length(2), 7);
  EXPECT_EQ(files.Length(3), 1);
}

TEST_F(FilesTest, OutputReplacesTheFileOnlyWhenClosed) {
  root.WriteLines("C:\\PIC\\QDFILE.TXT", {"old"});
  files.Open(1, "QDFILE.TXT", FileMode::kOutput);
  files.Write(1, "new");
  EXPECT_EQ(root.Read("C:\\PIC\\QDFILE.TXT"), "old\r\n");  // no half file ever stands
  files.Close(1);
  EXPECT_EQ(root.Read("C:\\PIC\\QDFILE.TXT"), "new\r\n");
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"QDFILE.TXT"});

  // An existing name in another case is that file, and keeps its name.
  files.Open(1, "qdfile.txt", FileMode::kOutput);
  files.Write(1, "again");
  files.CloseAll();
  EXPECT_EQ(root.Read("C:\\PIC\\QDFILE.TXT"), "again\r\n");
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"QDFILE.TXT"});
}

// The new file takes the old one's place in one step: the old file itself is
// never written (a second name of it keeps its bytes), its mode carries
// over, and nothing is left under a temporary's name.
TEST_F(FilesTest, ANewFileTakesTheOldOnesPlaceWhole) {
  root.WriteLines("C:\\PIC\\QDTEST1.LST", {"old"});
  const fs::path lst = root.Path() / "C" / "PIC" / "QDTEST1.LST";
  fs::permissions(lst, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_hard_link(lst, root.Path() / "C" / "OLD.LST");
  for (const char* text : {"new", "newer"}) {
    files.Open(1, "QDTEST1.LST", FileMode::kOutput);
    files.Write(1, text);
    files.Close(1);
    EXPECT_EQ(root.Read("C:\\PIC\\QDTEST1.LST"), std::string(text) + "\r\n");
  }
  EXPECT_EQ(root.Read("C:\\OLD.LST"), "old\r\n");
  EXPECT_EQ(fs::status(lst).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"QDTEST1.LST"});
}

TEST_F(FilesTest, DiscardAllAfterAnErrorKeepsTheOldFiles) {
  root.WriteLines("C:\\PIC\\QDTEMP.LST", {"last good listing"});
  files.Open(1, "QDTEMP.LST", FileMode::kOutput);
  files.Write(1, "half");
  files.Open(2, "LOG.TXT", FileMode::kAppend);
  files.Write(2, "appended");
  files.DiscardAll();
  EXPECT_EQ(root.Read("C:\\PIC\\QDTEMP.LST"), "last good listing\r\n");
  EXPECT_EQ(root.Read("C:\\PIC\\LOG.TXT"), "appended\r\n");  // written in place already
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"LOG.TXT", "QDTEMP.LST"}));
  files.Open(1, "QDTEMP.LST", FileMode::kInput);  // every number is free again
  EXPECT_EQ(errors.Last(), 0);
}

// Output is gathered before it goes to the disk: a full disk shows at the write
// that fills the buffer or at the close, and the old file stands either way.
TEST_F(FilesTest, AFullDiskIsReportedAtTheFlushOrTheCloseAndTheOldFileStands) {
  root.WriteLines("C:\\PIC\\OUT.TXT", {"old"});
  files.SimulateDiskSpace(100);
  files.Open(1, "OUT.TXT", FileMode::kOutput);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Raised([&] { files.Write(1, "ten bytes"); }), 0);
  EXPECT_EQ(files.Length(1), 20 * 11);
  EXPECT_EQ(Raised([&] { files.Close(1); }), qd::kDiskFull);
  EXPECT_EQ(root.Read("C:\\PIC\\OUT.TXT"), "old\r\n");

  files.Open(1, "OUT.TXT", FileMode::kOutput);
  EXPECT_EQ(Raised([&] { files.Write(1, std::string(70000, 'x')); }), qd::kDiskFull);
  EXPECT_EQ(Raised([&] { files.Write(1, "more"); }), 0);  // reported once; the file is lost
  EXPECT_EQ(Raised([&] { files.CloseAll(); }), 0);
  EXPECT_EQ(root.Read("C:\\PIC\\OUT.TXT"), "old\r\n");
  EXPECT_EQ(Raised([&] { files.RewriteLines("C:\\PIC\\OUT.TXT", {"new"}); }), qd::kDiskFull);
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"OUT.TXT"});

  files.SimulateDiskSpace(-1);
  files.Open(1, "OUT.TXT", FileMode::kOutput);
  files.Write(1, std::string(70000, 'x'));
  files.Write(1, "end");
  files.Close(1);
  EXPECT_EQ(root.Read("C:\\PIC\\OUT.TXT"), std::string(70000, 'x') + "\r\nend\r\n");
}

// Outputs closed together replace their old files only when every one of them
// could be written out: a full disk at the last leaves all of them old.
TEST_F(FilesTest, OutputsClosedTogetherGoInAllOrNone) {
  for (const char* name : {"C:\\PIC\\A.TXT", "C:\\PIC\\B.TXT", "C:\\PIC\\C.TXT"})
    root.WriteLines(name, {"old"});
  const auto write_all = [this] {
    files.Open(1, "A.TXT", FileMode::kOutput);
    files.Open(2, "B.TXT", FileMode::kOutput);
    files.Open(5, "C.TXT", FileMode::kOutput);
    files.Write(1, "new a");
    files.Write(2, "new b");
    files.Write(5, "new c");
  };
  files.SimulateDiskSpace(2 * 7 + 3);
  write_all();
  EXPECT_EQ(Raised([&] { files.CloseTogether({1, 2, 3, 5}); }), qd::kDiskFull);
  for (const char* name : {"C:\\PIC\\A.TXT", "C:\\PIC\\B.TXT", "C:\\PIC\\C.TXT"})
    EXPECT_EQ(root.Read(name), "old\r\n") << name;
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT"}));
  EXPECT_EQ(Raised([&] { files.Close(1); }), 0);  // all of them are closed

  files.SimulateDiskSpace(-1);
  write_all();
  EXPECT_EQ(Raised([&] { files.CloseTogether({5, 2, 1}); }), 0);
  EXPECT_EQ(root.Read("C:\\PIC\\A.TXT"), "new a\r\n");
  EXPECT_EQ(root.Read("C:\\PIC\\C.TXT"), "new c\r\n");
}

TEST_F(FilesTest, WhatIsStillOpenIsCommittedWhenTheServicesEnd) {
  {
    qd::Files other(drive, errors);
    other.Open(4, "LAST.TXT", FileMode::kOutput);
    other.Write(4, "kept");
  }
  EXPECT_EQ(root.Read("C:\\PIC\\LAST.TXT"), "kept\r\n");
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"LAST.TXT"});
}

// A print command or an editor started while files are open must not inherit them.
TEST_F(FilesTest, OpenFilesAreNotInheritedByStartedCommands) {
  root.Write("C:\\PIC\\IN.TXT", "in\r\n");
  files.Open(1, "IN.TXT", FileMode::kInput);
  files.Open(2, "OUT.TXT", FileMode::kOutput);
  files.Open(3, "LOG.TXT", FileMode::kAppend);
  files.Open(4, "RAW.BIN", FileMode::kBinary);
  int inside_root = 0;
  const std::string prefix = fs::canonical(root.Path()).string() + "/";
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (ec || target.string().rfind(prefix, 0) != 0) continue;
    ++inside_root;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << target;
  }
  EXPECT_EQ(inside_root, 4);
  files.CloseAll();
}

TEST_F(FilesTest, RewriteLinesIsWholeAndLeavesNoTemporary) {
  root.WriteLines("C:\\PIC\\QDDEFALT.TXT", {"a", "b", "c"});
  files.RewriteLines("c:\\pic\\qddefalt.txt", {"x", "", "z"});
  EXPECT_EQ(root.Read("C:\\PIC\\QDDEFALT.TXT"), "x\r\n\r\nz\r\n");
  files.RewriteLines("C:\\PIC\\NEW.TXT", {});
  EXPECT_EQ(root.Read("C:\\PIC\\NEW.TXT"), "");
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"NEW.TXT", "QDDEFALT.TXT"}));

  fs::create_directory(root.Path() / "C" / "PIC" / "SUB");
  EXPECT_EQ(Raised([&] { files.RewriteLines("SUB", {"x"}); }), qd::kPathFileAccessError);
  EXPECT_EQ(Raised([&] { files.RewriteLines("NOWHERE\\X.TXT", {"x"}); }), qd::kPathNotFound);
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"NEW.TXT", "QDDEFALT.TXT", "SUB"}));
}

// A durable file is synced, the file before its rename and then its folder,
// whichever way it is written and however its name is spelt; other outputs,
// and an output that failed, are not.
TEST_F(FilesTest, DurableFilesAreSyncedBeforeTheyReplaceTheOldOnes) {
  std::vector<fs::path> synced;
  files.OnSync([&synced](const fs::path& path) { synced.push_back(path); });
  files.MakeDurable("C:\\PIC\\QDFILE.TXT");
  const fs::path pic = root.Path() / "C" / "PIC";
  const std::vector<fs::path> file_then_folder = {pic / "QDFILE.TXT", pic};

  files.RewriteLines("C:\\PIC\\QDFILE.TXT", {"a"});
  EXPECT_EQ(synced, file_then_folder);
  synced.clear();
  files.Open(1, "qdfile.txt", FileMode::kOutput);  // relative, in another case
  files.Write(1, "b");
  files.Close(1);
  EXPECT_EQ(synced, file_then_folder);
  EXPECT_EQ(root.Read("C:\\PIC\\QDFILE.TXT"), "b\r\n");

  synced.clear();
  files.RewriteLines("C:\\PIC\\QDTEMP.LST", {"a"});
  files.Open(1, "C:\\PIC\\OUT.OBJ", FileMode::kOutput);
  files.Write(1, "b");
  files.Close(1);
  files.SimulateDiskSpace(0);
  EXPECT_EQ(Raised([&] { files.RewriteLines("C:\\PIC\\QDFILE.TXT", {"lost"}); }), qd::kDiskFull);
  EXPECT_EQ(synced, std::vector<fs::path>{});
  EXPECT_EQ(root.Read("C:\\PIC\\QDFILE.TXT"), "b\r\n");
}

// A work file written again as it stands is left alone: no rename, no sync,
// and no temporary left behind; a changed byte replaces it as ever, and so
// does the same text to an output that is no work file.
TEST_F(FilesTest, AWorkFileRewrittenAsItStandsIsLeftAlone) {
  std::vector<fs::path> synced;
  files.OnSync([&synced](const fs::path& path) { synced.push_back(path); });
  files.MakeDurable("C:\\PIC\\QDFILE.TXT");
  files.KeepWhenUnchanged("C:\\PIC\\QD2.BAT");
  const std::vector<std::string> record = {"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "0"};
  const auto inode = [this](const char* name) {
    struct stat info {};
    return ::stat((root.Path() / "C" / "PIC" / name).c_str(), &info) == 0 ? info.st_ino : 0;
  };
  for (const char* name : {"C:\\PIC\\QDFILE.TXT", "C:\\PIC\\QD2.BAT", "C:\\PIC\\OUT.LST"})
    files.RewriteLines(name, record);
  const auto record_inode = inode("QDFILE.TXT"), batch_inode = inode("QD2.BAT"),
             listing_inode = inode("OUT.LST");
  synced.clear();
  for (const char* name : {"C:\\PIC\\QDFILE.TXT", "C:\\PIC\\QD2.BAT", "C:\\PIC\\OUT.LST"})
    files.RewriteLines(name, record);
  files.Open(1, "QDFILE.TXT", FileMode::kOutput);
  for (const std::string& line : record) files.Write(1, line);
  files.Close(1);
  EXPECT_EQ(synced, std::vector<fs::path>{});
  EXPECT_EQ(inode("QDFILE.TXT"), record_inode);
  EXPECT_EQ(inode("QD2.BAT"), batch_inode);
  EXPECT_NE(inode("OUT.LST"), listing_inode);
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"OUT.LST", "QD2.BAT", "QDFILE.TXT"}));

  files.RewriteLines("C:\\PIC\\QDFILE.TXT", {"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "2"});
  EXPECT_EQ(synced.size(), 2u);
  EXPECT_EQ(root.Read("C:\\PIC\\QDFILE.TXT"), "C:\\PIC\\QDTEST1.ASM\r\nQDMAIN02\r\n2\r\n");
}

// A temporary name that is taken already (left by an earlier process that had
// the same pid) is passed over, not written through nor refused.
TEST_F(FilesTest, ATakenTemporaryNameIsPassedOver) {
  // The number the next temporary takes: one more than that of an open output.
  files.Open(1, "PROBE.TXT", FileMode::kOutput);
  const std::string prefix = ".PROBE.TXT.qd-" + std::to_string(::getpid()) + "-";
  int last = 0;
  for (const std::string& name : PicFolder())
    if (name.rfind(prefix, 0) == 0) last = std::stoi(name.substr(prefix.size()));
  files.Close(1);
  ASSERT_GT(last, 0);
  const fs::path pic = root.Path() / "C" / "PIC";
  const std::string taken = ".OUT.TXT.qd-" + std::to_string(::getpid()) + "-";
  for (int n = last + 1; n <= last + 10; ++n)
    fs::create_symlink(pic / "ELSEWHERE.TXT", pic / (taken + std::to_string(n)));
  files.RewriteLines("OUT.TXT", {"a"});
  files.Open(1, "OUT.TXT", FileMode::kOutput);
  files.Write(1, "b");
  files.Close(1);
  EXPECT_EQ(root.Read("C:\\PIC\\OUT.TXT"), "b\r\n");
  EXPECT_FALSE(root.Exists("C:\\PIC\\ELSEWHERE.TXT"));
}

TEST(StrayTemporaries, OnlyThoseOfProcessesGoneAreRemoved) {
  qdtest::TempDriveRoot root;
  const fs::path folder = root.Path() / "C" / "PIC";
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);  // now a pid of no process
  const std::string dead = std::to_string(child);
  // A process that has ended but is not yet reaped (a zombie) is at work no more.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  siginfo_t info{};
  ::waitid(P_PID, static_cast<id_t>(ended), &info, WEXITED | WNOWAIT);
  const std::string zombie = std::to_string(ended);
  const std::string live = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());

  fs::create_directory(folder / (".SUB.qd-" + dead + "-1"));  // a folder stays
  fs::create_symlink(folder / "KEEP.TXT", folder / (".LINK.TXT.qd-" + dead + "-4"));
  const std::vector<std::string> removed = {
      ".QDFILE.TXT.qd-" + dead + "-1", ".NOTE.ASM.qd-" + dead + "-12",
      ".A.qd-B.qd-" + dead + "-3",  // a name that holds the mark itself
      ".OLD.HEX.qd-" + self + "-2",  // this process has none of its own at its start
      ".QDDEFALT.TXT.qd-" + zombie + "-5",
  };
  const std::vector<std::string> kept = {
      "KEEP.TXT", ".QDFILE.TXT.qd-" + live + "-1", ".qd-" + dead + "-1", "..qd-" + dead + "-1",
      ".X.qd-" + dead, ".X.qd-" + dead + "-", ".X.qd--1", ".X.qd-12a-1", ".X.qd-" + dead + "-1b",
      "X.TXT.qd-" + dead + "-1",
  };
  for (const auto& names : {removed, kept})
    for (const std::string& name : names) root.Write("C:\\PIC\\" + name, "x");

  EXPECT_EQ(qd::RemoveStrayTemporaries(folder), removed.size() + 1);
  ::waitpid(ended, nullptr, 0);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  expected.push_back(".SUB.qd-" + dead + "-1");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(root.Read("C:\\PIC\\KEEP.TXT"), "x");  // the link went, not what it led to
  EXPECT_EQ(qd::RemoveStrayTemporaries(root.Path() / "NOWHERE"), 0u);
}

TEST_F(FilesTest, FileNumberErrors) {
  root.Write("C:\\PIC\\A.TXT", "a");
  for (int number : {0, 16, -1}) {
    EXPECT_EQ(Raised([&] { files.Open(number, "A.TXT", FileMode::kInput); }), qd::kBadFileNameOrNumber);
    EXPECT_EQ(Raised([&] { files.Close(number); }), qd::kBadFileNameOrNumber);
  }
  EXPECT_EQ(Raised([&] { files.ReadLine(5); }), qd::kBadFileNameOrNumber);
  EXPECT_EQ(Raised([&] { files.Write(5, "x"); }), qd::kBadFileNameOrNumber);
  EXPECT_EQ(Raised([&] { files.AtEnd(5); }), qd::kBadFileNameOrNumber);
  EXPECT_EQ(Raised([&] { files.Length(5); }), qd::kBadFileNameOrNumber);
  EXPECT_EQ(Raised([&] { files.Close(5); }), 0);  // closing an unused number is allowed

  files.Open(1, "A.TXT", FileMode::kInput);
  EXPECT_EQ(Raised([&] { files.Open(1, "B.TXT", FileMode::kOutput); }), qd::kFileAlreadyOpen);
  EXPECT_EQ(Raised([&] { files.Open(2, "A.TXT", FileMode::kInput); }), 0);  // reading twice is fine
  EXPECT_EQ(Raised([&] { files.Open(3, "a.txt", FileMode::kOutput); }), qd::kFileAlreadyOpen);
  EXPECT_EQ(Raised([&] { files.Write(1, "x"); }), qd::kBadFileMode);
  EXPECT_EQ(Raised([&] { files.Delete("A.TXT"); }), qd::kFileAlreadyOpen);
  files.CloseAll();
  EXPECT_EQ(root.Read("C:\\PIC\\A.TXT"), "a");
  EXPECT_EQ(Raised([&] { files.ReadLine(1); }), qd::kBadFileNameOrNumber);
}

// A file reached through a link, of a file or of a folder, is the file it
// leads to: open under one name, it is in use under the other, whichever of
// the two was opened first.
TEST_F(FilesTest, AFileOpenUnderALinkIsInUseUnderItsOwnName) {
  const fs::path pic = root.Path() / "C" / "PIC";
  root.Write("C:\\PIC\\INSIDE.TXT", "a");
  fs::create_symlink(pic / "INSIDE.TXT", pic / "ALIAS.TXT");
  fs::create_directory(pic / "SUB");
  fs::create_directory_symlink(pic / "SUB", pic / "LINKED");
  struct Case {
    const char* first;
    FileMode mode;
    const char* second;
    bool second_exists;  // so that deleting it is refused too
  };
  const Case cases[] = {
      {"INSIDE.TXT", FileMode::kInput, "ALIAS.TXT", true},
      {"alias.txt", FileMode::kOutput, "INSIDE.TXT", true},
      {"SUB\\NEW.TXT", FileMode::kOutput, "LINKED\\NEW.TXT", false},
      {"LINKED\\NEW.TXT", FileMode::kAppend, "C:\\PIC\\SUB\\NEW.TXT", true},
      {"SUB\\RAW.BIN", FileMode::kBinary, "LINKED\\raw.bin", true},
  };
  for (const Case& c : cases) {
    files.Open(1, c.first, c.mode);
    EXPECT_EQ(Raised([&] { files.Open(2, c.second, FileMode::kOutput); }), qd::kFileAlreadyOpen)
        << c.first << " then " << c.second;
    if (c.second_exists) {
      EXPECT_EQ(Raised([&] { files.Delete(c.second); }), qd::kFileAlreadyOpen) << c.second;
    }
    files.DiscardAll();
  }
  EXPECT_EQ(root.Read("C:\\PIC\\INSIDE.TXT"), "a");
  // Apart from links, another name is another file.
  files.Open(1, "SUB\\NEW.TXT", FileMode::kOutput);
  EXPECT_EQ(Raised([&] { files.Open(2, "SUB\\OTHER.TXT", FileMode::kOutput); }), 0);
  files.DiscardAll();
}

TEST_F(FilesTest, MissingFilesAndFolders) {
  EXPECT_EQ(Raised([&] { files.Open(1, "NONE.TXT", FileMode::kInput); }), qd::kFileNotFound);
  EXPECT_EQ(Raised([&] { files.Open(1, "NODIR\\NONE.TXT", FileMode::kInput); }), qd::kPathNotFound);
  EXPECT_EQ(Raised([&] { files.Open(1, "NODIR\\NEW.TXT", FileMode::kOutput); }), qd::kPathNotFound);
  EXPECT_EQ(Raised([&] { files.Open(1, "NODIR\\NEW.TXT", FileMode::kBinary); }), qd::kPathNotFound);
  EXPECT_EQ(Raised([&] { files.ReadLines("NONE.TXT"); }), qd::kFileNotFound);
  EXPECT_EQ(Raised([&] { files.Delete("NONE.TXT"); }), qd::kFileNotFound);
  fs::create_directory(root.Path() / "C" / "PIC" / "SUB");
  EXPECT_EQ(Raised([&] { files.Open(1, "SUB", FileMode::kInput); }), qd::kPathFileAccessError);
  EXPECT_EQ(Raised([&] { files.Delete("SUB"); }), qd::kPathFileAccessError);
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"SUB"});  // nothing was created
}

// A named pipe in the drive would make a read wait for ever; it is refused as
// a folder is. The test holds the pipe open both ways, so that a refusal that
// is missing shows as a failure, not as a hang.
TEST_F(FilesTest, APipeIsNoFile) {
  const fs::path pipe = root.Path() / "C" / "PIC" / "PIPE.TXT";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int held = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  for (FileMode mode : {FileMode::kInput, FileMode::kAppend, FileMode::kBinary, FileMode::kOutput}) {
    EXPECT_EQ(Raised([&] { files.Open(1, "PIPE.TXT", mode); }), qd::kPathFileAccessError)
        << static_cast<int>(mode);
    files.CloseAll();
  }
  EXPECT_EQ(Raised([&] { files.ReadLines("PIPE.TXT"); }), qd::kPathFileAccessError);
  EXPECT_FALSE(files.Exists("PIPE.TXT"));
  ::close(held);
}

// A file that may only be read cannot be replaced or deleted: DOS's access
// denied, 75.
// (The superuser may write to anything, so there is nothing to see as root.)
TEST_F(FilesTest, AReadOnlyFileIsAnAccessError) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write to a read-only file";
  root.WriteLines("C:\\PIC\\LOCKED.TXT", {"kept"});
  fs::permissions(root.Path() / "C" / "PIC" / "LOCKED.TXT", fs::perms::owner_read);
  EXPECT_EQ(Raised([&] { files.Open(1, "LOCKED.TXT", FileMode::kOutput); }), qd::kPathFileAccessError);
  EXPECT_EQ(Raised([&] { files.Open(1, "LOCKED.TXT", FileMode::kAppend); }), qd::kPathFileAccessError);
  EXPECT_EQ(Raised([&] { files.RewriteLines("LOCKED.TXT", {"x"}); }), qd::kPathFileAccessError);
  EXPECT_EQ(Raised([&] { files.Delete("LOCKED.TXT"); }), qd::kPathFileAccessError);
  files.CloseAll();
  EXPECT_EQ(root.Read("C:\\PIC\\LOCKED.TXT"), "kept\r\n");
}

TEST_F(FilesTest, ExistsNeverCreatesNorRaises) {
  root.Write("C:\\PIC\\QDSETLOG.TXT", "");
  fs::create_directory(root.Path() / "C" / "PIC" / "SUB");
  EXPECT_TRUE(files.Exists("c:\\pic\\qdsetlog.txt"));
  EXPECT_FALSE(files.Exists("SUB"));
  EXPECT_FALSE(files.Exists("NONE.TXT"));
  EXPECT_FALSE(files.Exists("BAD|NAME"));
  EXPECT_FALSE(files.Exists("C:\\PIC\\..\\..\\X"));
  EXPECT_EQ(errors.Last(), 0);
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"QDSETLOG.TXT", "SUB"}));
}

TEST_F(FilesTest, DeleteAndMakeDirectory) {
  root.Write("C:\\PIC\\TEMPFILE.OBJ", "x");
  files.Delete("tempfile.obj");
  EXPECT_FALSE(root.Exists("C:\\PIC\\TEMPFILE.OBJ"));

  files.MakeDirectory("C:\\ASMCNV");
  EXPECT_TRUE(fs::is_directory(root.Path() / "C" / "ASMCNV"));
  EXPECT_EQ(Raised([&] { files.MakeDirectory("c:\\asmcnv"); }), qd::kPathFileAccessError);
  EXPECT_EQ(Raised([&] { files.MakeDirectory("C:\\NO\\SUB"); }), qd::kPathNotFound);
  root.Write("C:\\PIC\\PLAIN", "");
  EXPECT_EQ(Raised([&] { files.MakeDirectory("PLAIN"); }), qd::kPathFileAccessError);
  EXPECT_FALSE(fs::exists(root.Path() / "C" / "NO"));
}

// With a handler that resumes, a failing service has no effect at all.
TEST_F(FilesTest, ResumedFailuresHaveNoEffect) {
  root.WriteLines("C:\\PIC\\KEEP.TXT", {"keep"});
  errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
  files.Open(1, "NONE.TXT", FileMode::kInput);
  EXPECT_EQ(files.ReadLine(1), "");
  EXPECT_EQ(files.ReadBytes(1, 1), "");
  EXPECT_FALSE(files.AtEnd(1));
  EXPECT_EQ(files.Length(1), 0);
  files.Write(1, "lost");
  // An output the drive refuses is the exception: it unwinds whatever the
  // handler says, so no program goes on to report a file it never wrote.
  EXPECT_THROW(files.Open(2, "C:\\..\\KEEP.TXT", FileMode::kOutput), qd::RuntimeError);
  files.Write(2, "x");
  EXPECT_THROW(files.RewriteLines("C:\\PIC\\..\\..\\KEEP.TXT", {"x"}), qd::RuntimeError);
  EXPECT_TRUE(files.ReadLines("NONE.TXT").empty());
  files.CloseAll();
  EXPECT_EQ(root.Read("C:\\PIC\\KEEP.TXT"), "keep\r\n");
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"KEEP.TXT"});
}

class ListingTest : public FilesTest {
 protected:
  void SetUp() override {
    for (const char* name : {"QDTEST1.ASM", "qdtest2.asm", "QDFILE.TXT", "README", "ZZ.A",
                             "longfilename.asm", "TWO.DOTS.ASM", ".hidden", "SP ACE.ASM", "A.ASMX"})
      root.Write(std::string("C:\\PIC\\") + name, "x");
    fs::create_directory(root.Path() / "C" / "PIC" / "WORK");
    fs::create_directory(root.Path() / "C" / "PIC" / "OLD.ASM");
  }
};

// Names longer than 8.3, or with characters DOS does not take, are listed by
// their aliases; hidden ones not at all. The aliases are fixed here: a default
// stored in QDDEFALT.TXT names a file by its alias from run to run.
TEST_F(ListingTest, EntriesAreSortedEightDotThreeFields) {
  EXPECT_EQ(
      files.ListingEntries("C:\\PIC\\*.ASM"),
      (std::vector<std::string>{"AC08~1  .ASM", "LONIVU~1.ASM", "OLD     .ASM<DIR>", "QDTEST1 .ASM",
                                "QDTEST2 .ASM", "SPADP6~1.ASM", "TWOLDY~1.ASM"}));
  EXPECT_EQ(
      files.ListingEntries("*.*"),
      (std::vector<std::string>{"AC08~1  .ASM", "LONIVU~1.ASM", "OLD     .ASM<DIR>", "QDFILE  .TXT",
                                "QDTEST1 .ASM", "QDTEST2 .ASM", "README      ", "SPADP6~1.ASM",
                                "TWOLDY~1.ASM", "WORK    <DIR>", "ZZ      .A  "}));
  EXPECT_EQ(files.ListingEntries("c:\\pic\\"), files.ListingEntries("*.*"));
}

TEST_F(ListingTest, WildcardsFollowDosRules) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"QD*.*", {"QDFILE  .TXT", "QDTEST1 .ASM", "QDTEST2 .ASM"}},
      {"QDTEST?.ASM", {"QDTEST1 .ASM", "QDTEST2 .ASM"}},
      {"QDTEST1?.ASM", {"QDTEST1 .ASM"}},  // a ? may stand for nothing at the end
      {"*", {"README      ", "WORK    <DIR>"}},  // no dot: names without an extension
      {"Z?.?", {"ZZ      .A  "}},
      {"*.A*",
       {"AC08~1  .ASM", "LONIVU~1.ASM", "OLD     .ASM<DIR>", "QDTEST1 .ASM", "QDTEST2 .ASM",
        "SPADP6~1.ASM", "TWOLDY~1.ASM", "ZZ      .A  "}},
      {"LON*.ASM", {"LONIVU~1.ASM"}},
      {"qdtest1.asm", {"QDTEST1 .ASM"}},
      {"QD*TEST.ASM", {"QDTEST1 .ASM", "QDTEST2 .ASM"}},  // past the * nothing counts
  };
  for (const auto& [pattern, entries] : cases) EXPECT_EQ(files.ListingEntries(pattern), entries) << pattern;
}

TEST_F(ListingTest, NothingToListIs53) {
  EXPECT_EQ(Raised([&] { EXPECT_TRUE(files.ListingEntries("*.HEX").empty()); }), qd::kFileNotFound);
  EXPECT_EQ(Raised([&] { files.ListingEntries("C:\\NOWHERE\\*.ASM"); }), qd::kFileNotFound);
  EXPECT_EQ(Raised([&] { files.ListingEntries("C:\\..\\*.ASM"); }), qd::kBadFileName);
  EXPECT_THROW(files.ListingEntries("*.HEX"), qd::RuntimeError);
}

}  // namespace

namespace {

// The field of a listing entry as the name it shows ("MY_7QK~1.HEX").
std::string ShownName(std::string field) {
  const std::size_t dot = field.find('.');
  std::string base = field.substr(0, dot);
  base.erase(base.find_last_not_of(' ') + 1);
  return dot == std::string::npos ? base : base + field.substr(dot);
}

TEST_F(FilesTest, ALongNameIsListedByAnAliasThatLeadsToItsFile) {
  root.Write("C:\\PIC\\MY_PROG-1.HEX", "long\r\n");
  root.Write("C:\\PIC\\MY_PROG-1.OBJ", "obj");
  ASSERT_EQ(files.ListingEntries("MY*.*"),
            (std::vector<std::string>{"MY_AGW~1.HEX", "MY_AGW~1.OBJ"}));
  const std::string alias = "MY_AGW~1.HEX";

  // The alias names the file in every service, in any case, and a write
  // through it replaces the long-named file rather than making a new one.
  EXPECT_TRUE(files.Exists("C:\\PIC\\" + alias));
  EXPECT_EQ(files.ReadLines("my_agw~1.hex"), std::vector<std::string>{"long"});
  files.Open(1, alias, FileMode::kOutput);
  files.Write(1, "new");
  files.Close(1);
  EXPECT_EQ(root.Read("C:\\PIC\\MY_PROG-1.HEX"), "new\r\n");
  EXPECT_EQ(PicFolder(), (std::vector<std::string>{"MY_PROG-1.HEX", "MY_PROG-1.OBJ"}));

  // Other long names, one of them sorting first, leave the alias as it was.
  root.Write("C:\\PIC\\MY_PROG-0.HEX", "zero");
  root.Write("C:\\PIC\\MY PROG 1.HEX", "blank");
  const std::vector<std::string> more = files.ListingEntries("MY*.HEX");
  ASSERT_EQ(more.size(), 3u);
  EXPECT_NE(std::find(more.begin(), more.end(), alias), more.end());
  EXPECT_EQ(files.ReadLines(alias), std::vector<std::string>{"new"});

  // A file of the alias's own name is that file; the long name moves on to
  // ~2, and the listing stays one name per file.
  root.Write("C:\\PIC\\" + alias, "short");
  std::vector<std::string> shown;
  for (const std::string& field : files.ListingEntries("MY*.HEX"))
    shown.push_back(ShownName(field));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 4u);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "MY_AGW~2.HEX"), shown.end());
  EXPECT_EQ(files.ReadLines(alias), std::vector<std::string>{"short"});
  EXPECT_EQ(files.ReadLines("MY_AGW~2.HEX"), std::vector<std::string>{"new"});
}

TEST_F(FilesTest, AMarkedOutputKeepsTheOldFileWhenItsBytesDiffer) {
  struct Case {
    const char* name;
    bool marked;
    const char* before;  // nullptr: no file there yet
    bool by_number;      // written through Open, Write and Close rather than RewriteLines
    bool kept;
  };
  for (const Case& c : {Case{"RewrittenOverOtherBytes", true, "old\r\n", false, true},
                        Case{"WrittenOverOtherBytes", true, "old\r\n", true, true},
                        Case{"TheSameBytesAgain", true, "new\r\n", false, false},
                        Case{"NotMarked", false, "old\r\n", true, false},
                        Case{"NothingThereBefore", true, nullptr, false, false}}) {
    SCOPED_TRACE(c.name);
    qdtest::TempDriveRoot fresh;
    qd::Drive fresh_drive(fresh.Path(), errors);
    qd::Files out(fresh_drive, errors);
    fresh.Write("C:\\ASMCNV\\FULL84.~HE", "older\r\n");
    if (c.before != nullptr) fresh.Write("C:\\ASMCNV\\FULL84.HEX", c.before);
    if (c.marked) out.KeepReplaced("c:\\asmcnv\\full84.hex");
    if (c.by_number) {
      out.Open(1, "C:\\ASMCNV\\FULL84.HEX", FileMode::kOutput);
      out.Write(1, "new");
      out.Close(1);
    } else {
      out.RewriteLines("C:\\ASMCNV\\FULL84.HEX", {"new"});
    }
    EXPECT_EQ(fresh.Read("C:\\ASMCNV\\FULL84.HEX"), "new\r\n");
    // One generation: the copy kept replaces an older one.
    EXPECT_EQ(fresh.Read("C:\\ASMCNV\\FULL84.~HE"), c.kept ? "old\r\n" : "older\r\n");
    const std::vector<qd::Files::KeptCopy> kept = out.TakeKeptCopies();
    ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(kept[0].replaced, "C:\\ASMCNV\\FULL84.HEX");
      EXPECT_EQ(kept[0].kept_as, "FULL84.~HE");
    }
    EXPECT_TRUE(out.TakeKeptCopies().empty());
  }
}

TEST_F(FilesTest, AMarkIsForOneReplacementAndAnErrorDropsIt) {
  root.Write("C:\\PIC\\QDTEST1.ASM", "mine\r\n");
  files.KeepReplaced("C:\\PIC\\QDTEST1.ASM");
  files.RewriteLines("C:\\PIC\\QDTEST1.ASM", {"setup"});
  files.RewriteLines("C:\\PIC\\QDTEST1.ASM", {"again"});
  EXPECT_EQ(root.Read("C:\\PIC\\QDTEST1.~AS"), "mine\r\n");
  EXPECT_EQ(files.TakeKeptCopies().size(), 1u);

  // Work cut short by an error neither keeps what it marked nor reports it later.
  files.KeepReplaced("C:\\PIC\\QDTEST1.ASM");
  files.DiscardAll();
  files.RewriteLines("C:\\PIC\\QDTEST1.ASM", {"later"});
  EXPECT_EQ(root.Read("C:\\PIC\\QDTEST1.~AS"), "mine\r\n");
  EXPECT_TRUE(files.TakeKeptCopies().empty());
}

TEST_F(FilesTest, ACopyThatCannotBeKeptLeavesTheOldFileStanding) {
  root.Write("C:\\PIC\\DECODE.ASM", "edited\r\n");
  fs::create_directory(root.Path() / "C" / "PIC" / "DECODE.~AS");
  files.KeepReplaced("C:\\PIC\\DECODE.ASM");
  files.Open(2, "C:\\PIC\\DECODE.ASM", FileMode::kOutput);
  files.Write(2, "listing");
  EXPECT_EQ(Raised([&] { files.Close(2); }), qd::kPathFileAccessError);
  EXPECT_EQ(root.Read("C:\\PIC\\DECODE.ASM"), "edited\r\n");
  // The error names the copy that could not be made.
  EXPECT_EQ(errors.LastFile(), "C:\\PIC\\DECODE.~AS");

  // A full disk, the same, whichever way the output is closed.
  fs::remove(root.Path() / "C" / "PIC" / "DECODE.~AS");
  files.KeepReplaced("C:\\PIC\\DECODE.ASM");
  files.SimulateDiskSpace(3);
  EXPECT_EQ(Raised([&] { files.RewriteLines("C:\\PIC\\DECODE.ASM", {"x"}); }), qd::kDiskFull);
  EXPECT_EQ(root.Read("C:\\PIC\\DECODE.ASM"), "edited\r\n");
  EXPECT_EQ(errors.LastFile(), "C:\\PIC\\DECODE.~AS");
  files.KeepReplaced("C:\\PIC\\DECODE.ASM");
  files.Open(2, "C:\\PIC\\DECODE.ASM", FileMode::kOutput);
  files.Write(2, "x");
  files.SimulateDiskSpace(3);
  EXPECT_EQ(Raised([&] { files.CloseAll(); }), qd::kDiskFull);
  EXPECT_EQ(root.Read("C:\\PIC\\DECODE.ASM"), "edited\r\n");
  EXPECT_EQ(errors.LastFile(), "C:\\PIC\\DECODE.~AS");
  EXPECT_TRUE(files.TakeKeptCopies().empty());
  EXPECT_EQ(PicFolder(), std::vector<std::string>{"DECODE.ASM"});
}

}  // namespace
