/*
 * Compares text with a stored file, or stores the text when QD_UPDATE_GOLDEN is set; a screen is
 * turned into text first and then takes the same path.
 */
#include "tests/support/golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/console/console.h"

namespace qdtest {

void ExpectGolden(const std::string& relative_path, const std::string& actual) {
  const std::filesystem::path path = std::filesystem::path(QD_TEST_INPUTS) / relative_path;
  // Only the variable's presence counts: even QD_UPDATE_GOLDEN=0 rewrites the file.
  if (std::getenv("QD_UPDATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  // Ends this function, not the calling test, which carries on.
  ASSERT_TRUE(in) << "no golden file " << path << " (QD_UPDATE_GOLDEN=1 writes it); the text was:\n"
                  << actual;
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "differs from the golden file " << path;
}

void ExpectScreen(const qd::Screen& screen, const std::string& name, const std::string& program) {
  ExpectGolden("screens/" + name + ".txt", qd::FormatSnapshot(screen, 1, program));
}

}  // namespace qdtest
