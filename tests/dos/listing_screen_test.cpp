/*
 * Checks the directory listing drawn on the simulated screen, its return value and its error path.
 * Each test builds a temporary drive tree, puts a drive and file layer sharing one error object on
 * top of it, and hands a 43-row screen to PrintListing. The listing starts at the cursor, so the
 * tests that read rows back first move it to row 2.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/screen/screen.h"
#include "tests/support/temp_drive_root.h"

namespace {

// The text of a row from a column, as many characters as asked.
std::string At(const qd::Screen& screen, int row, int column, std::size_t count) {
  return screen.RowText(row).substr(static_cast<std::size_t>(column - 1), count);
}

TEST(PrintListing, DirectoryThenFourFieldsARowThenFreeBytes) {
  qdtest::TempDriveRoot root;
  for (const char* name : {"QDTEST1.ASM", "QDTEST2.ASM", "QDTEST3.ASM", "QDTEST4.ASM", "niltest.asm"})
    root.Write(std::string("C:\\PIC\\") + name, "x");
  // The directory's own name matches *.asm, so it is listed too, marked <DIR>, and it comes first
  // because entries appear in name order, not creation order.
  std::filesystem::create_directory(root.Path() / "C" / "PIC" / "LIB.ASM");
  qd::RuntimeErrors errors;
  qd::Drive drive(root.Path(), errors);
  qd::Files files(drive, errors);
  qd::Screen screen(43);

  screen.Locate(2, 1);
  files.PrintListing("c:\\pic\\*.asm", screen);

  EXPECT_EQ(screen.RowText(2), std::string("C:\\PIC") + std::string(74, ' '));
  // Entry n (from 4) at row n / 4 + 2, column (n mod 4) * 18 + 1: the geometry
  // the browser reads the names back by.
  EXPECT_EQ(At(screen, 3, 1, 72),
            "LIB     .ASM<DIR> NILTEST .ASM      QDTEST1 .ASM      QDTEST2 .ASM      ");
  EXPECT_EQ(At(screen, 4, 1, 36), "QDTEST3 .ASM      QDTEST4 .ASM      ");
  const std::string free_row = screen.RowText(5);
  ASSERT_EQ(free_row[0], ' ');
  // Index 0 holds the blank where a sign would go, so the search for the end of the digits starts
  // at 1. The amount depends on the host disk, so only its form is checked.
  const std::size_t digits_end = free_row.find(' ', 1);
  ASSERT_NE(digits_end, std::string::npos);
  EXPECT_GT(digits_end, 1u);
  EXPECT_EQ(free_row.find_first_not_of("0123456789", 1), digits_end);
  EXPECT_EQ(free_row.substr(digits_end, 11), " Bytes free");
  EXPECT_EQ(screen.CursorRow(), 6);
  EXPECT_EQ(screen.CursorColumn(), 1);
}

TEST(PrintListing, AtMostTheEntriesAskedForAreShown) {
  qdtest::TempDriveRoot root;
  for (const char* name : {"A.OBJ", "B.OBJ", "C.OBJ", "D.OBJ", "E.OBJ"})
    root.Write(std::string("C:\\PIC\\") + name, "x");
  qd::RuntimeErrors errors;
  qd::Drive drive(root.Path(), errors);
  qd::Files files(drive, errors);
  qd::Screen screen(43);

  screen.Locate(2, 1);
  // Five files match and four are allowed, so the result is true: entries were left out. With a
  // limit of five below, nothing is cut and the result is false.
  EXPECT_TRUE(files.PrintListing("C:\\PIC\\*.OBJ", screen, 4));
  EXPECT_EQ(At(screen, 3, 1, 72),
            "A       .OBJ      B       .OBJ      C       .OBJ      D       .OBJ      ");
  EXPECT_NE(screen.RowText(4).find(" Bytes free"), std::string::npos);
  EXPECT_EQ(screen.CursorRow(), 5);

  screen.Clear();
  EXPECT_FALSE(files.PrintListing("C:\\PIC\\*.OBJ", screen, 5));
}

TEST(PrintListing, NoMatchRaises53AndPrintsNothing) {
  qdtest::TempDriveRoot root;
  qd::RuntimeErrors errors;
  qd::Drive drive(root.Path(), errors);
  qd::Files files(drive, errors);
  qd::Screen screen(43);
  // An unchanged revision shows that the failed listing did not touch the screen, which comparing
  // the text of rows could miss.
  const std::uint64_t before = screen.Revision();
  int raised = 0;
  // Resuming makes the raise return instead of throwing, so the test can go on to look at the
  // screen.
  errors.SetHandler([&raised](int number) {
    raised = number;
    return qd::ErrorAction::kResume;
  });
  files.PrintListing("C:\\PIC\\*.HEX", screen);
  EXPECT_EQ(raised, qd::kFileNotFound);
  EXPECT_EQ(screen.Revision(), before);
}

}  // namespace
