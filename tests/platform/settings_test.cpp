/*
 * Checks how settings are read from environment variables and exported back to them, and how the
 * display setting decides Headless. The fixture changes the real environment of the test process
 * through Set, which notes what was there before, and TearDown puts it back. The two environment
 * tests clear the known variables first, so that a developer's own settings cannot change the
 * results.
 */
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/platform/settings.h"

namespace {

// Sets and restores environment variables around one test.
class Environment : public ::testing::Test {
 protected:
  void Set(const std::string& name, const char* value) {
    // Saved at the first change of a name only: a second Set would otherwise record the test's own
    // value as the one to restore. nullopt stands for a variable that was not set.
    if (saved_.count(name) == 0) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  void ClearAll() {
    for (const auto& [name, value] : qd::Settings{}.AsEnvironment()) Set(name, nullptr);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(Environment, DefaultsForWhatIsNotSet) {
  ClearAll();
  // The default root is built from HOME, so HOME is fixed to make the path below the same on each
  // machine.
  Set("HOME", "/home/tester");
  qd::Settings s = qd::Settings::FromEnvironment();
  EXPECT_EQ(s.root, "/home/tester/.local/share/quarden");
  EXPECT_EQ(s.display, "");  // decided by standard input
  EXPECT_EQ(s.screen_log, "");
  EXPECT_EQ(s.screen_png, "");
  EXPECT_EQ(s.clock, "real");
  EXPECT_EQ(s.board, "sim");
  EXPECT_EQ(s.parport, "/dev/parport0,/dev/parport1,/dev/parport2");
  EXPECT_EQ(s.sim_chip, "16F84");
  EXPECT_EQ(s.sim_fault, "");
  EXPECT_EQ(s.port_trace, "");
  EXPECT_EQ(s.port_trace_times, "");
  EXPECT_EQ(s.printer, "lp");
  EXPECT_EQ(s.osc, "");
}

TEST_F(Environment, SetVariablesAreTakenAndExportedBack) {
  ClearAll();
  const std::map<std::string, std::string> values = {
      {"QD_ROOT", "/r"},          {"QD_DISPLAY", "headless"}, {"QD_SCREEN_LOG", "/l"},
      {"QD_SCREEN_PNG", "/p"},    {"QD_CLOCK", "virtual"},    {"QD_BOARD", "ppdev"},
      {"QD_PARPORT", "/dev/x"},   {"QD_SIM_CHIP", "16F877"},  {"QD_SIM_FAULT", "stuck:3"},
      {"QD_PORT_TRACE", "/t"},    {"QD_PRINTER", "file:/o"},  {"QD_SCREEN_LOG_PROGRESS", "1"},
      {"QD_OSC", "20000000"},     {"QD_PORT_TRACE_TIMES", "1"},
  };
  for (const auto& [name, value] : values) Set(name, value.c_str());
  qd::Settings s = qd::Settings::FromEnvironment();
  EXPECT_EQ(s.AsEnvironment(), values);

  // The test's own values are still in the environment; they go first, so that what is found below
  // comes from Export.
  ClearAll();
  s.screen_log.clear();
  s.Export();
  EXPECT_EQ(std::getenv("QD_SCREEN_LOG"), nullptr);  // an empty setting is not passed on
  EXPECT_STREQ(std::getenv("QD_SIM_FAULT"), "stuck:3");
  qd::Settings again = qd::Settings::FromEnvironment();
  EXPECT_EQ(again.AsEnvironment(), s.AsEnvironment());
}

TEST(Settings, HeadlessWhenSaidSo) {
  qd::Settings s;
  s.display = "headless";
  EXPECT_TRUE(s.Headless());
  s.display = "terminal";
  EXPECT_FALSE(s.Headless());
}

}  // namespace
