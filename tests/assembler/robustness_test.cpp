// Whatever the source holds, the assembler ends: no crash, no hang, no write
// past a table, only its own run-time errors.
#include <gtest/gtest.h>

#include <random>

#include "tests/assembler/helpers.h"

namespace {

TEST(Robustness, RandomSourcesAlwaysFinish) {
  const std::vector<std::string> pieces = {
      " ",  "\t", "\r\n", "\r", "\n", ",", ";", ":", "'", "' '", "':'", "$", "%", "\\", ".",
      "#DEFINE ", ".EQU ", ".ORG ", ".ORG 4", ".END", "$INCLUDE ", ".INCLUDE ", "A.INC", "GOTO ",
      "MOVLW ", "BSF ", "X", "LOOP", "1", "0", "40000", "-1", "$FFFF", "%1%", "'A'", "        "};
  std::mt19937 random(1234);
  for (int run = 0; run < 3000; ++run) {
    std::string source;
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) source += pieces[random() % pieces.size()];
    qdtest::Assembly a;
    a.errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
    ASSERT_NO_THROW(qdtest::Assemble(a, source, {{"C:\\PIC\\A.INC", source.substr(0, 40)}}))
        << source;
    EXPECT_LE(a.state.EquateCount, qdprog::kMaxEquates);
  }
}

}  // namespace
