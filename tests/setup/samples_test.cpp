// The sample sources and messages as setup writes them.
#include "setup/samples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_services.h"

namespace {

using Lines = std::vector<std::string>;

// Every line gets a CR LF, the last one too, so an expected file ends with a line break and an
// empty list gives an empty string.
std::string Joined(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

TEST(Samples, EachHasItsLinesWithoutTrailingBlanks) {
  const std::vector<std::pair<const char*, Lines>> samples = {
      {"niltest", qdsetup::NilTestLines()},   {"QDTEST1", qdsetup::Test1Lines()},
      {"QDTEST2", qdsetup::Test2Lines()},     {"QDTEST3", qdsetup::Test3Lines()},
      {"QDMESSG1", qdsetup::Message1Lines()}, {"QDMESSG2", qdsetup::Message2Lines()},
      {"QDMESSG3", qdsetup::Message3Lines()}, {"QDTEST4", qdsetup::Test4Lines()}};
  // Matched to the samples above by position: counts[3], 106, belongs to QDTEST3. A sample added
  // to one list needs its entry at the same place in the other.
  const std::size_t counts[] = {1, 28, 28, 106, 38, 2, 2, 46};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto& [name, lines] = samples[i];
    EXPECT_EQ(lines.size(), counts[i]) << name;
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty()) << name;
      EXPECT_NE(line.back(), ' ') << name << ": " << line;
    }
  }
}

TEST(Samples, CountingDownDiffersFromCountingUpInThreeLines) {
  const Lines up = qdsetup::Test1Lines();
  const Lines down = qdsetup::Test2Lines();
  // Stops the test on a mismatch, because the loop below indexes both lists by the size of the
  // first.
  ASSERT_EQ(up.size(), down.size());
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < up.size(); ++i) {
    // Stored as line numbers from 1, so the expected 21 and 22 are the elements 20 and 21 checked
    // below.
    if (up[i] != down[i]) differing.push_back(i + 1);
  }
  EXPECT_EQ(differing, (std::vector<std::size_t>{1, 21, 22}));
  EXPECT_EQ(down[0], ";QDTEST2.TXT 12FEB99 - ZUM QUARDEN TEST - PORTS A & B COUNT DOWN");
  EXPECT_EQ(down[20], "LOOPIT: decf PORTA,F");
  EXPECT_EQ(down[21], "        decf PORTB,F");
}

TEST(Samples, MessagesKeepTheirShapes) {
  const Lines message1 = qdsetup::Message1Lines();
  for (std::size_t line = 25; line <= 33; ++line) {
    const std::string& text = message1[line - 1];
    ASSERT_GE(text.size(), 2u) << line;
    EXPECT_EQ(text.front(), '\'') << line;
    EXPECT_EQ(text.back(), '\'') << line;
  }
  // A quoted quote: the middle character is the content, the outer two are the delimiters.
  EXPECT_EQ(message1[28], "'''");
  EXPECT_EQ(message1[32], "'   '");
  EXPECT_EQ(message1.back().front(), ';');
  // The two 16-character lines of the LCD.
  EXPECT_EQ(qdsetup::Message2Lines()[1].size(), 32u);
  EXPECT_EQ(qdsetup::Message3Lines()[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890");
  const Lines test3 = qdsetup::Test3Lines();
  EXPECT_EQ(test3[0].front(), ';');
  EXPECT_NE(test3[0].find("QDTEST3.ASM"), std::string::npos);
  EXPECT_NE(test3[0].find("14FEB99"), std::string::npos);
  EXPECT_EQ(test3[2].front(), ';');
  EXPECT_EQ(test3[73], "NOMORE: goto NOMORE     ;hold forever");
}

TEST(Samples, WrittenAsDosTextUnderBothNames) {
  auto test = qdtest::MakeTestServicesOnTempRoot("QDSET06");
  // A file of that name is already there. The comparison below covers the whole file, so old text
  // that was kept or appended to would fail it.
  test->root.Write("C:\\PIC\\QDTEST1.ASM", "old contents, longer than the new ones would be\r\n");
  qdsetup::WriteSamples(test->services->files);
  const std::vector<std::pair<std::string, Lines>> expected = {{"QDTEST1", qdsetup::Test1Lines()},
                                                               {"QDTEST2", qdsetup::Test2Lines()},
                                                               {"QDTEST3", qdsetup::Test3Lines()},
                                                               {"QDTEST4", qdsetup::Test4Lines()}};
  // The sources go out twice with the same bytes, as .ASM and as .TXT. The messages are looked for
  // under .MSG, and the last check makes sure that the first has no .TXT twin.
  for (const auto& [name, lines] : expected) {
    EXPECT_EQ(test->root.Read("C:\\PIC\\" + name + ".ASM"), Joined(lines)) << name;
    EXPECT_EQ(test->root.Read("C:\\PIC\\" + name + ".TXT"), Joined(lines)) << name;
  }
  EXPECT_EQ(test->root.Read("C:\\PIC\\QDMESSG1.MSG"), Joined(qdsetup::Message1Lines()));
  // Spelled out rather than built with Joined, so the CR LF endings are checked independently of
  // that helper. No space parts MONTHLY and ELECTRONICS because the first 16 characters end there.
  EXPECT_EQ(test->root.Read("C:\\PIC\\QDMESSG2.MSG"),
            ";MESSAGE2\r\nREAD ZUM MONTHLYELECTRONICS FUN!\r\n");
  EXPECT_EQ(test->root.Read("C:\\PIC\\QDMESSG3.MSG"), Joined(qdsetup::Message3Lines()));
  EXPECT_FALSE(test->root.Exists("C:\\PIC\\QDMESSG1.TXT"));
}

}  // namespace
