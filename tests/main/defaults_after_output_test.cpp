// The defaults that name a function's output (and the edit marker) change
// only once that output is whole and in its place: a run that fails (a full
// disk) or is killed at any rename leaves them as they were, so option 2, the
// converters and E are never offered an old or missing file as the new one.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/pic/intel_hex.h"
#include "common/sim/board.h"
#include "common/programmer/records.h"
#include "setup/contents.h"
#include "setup/samples.h"
#include "tests/main/select_fixture.h"
#include "tests/support/virtual_timing.h"

namespace {

using files_test::Data;

struct OutputCase {
  const char* name;
  std::string keys;
  const char* output;                   // the function's output, under C:\PIC or C:\ASMCNV
  std::string output_dos;               // as the defaults name it
  std::vector<std::size_t> entries;     // the QDDEFALT.TXT lines (from 0) that name it after a run
};

// Setup's work files and samples, an old output the run replaces, and the
// HEX file option 4 converts.
void Prepare(const spine_test::DriveRoot& root, const OutputCase& c) {
  auto setup = root.Services();
  qdsetup::DefaultSetValues values;
  values.timing_count = qdtest::kVirtualTimingCount;
  values.readback_flag = 1;
  qdsetup::WriteDefaultSet(setup->files, values);
  qdsetup::WriteSamples(setup->files);
  std::filesystem::create_directories(root.path() / "C" / "ASMCNV");
  std::ofstream(root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << qdmain::kStartRecord << "\r\n"
      << Data(8, {0x34, 0x12, 0x0A, 0x0D}) << "\r\n"
      << qd::pic::kEndOfFileLine << "\r\n";
  std::ofstream(root.path() / "C" / "PIC" / "PROG.OBJ", std::ios::binary) << "\x12\x34\x0D\x0A\r\n";
  std::ofstream(root.path() / "C" / c.output, std::ios::binary) << "an old output\r\n";
}

// One run of QDMAIN02 on the simulated chip; `arrange` sets up its file layer.
void RunOnce(const spine_test::DriveRoot& root, const OutputCase& c,
             const std::function<void(qd::Files&)>& arrange) {
  qd::SimOptions options;
  options.board_dir = (root.path() / "board").string();
  std::filesystem::create_directories(options.board_dir);
  auto services = root.Services(c.keys, std::make_unique<qd::SimBoard>(options));
  arrange(services->files);
  try {
    qdmain::Run(*services);
  } catch (const qd::ProgramExit&) {
  }
}

struct Outcome {
  std::vector<std::string> defaults;
  std::string output;
};

Outcome Look(const spine_test::DriveRoot& root, const OutputCase& c) {
  std::ifstream in(root.path() / "C" / c.output, std::ios::binary);
  std::string output;
  for (char ch; in.get(ch);) output += ch;
  return {root.Lines("QDDEFALT.TXT"), output};
}

// Each default that names the output is either as it was before the run, or
// names the output and the output is the whole one.
void ExpectSound(const OutputCase& c, const Outcome& before, const Outcome& complete,
                 const Outcome& now, const std::string& when) {
  ASSERT_GE(now.defaults.size(), 13u) << when;
  for (std::size_t entry : c.entries) {
    if (now.defaults[entry] == before.defaults[entry]) continue;
    EXPECT_EQ(now.defaults[entry], c.output_dos) << when;
    EXPECT_EQ(now.output, complete.output) << when << ": line " << entry + 1 << " names an unfinished output";
  }
}

class DefaultsAfterOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(DefaultsAfterOutput, AKillOrAFullDiskLeavesThemAsTheyWere) {
  const OutputCase& c = GetParam();
  // The defaults as setup left them, and after a whole run.
  Outcome before, complete;
  int renames = 0;
  {
    spine_test::DriveRoot root;
    Prepare(root, c);
    before = Look(root, c);
    RunOnce(root, c, [&renames](qd::Files& files) {
      files.OnReplace([&renames](const std::filesystem::path&) { ++renames; });
    });
    complete = Look(root, c);
  }
  for (std::size_t entry : c.entries) ASSERT_EQ(complete.defaults[entry], c.output_dos) << entry;
  ASSERT_NE(complete.output, before.output);

  // Killed just before each rename in turn.
  for (int kill_at = 1; kill_at <= renames; ++kill_at) {
    spine_test::DriveRoot root;
    Prepare(root, c);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      RunOnce(root, c, [&seen, kill_at](qd::Files& files) {
        files.OnReplace([&seen, kill_at](const std::filesystem::path&) {
          if (++seen == kill_at) ::_exit(9);
        });
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "kill point " << kill_at;
    ExpectSound(c, before, complete, Look(root, c), "killed before rename " + std::to_string(kill_at));
  }

  // A disk that fills up after so many bytes, from none to a whole run's.
  for (long long space = 0;; space += 1500) {
    spine_test::DriveRoot root;
    Prepare(root, c);
    RunOnce(root, c, [space](qd::Files& files) { files.SimulateDiskSpace(space); });
    const Outcome now = Look(root, c);
    ExpectSound(c, before, complete, now, "disk full after " + std::to_string(space) + " bytes");
    if (now.output == complete.output || space > 200000) break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Functions, DefaultsAfterOutput,
    ::testing::Values(
        OutputCase{"HexToObj", "4prog\n ", "PIC/PROG.OBJ", "C:\\PIC\\PROG.OBJ", {1}},
        OutputCase{"ObjToHex", "5prog\n ", "ASMCNV/PROG.HEX", "C:\\ASMCNV\\PROG.HEX", {2, 3}},
        OutputCase{"DisassembleToTasm", "62Y ", "PIC/DECODE.ASM", "C:\\PIC\\DECODE.ASM", {5, 7}},
        OutputCase{"DisassembleToMpasm", "72Y ", "ASMCNV/DECODE.ASM", "C:\\ASMCNV\\DECODE.ASM", {6, 8}},
        OutputCase{"ReadMessage", "R2Y ", "PIC/DECODE.MSG", "C:\\PIC\\DECODE.MSG", {9, 10}}),
    [](const auto& test) { return std::string(test.param.name); });

// A conversion into a folder that does not exist stops with the error
// screen: option 2 keeps its default, and option 4 takes the HEX file as its
// own, as it does whatever comes of the conversion.
TEST(DefaultsAfterOutput, AConversionIntoAMissingFolderLeavesOptionTwosDefault) {
  spine_test::DriveRoot root;
  const OutputCase c{"", "4prog\n", "PIC/PROG.OBJ", "", {}};
  Prepare(root, c);
  // Option 4's destination directory becomes C:\WORK\, which is not there.
  auto facts = root.Lines("QDFACTS.TXT");
  ASSERT_EQ(facts[2], "C:\\ASMCNV\\/xxx/.HEX/C:\\PIC\\/xxx/.OBJ/");
  facts[2] = "C:\\ASMCNV\\/xxx/.HEX/C:\\WORK\\/xxx/.OBJ/";
  root.Write("QDFACTS.TXT", facts);
  const std::string earlier = root.Lines("QDDEFALT.TXT")[1];
  auto services = root.Services(c.keys);
  spine_test::RunMain(*services);
  EXPECT_NE(services->screen.RowText(4).find("KORVEL NUMBER 76"), std::string::npos)
      << services->screen.RowText(4);
  const auto defaults = root.Lines("QDDEFALT.TXT");
  EXPECT_EQ(defaults[1], earlier);
  EXPECT_EQ(defaults[3], "C:\\ASMCNV\\PROG.HEX");
}

}  // namespace
