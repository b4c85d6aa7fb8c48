#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "tests/support/temp_drive_root.h"

namespace fs = std::filesystem;

namespace {

class DriveTest : public ::testing::Test {
 protected:
  // The number a call raised, 0 when it raised none; the call goes on with
  // the handler resuming, as a program that ignores the error would.
  template <typename Call>
  int Raised(Call call) {
    int raised = 0;
    errors.SetHandler([&raised](int number) {
      raised = number;
      return qd::ErrorAction::kResume;
    });
    call();
    errors.SetHandler(nullptr);
    return raised;
  }
  // The number of an error that unwinds although the handler would resume.
  template <typename Call>
  int Unwound(Call call) {
    int number = 0;
    errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
    try {
      call();
    } catch (const qd::RuntimeError& error) {
      number = error.number;
    }
    errors.SetHandler(nullptr);
    return number;
  }

  // The names in a folder, sorted.
  static std::vector<std::string> PicNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  qdtest::TempDriveRoot root;
  qd::RuntimeErrors errors;
  qd::Drive drive{root.Path(), errors};
};

TEST_F(DriveTest, FullPathFoldsToDosForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"QDTEST1.ASM", "C:\\PIC\\QDTEST1.ASM"},
      {"c:\\pic\\qdtest1.asm", "C:\\pic\\qdtest1.asm"},
      {"c:/pic/./new/../x.txt", "C:\\pic\\x.txt"},
      {"\\ASMCNV\\NILTEST.ASM", "C:\\ASMCNV\\NILTEST.ASM"},
      {"..\\ASMCNV", "C:\\ASMCNV"},
      {"C:\\PIC\\", "C:\\PIC"},
      {"C:", "C:\\PIC"},
      {"C:\\", "C:\\"},
      {"d:\\work\\x", "D:\\work\\x"},
      {"D:", "D:\\"},
      {"D:FOO", "D:\\FOO"},
      {"  C:\\PIC\\A.TXT", "C:\\PIC\\A.TXT"},
      {"C:\\PIC\\NAME.", "C:\\PIC\\NAME"},
      {"C:\\PIC\\NAME  ", "C:\\PIC\\NAME"},
  };
  for (const auto& [dos, full] : cases) {
    const auto got = drive.FullPath(dos);
    ASSERT_TRUE(got.has_value()) << dos;
    EXPECT_EQ(*got, full) << dos;
  }
}

TEST_F(DriveTest, BadNamesRaise64AndTouchNothing) {
  const char* cases[] = {
      "",          "   ",         "C:\\..",        "C:\\PIC\\..\\..\\..\\etc\\passwd",
      "..\\..\\X", "A<B",         "A>B",           "A|B",
      "A\"B",      "A\x01.TXT",   "A\tB",          "*.ASM",
      "QD?.ASM",   "C:\\*\\X",    "C:\\PIC\\\\X",  "1:\\X",
      "C:\\A:B",   "...",         "C:\\PIC\\ \\X",
  };
  for (const char* dos : cases) {
    EXPECT_EQ(Raised([&] { EXPECT_FALSE(drive.Resolve(dos).has_value()); }), qd::kBadFileName) << dos;
    EXPECT_EQ(Raised([&] { EXPECT_FALSE(drive.FullPath(dos).has_value()); }), qd::kBadFileName) << dos;
    EXPECT_FALSE(drive.TryResolve(dos).has_value()) << dos;
  }
  EXPECT_THROW(drive.Resolve("C:\\.."), qd::RuntimeError);  // no handler: it unwinds
}

TEST_F(DriveTest, ExistingNamesMatchInAnyCaseNewOnesAsWritten) {
  root.Write("C:\\PIC\\QDTEST1.ASM", "x");
  fs::create_directories(root.Path() / "C" / "asmcnv");
  EXPECT_EQ(drive.Resolve("c:\\pic\\qdtest1.asm"), root.Path() / "C" / "PIC" / "QDTEST1.ASM");
  EXPECT_EQ(drive.Resolve("qdTest1.Asm"), root.Path() / "C" / "PIC" / "QDTEST1.ASM");
  EXPECT_EQ(drive.Resolve("C:\\ASMCNV\\New\\File.txt"),
            root.Path() / "C" / "asmcnv" / "New" / "File.txt");
  EXPECT_EQ(drive.Resolve("d:\\Work\\X"), root.Path() / "D" / "Work" / "X");  // drive folders are upper case
  // A root written with a separator at its end gives the same host path, as text.
  qd::Drive slashed(root.Path().string() + "/", errors);
  EXPECT_EQ(slashed.Resolve("c:\\pic\\qdtest1.asm")->native(),
            (root.Path() / "C" / "PIC" / "QDTEST1.ASM").native());
}

