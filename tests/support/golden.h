// Comparing what a test made with a golden file under tests/inputs/, reviewed
// by eye once. QD_UPDATE_GOLDEN=1 (re)writes the golden files from what the
// code makes now instead of comparing: read the difference before keeping it.
#pragma once

#include <string>

namespace qd {
class Screen;
}

namespace qdtest {

// `actual` against tests/inputs/RELATIVE_PATH (as "screens/menu.txt").
void ExpectGolden(const std::string& relative_path, const std::string& actual);

// The whole screen as the headless front-end logs it (the screen-log format),
// against tests/inputs/screens/NAME.txt.
void ExpectScreen(const qd::Screen& screen, const std::string& name,
                  const std::string& program = "QDMAIN02");

}  // namespace qdtest
