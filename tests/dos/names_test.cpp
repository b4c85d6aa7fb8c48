// The names the prompts and the file layer make: a typed answer's file, and
// the name a replaced output is kept under.
#include <gtest/gtest.h>

#include "common/dos/short_names.h"
#include "common/dos/typed_name.h"

namespace {

TEST(TypedFileName, TheCutFallsOnTheLastNameAndAPathWithADriveStands) {
  struct Case {
    const char* answer;
    const char* typed;
    const char* stem;
    const char* name;
  };
  for (const Case& c : {
           Case{"TEST.ASM", "TEST", "C:\\PIC\\TEST", "TEST"},
           Case{"C:\\ASMCNV\\BIG877", "C:\\ASMCNV\\BIG877", "C:\\ASMCNV\\BIG877", "BIG877"},
           Case{"C:\\ASMCNV\\BIG877.HEX", "C:\\ASMCNV\\BIG877", "C:\\ASMCNV\\BIG877", "BIG877"},
           Case{"D:\\MY.DIR\\X", "D:\\MY.DIR\\X", "D:\\MY.DIR\\X", "X"},
           Case{"WORK\\T.OBJ", "WORK\\T", "C:\\PIC\\WORK\\T", "T"},
           Case{"\\ASMCNV\\X", "\\ASMCNV\\X", "C:\\ASMCNV\\X", "X"},
           Case{"..\\X", "..\\X", "C:\\PIC\\..\\X", "X"},
           Case{"C:X.HEX", "C:X", "C:X", "X"},
       }) {
    SCOPED_TRACE(c.answer);
    const auto file = qd::TypedFileName(c.answer, "C:\\PIC\\");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->typed, c.typed);
    EXPECT_EQ(file->stem, c.stem);
    EXPECT_EQ(file->name, c.name);
  }
  // Nothing left once cut: no file is named (and never the default).
  for (const char* answer : {".HEX", "..", "..\\", "C:\\ASMCNV\\", "C:", "\\.ASM", "X\\.", ""}) {
    EXPECT_FALSE(qd::TypedFileName(answer, "C:\\PIC\\").has_value()) << answer;
  }
}

TEST(KeptCopyName, TildeAndTheExtensionsFirstTwoLetters) {
  EXPECT_EQ(qd::KeptCopyName("FULL84.HEX"), "FULL84.~HE");
  EXPECT_EQ(qd::KeptCopyName("QDTEST1.ASM"), "QDTEST1.~AS");
  EXPECT_EQ(qd::KeptCopyName("QDTEST1.TXT"), "QDTEST1.~TX");
  EXPECT_EQ(qd::KeptCopyName("DECODE.MSG"), "DECODE.~MS");
  EXPECT_EQ(qd::KeptCopyName("A.B"), "A.~B");
  EXPECT_EQ(qd::KeptCopyName("STORE1"), "STORE1.~");
}

}  // namespace