TEST_F(DriveTest, ExactSpellingWinsOverOtherCases) {
  root.Write("C:\\PIC\\a.txt", "lower");
  std::ofstream(root.Path() / "C" / "PIC" / "A.TXT") << "upper";
  EXPECT_EQ(drive.Resolve("C:\\PIC\\A.TXT"), root.Path() / "C" / "PIC" / "A.TXT");
  EXPECT_EQ(drive.Resolve("C:\\PIC\\a.txt"), root.Path() / "C" / "PIC" / "a.txt");
  EXPECT_EQ(drive.Resolve("C:\\PIC\\a.TXT"), root.Path() / "C" / "PIC" / "A.TXT");  // first by name
}

// The drive keeps the names it has read in a folder, so that a name in
// another case needs no listing each time; what another process or the
// program itself makes or removes meanwhile must still be found as it is.
TEST_F(DriveTest, NamesMadeSinceTheFolderWasReadAreFound) {
  const fs::path pic = root.Path() / "C" / "PIC";
  root.Write("C:\\PIC\\QDTEST1.ASM", "x");
  ASSERT_EQ(drive.Resolve("qdtest1.asm"), pic / "QDTEST1.ASM");  // the folder is read
  ASSERT_EQ(drive.Resolve("made.txt"), pic / "made.txt");         // not there yet

  // Another process makes one file and replaces another with a new spelling.
  const std::string script = "printf y > '" + (pic / "Made.Txt").string() + "' && rm '" +
                             (pic / "QDTEST1.ASM").string() + "' && printf z > '" +
                             (pic / "QdTest1.asm").string() + "'";
  ASSERT_EQ(std::system(script.c_str()), 0);
  EXPECT_EQ(drive.Resolve("MADE.TXT"), pic / "Made.Txt");
  EXPECT_EQ(drive.Resolve("qdtest1.asm"), pic / "QdTest1.asm");

  // The program itself makes one, and finds it again in any case.
  qd::Files files(drive, errors);
  EXPECT_EQ(drive.Resolve("C:\\PIC\\new.lst"), pic / "new.lst");
  files.Open(1, "C:\\PIC\\NEW.LST", qd::FileMode::kOutput);
  files.Write(1, "listing");
  files.Close(1);
  EXPECT_EQ(drive.Resolve("c:\\pic\\new.lst"), pic / "NEW.LST");
  EXPECT_EQ(files.ReadLines("new.lst"), std::vector<std::string>{"listing"});

  // A folder found once and then made a link out of the root is refused:
  // where links lead is looked at on every use.
  qdtest::TempDriveRoot outside;
  fs::create_directories(pic / "sub");
  ASSERT_EQ(drive.Resolve("C:\\PIC\\SUB\\X.TXT"), pic / "sub" / "X.TXT");
  fs::remove(pic / "sub");
  fs::create_directory_symlink(outside.Path(), pic / "sub");
  EXPECT_EQ(Raised([&] { drive.Resolve("C:\\PIC\\SUB\\X.TXT"); }), qd::kBadFileName);
  EXPECT_EQ(PicNames(pic), (std::vector<std::string>{"Made.Txt", "NEW.LST", "QdTest1.asm", "sub"}));
}

TEST_F(DriveTest, LinksMustStayInsideTheRoot) {
  qdtest::TempDriveRoot outside;
  root.Write("C:\\PIC\\INSIDE.TXT", "in");
  fs::create_directory_symlink(outside.Path(), root.Path() / "C" / "PIC" / "OUT");
  fs::create_symlink(outside.Path() / "secret", root.Path() / "C" / "PIC" / "DANGLE.TXT");
  fs::create_symlink(root.Path() / "C" / "PIC" / "INSIDE.TXT", root.Path() / "C" / "PIC" / "ALIAS.TXT");

  EXPECT_EQ(Raised([&] { drive.Resolve("C:\\PIC\\OUT\\X.TXT"); }), qd::kBadFileName);
  EXPECT_EQ(Raised([&] { drive.Resolve("C:\\PIC\\dangle.txt"); }), qd::kBadFileName);
  EXPECT_EQ(drive.Resolve("C:\\PIC\\ALIAS.TXT"), root.Path() / "C" / "PIC" / "ALIAS.TXT");

  // Through the file services too: nothing is created or read out there.
  qd::Files files(drive, errors);
  // An output is never passed over: the program must not go on as if written.
  EXPECT_EQ(Unwound([&] { files.Open(1, "C:\\PIC\\OUT\\NEW.TXT", qd::FileMode::kOutput); }), qd::kBadFileName);
  EXPECT_EQ(Unwound([&] { files.Open(1, "C:\\PIC\\DANGLE.TXT", qd::FileMode::kAppend); }), qd::kBadFileName);
  EXPECT_EQ(Raised([&] { files.Open(1, "C:\\PIC\\DANGLE.TXT", qd::FileMode::kBinary); }), qd::kBadFileName);
  EXPECT_EQ(Unwound([&] { files.RewriteLines("C:\\PIC\\DANGLE.TXT", {"x"}); }), qd::kBadFileName);
  EXPECT_EQ(Raised([&] { files.MakeDirectory("C:\\PIC\\OUT\\SUB"); }), qd::kBadFileName);
  EXPECT_EQ(Raised([&] { files.ReadLines("C:\\PIC\\..\\..\\..\\etc\\passwd"); }), qd::kBadFileName);
  EXPECT_FALSE(files.Exists("C:\\PIC\\OUT\\X.TXT"));
  files.CloseAll();
  EXPECT_TRUE(fs::is_empty(outside.Path() / "C" / "PIC"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.Path()), fs::directory_iterator()), 1);
}

