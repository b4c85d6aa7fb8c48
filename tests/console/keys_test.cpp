/*
 * Checks how a written key script becomes the keys a program reads, first through the decoding
 * functions alone and then through a console's ReadKey and ReadLine. An ordinary key is one
 * character, while an arrow or similar key is a NUL followed by a scan code. Expected strings
 * holding a NUL therefore need an explicit length or the Ext helper, since a plain literal would
 * stop at the NUL.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/screen/screen.h"

namespace qd {
namespace {

using Keys = std::vector<std::string>;

std::string Ext(char scan) {
  return std::string{'\0', scan};
}

TEST(KeyNotation, DecodesEveryNameAndCharacter) {
  // A doubled brace is taken before any name is looked for, so "{{UP}" gives four plain keys. A
  // carriage return and line feed together give one Enter, not two.
  const struct {
    std::string script;
    Keys keys;
  } cases[] = {
      {"", {}},
      {"a1 Z", {"a", "1", " ", "Z"}},
      {"x\n", {"x", "\r"}},
      {"x\r\ny", {"x", "\r", "y"}},
      {"{ENTER}", {"\r"}},
      {"{UP}{DOWN}{LEFT}{RIGHT}", {Ext('H'), Ext('P'), Ext('K'), Ext('M')}},
      {"{HOME}{END}{PGUP}{PGDN}", {Ext('G'), Ext('O'), Ext('I'), Ext('Q')}},
      {"{ESC}{TAB}{BS}", {"\x1b", "\t", "\b"}},
      {"{{", {"{"}},
      {"{{UP}", {"{", "U", "P", "}"}},
      {"}", {"}"}},
      {"2{ENTER}Y", {"2", "\r", "Y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKeys(c.script), c.keys) << "script: " << c.script;
  }
  EXPECT_EQ(DecodeKeyNotation("{UP}a\n"), std::string("\0Ha\r", 4));
}

TEST(KeyNotation, UnknownOrUnclosedNameIsAnError) {
  // Names are matched by case, so "{up}" is refused although "{UP}" is a key.
  for (const std::string script : {"{FOO}", "ab{up}", "{UP", "{}", "{ENTER"}) {
    EXPECT_THROW(DecodeKeys(script), std::invalid_argument) << "script: " << script;
  }
  try {
    DecodeKeys("ab{F1}");
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("{F1}"), std::string::npos) << error.what();
  }
}

TEST(ReadKey, UpperCasesOrdinaryKeysOnly) {
  Screen screen;
  auto console = MakeHeadlessConsole(screen, {}, "aZ1{UP}{ENTER}", false);
  EXPECT_EQ(console->ReadKey(), "A");
  EXPECT_EQ(console->ReadKey(), "Z");
  EXPECT_EQ(console->ReadKey(), "1");
  EXPECT_EQ(console->ReadKey(), Ext('H'));
  EXPECT_EQ(console->ReadKey(), "\r");
}

TEST(ReadLine, EchoesInTheColourAndBackspaceRemoves) {
  Screen screen;
  screen.SetColour(11);
  screen.Locate(5, 10);
  // The first backspace meets an empty line and does nothing, the second removes b, and the arrow
  // is ignored, which leaves "ac". Two characters from column 10 put the cursor at 12.
  auto console = MakeHeadlessConsole(screen, {}, "{BS}ab{BS}{UP}c\nnext", false);
  EXPECT_EQ(console->ReadLine(screen), "ac");
  EXPECT_EQ(screen.RowText(5).substr(9, 3), "ac ");
  EXPECT_EQ(screen.CellAt(5, 10).colour, 11);
  EXPECT_EQ(screen.CellAt(5, 11).colour, 11);
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorColumn(), 12);
  EXPECT_EQ(console->ReadKeyNow(), "n");  // the line ended at its Enter
}

TEST(ReadLine, BackspaceGoesBackOverTheRowEnd) {
  Screen screen;
  screen.Locate(5, 80);
  auto console = MakeHeadlessConsole(screen, {}, "xy{BS}{BS}z\n", false);
  EXPECT_EQ(console->ReadLine(screen), "z");
  // x fills the last column of row 5 and y wraps to row 6; two backspaces must step back over that
  // edge before z is written.
  EXPECT_EQ(screen.CellAt(5, 80).ch, 'z');
  EXPECT_EQ(screen.RowText(6).substr(0, 1), " ");
}

}  // namespace
}  // namespace qd

namespace qd {
namespace {

TEST(KeyNotation, AWaitIsAPieceOfItsOwnAndNoKey) {
  EXPECT_EQ(DecodeKeys("Y{WAIT:2500}{ESC}"), (std::vector<std::string>{"Y", "{WAIT:2500}", "\x1b"}));
  EXPECT_EQ(SplitKeyNotation("Y{WAIT:2500}{ESC}"), (std::vector<std::string>{"Y", "{WAIT:2500}", "{ESC}"}));
  EXPECT_EQ(DecodeKeyNotation("Y{WAIT:5}n"), "Yn");
  EXPECT_EQ(WaitOfKey("{WAIT:2500}"), 2500);
  // No wait can have this value, since a negative time is rejected below.
  EXPECT_EQ(WaitOfKey("W"), -1);
  for (const char* bad : {"{WAIT:}", "{WAIT:x}", "{WAIT:-1}", "{WAIT}"}) {
    EXPECT_THROW(DecodeKeys(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace qd