// Names that mean something else on the host or under DOS never reach past
// the drive: a slash path is a path on the current drive, a device name is a
// file in the folder, a link that loops is refused without a hang.
TEST_F(DriveTest, HostAndDeviceNamesStayInsideTheDrive) {
  const std::pair<const char*, fs::path> cases[] = {
      {"/etc/passwd", root.Path() / "C" / "etc" / "passwd"},
      {"/dev/parport0", root.Path() / "C" / "dev" / "parport0"},
      {"NUL", root.Path() / "C" / "PIC" / "NUL"},
      {"CON.TXT", root.Path() / "C" / "PIC" / "CON.TXT"},
      {"C:\\PIC\\LPT1", root.Path() / "C" / "PIC" / "LPT1"},
  };
  for (const auto& [dos, host] : cases) EXPECT_EQ(drive.Resolve(dos), host) << dos;
  fs::create_symlink("LOOP", root.Path() / "C" / "PIC" / "LOOP");
  EXPECT_EQ(Raised([&] { drive.Resolve("C:\\PIC\\LOOP\\X"); }), qd::kBadFileName);
  EXPECT_EQ(Raised([&] { drive.Resolve("C:\\PIC\\LOOP"); }), qd::kBadFileName);
}

TEST_F(DriveTest, ChangeDirectoryMovesTheRelativeBase) {
  fs::create_directories(root.Path() / "C" / "asmcnv" / "Sub");
  EXPECT_EQ(drive.CurrentDirectory(), "C:\\PIC");

  drive.ChangeDirectory("\\asmcnv");
  EXPECT_EQ(drive.CurrentDirectory(), "C:\\ASMCNV");  // as DOS shows it
  EXPECT_EQ(drive.FullPath("X.HEX"), "C:\\ASMCNV\\X.HEX");
  EXPECT_EQ(drive.Resolve("sub\\y"), root.Path() / "C" / "asmcnv" / "Sub" / "y");

  drive.ChangeDirectory("..");
  EXPECT_EQ(drive.CurrentDirectory(), "C:\\");
  drive.ChangeDirectory("\\pic");  // the start batch file's cd\pic
  EXPECT_EQ(drive.CurrentDirectory(), "C:\\PIC");

  EXPECT_EQ(Raised([&] { drive.ChangeDirectory("\\NOWHERE"); }), qd::kPathNotFound);
  EXPECT_EQ(Raised([&] { drive.ChangeDirectory("C:\\PIC\\..\\.."); }), qd::kBadFileName);
  root.Write("C:\\PIC\\FILE.TXT", "");
  EXPECT_EQ(Raised([&] { drive.ChangeDirectory("FILE.TXT"); }), qd::kPathNotFound);
  EXPECT_EQ(drive.CurrentDirectory(), "C:\\PIC");  // failures leave it where it was
}

TEST_F(DriveTest, EachDriveKeepsItsOwnFolder) {
  fs::create_directories(root.Path() / "D" / "WORK");
  drive.ChangeDirectory("D:\\WORK");
  EXPECT_EQ(drive.CurrentDirectory(), "D:\\WORK");
  EXPECT_EQ(drive.FullPath("X"), "D:\\WORK\\X");
  EXPECT_EQ(drive.FullPath("C:X"), "C:\\PIC\\X");
  drive.ChangeDirectory("C:");
  EXPECT_EQ(drive.CurrentDirectory(), "C:\\PIC");
  EXPECT_EQ(drive.FullPath("D:Y"), "D:\\WORK\\Y");
}

TEST_F(DriveTest, PatternsKeepTheirLastNameApart) {
  fs::create_directories(root.Path() / "C" / "asmcnv");
  auto pattern = drive.ResolvePattern("c:\\asmcnv\\*.hex");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->folder, root.Path() / "C" / "asmcnv");
  EXPECT_EQ(pattern->dos_folder, "C:\\ASMCNV");
  EXPECT_EQ(pattern->name, "*.hex");

  pattern = drive.ResolvePattern("C:\\PIC\\");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->dos_folder, "C:\\PIC");
  EXPECT_EQ(pattern->name, "*.*");
  pattern = drive.ResolvePattern("QD??.*");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->dos_folder, "C:\\PIC");
  EXPECT_EQ(pattern->name, "QD??.*");
  pattern = drive.ResolvePattern("C:\\PIC\\..");
  ASSERT_TRUE(pattern.has_value());
  EXPECT_EQ(pattern->dos_folder, "C:\\");
  EXPECT_EQ(pattern->name, "*.*");

  EXPECT_EQ(Raised([&] { drive.ResolvePattern("C:\\*\\*.ASM"); }), qd::kBadFileName);
  EXPECT_EQ(Raised([&] { drive.ResolvePattern("C:\\..\\*.ASM"); }), qd::kBadFileName);
}

}  // namespace
