// Long jobs on the chip as the pages run them: the stop by Esc or Ctrl-C at
// any point (the keys arrive in the program's time with {WAIT:ms}), what a
// stop leaves, the keys that stay queued, a sparse HEX, and a program too
// large for the chip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/pic/board.h"
#include "common/sim/board.h"
#include "main/disassemble/disassemble.h"
#include "main/eeprom/message.h"
#include "main/program/job_screen.h"
#include "main/program/program.h"
#include "tests/main/chip_fixture.h"
#include "tests/support/gpasm.h"
#include "tests/support/write_log.h"

namespace {

using files_test::Returns;

using qdtest::WriteLog;

struct JobRun : files_test::MainRun {
  qd::SimBoard* board = nullptr;
  std::vector<int> writes;
  ~JobRun() { services.reset(); }  // the board's last writes still go to `writes`
  // A chip file from an earlier run, when given, is in the socket.
  void StartOn(const std::string& keys, const std::string& chip = "16F84",
               const std::filesystem::path& chip_file = {}) {
    qd::SimOptions options;
    options.chip = chip;
    options.board_dir = (root.path() / "board").string();
    std::filesystem::create_directories(options.board_dir);
    if (!chip_file.empty()) std::filesystem::copy_file(chip_file, root.path() / "board" / (chip + ".hex"));
    options.monotonic_ns = [this] { return services->clock->MonotonicNs(); };
    auto sim = std::make_unique<qd::SimBoard>(options);
    board = sim.get();
    Start(keys, 1, std::make_unique<WriteLog>(std::move(sim), writes));
    state.link.TimingCount = chip_test::kSetupTimingCount;
  }
  qd::SimChip& chip() { return *board->Chip(); }
  // The programming waits: DA7 raised, one after each Begin Programming.
  int ProgrammingWaits() const {
    int n = 0;
    for (int w : writes) n += (w & qd::pic::kLineWaitMarker) != 0;
    return n;
  }
  std::int64_t Now() const { return services->clock->MonotonicNs(); }
  // The row's text without the blanks around it.
  std::string Row(int row) const {
    const std::string text = services->screen.RowText(row);
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
};

// The defaults' thirteen lines as the file holds them.
std::vector<std::string> DefaultLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; lines.size() < 13 && std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// .OBJ bytes of `words` distinct words, high byte first.
std::string Obj(int words) {
  std::string bytes;
  for (int k = 0; k < words; ++k) {
    const int word = (k * 0x0123 + 0x0805) & 0x3FFF;
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

// The chip word the option 2 image puts at `address`.
int ImageWord(const std::string& obj, int address) {
  if (address < 4) return address == 0 ? 0x2805 : 0;
  const std::size_t at = 2 * static_cast<std::size_t>(address - 4);
  return 256 * static_cast<unsigned char>(obj[at]) + static_cast<unsigned char>(obj[at + 1]);
}

constexpr int kObjWords = 300;
constexpr int kImageWords = kObjWords + 4;

void Program(JobRun& run, const std::string& obj) {
  qdmain::ProgramImage(run.state, *run.services, obj, qdmain::StartWords, "C:\\PIC\\BIG.OBJ", "", false);
}

// How long option 2 takes over this image on this chip, from its Y to its end.
std::int64_t WholeJobNs(const std::string& obj) {
  JobRun run;
  run.StartOn("Y ");
  const std::int64_t start = run.Now();
  EXPECT_TRUE(Returns([&] { Program(run, obj); }));
  return run.Now() - start;
}

// Esc or Ctrl-C while the words go out, or while they are verified: the
// board is off (00h last), the page says where it stopped, the chip holds
// exactly the words sent before the stop, the next key returns to the menu,
// and the next run programs the chip whole.
TEST(LongJobs, AStopWhileSendingOrVerifyingLeavesExactlyTheWordsSent) {
  const std::string obj = Obj(kObjWords);
  // The verify pass is the last few milliseconds: no programming wait in it.
  const long verify_ms = static_cast<long>(WholeJobNs(obj) / 1'000'000) - 3;
  struct Case {
    std::string stop_key;
    long after_ms;
    bool verifying;
  };
  for (const Case& c : {Case{"{ESC}", 1000, false}, Case{"\x03", 1000, false},
                        Case{"{ESC}", verify_ms, true}, Case{"\x03", verify_ms, true}}) {
    SCOPED_TRACE(c.stop_key + " after " + std::to_string(c.after_ms) + " ms");
    JobRun run;
    run.StartOn("Y{WAIT:" + std::to_string(c.after_ms) + "}" + c.stop_key + "x");
    ASSERT_TRUE(Returns([&] { Program(run, obj); }));
    const std::string stopped = run.Row(17);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(stopped, match, std::regex(R"(STOPPED AT WORD (\d+) OF (\d+) - THE PIC IS (.*))")))
        << stopped;
    const int n = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), kImageWords);
    EXPECT_EQ(match[3], c.verifying ? "PROGRAMMED BUT NOT VERIFIED" : "ONLY PARTLY PROGRAMMED");
    EXPECT_EQ(run.services->screen.CellAt(17, 10).colour, qd::kLightRed);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, kImageWords);
    EXPECT_EQ(run.Row(16), "");  // the progress line is gone
    EXPECT_EQ(run.Row(21), "ANY KEY PRESS RESTORES MENU");
    EXPECT_EQ(run.writes.back(), 0x00);
    const int sent = c.verifying ? kImageWords : n;
    for (int a = 0; a < kImageWords; ++a) {
      ASSERT_EQ(run.chip().program[static_cast<std::size_t>(a)], a < sent ? ImageWord(obj, a) : 0x3FFF) << a;
    }
    EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());
    EXPECT_THROW(run.services->console->ReadKey(), qd::ProgramExit);  // the x was the key after

    // The chip as the stop left it, programmed again whole.
    const std::filesystem::path chip_file = run.board->ChipFile();
    run.services.reset();  // the chip file is written
    JobRun again;
    again.StartOn("Y ", "16F84", chip_file);
    ASSERT_TRUE(Returns([&] { Program(again, obj); }));
    EXPECT_EQ(again.Row(16), "0 VERIFYING ERRORS FOUND OUT OF 304 BYTES SENT");
  }
}

// Only Esc and Ctrl-C stop a job: a key typed before it, or during it, waits
// for the prompt after it, and a poll never counts as the keys running out.
TEST(LongJobs, OtherKeysWaitForTheNextPromptAndPollsNeverRunTheKeysOut) {
  const std::string obj = Obj(40);
  JobRun run;
  run.StartOn("Y5{UP}");
  ASSERT_TRUE(Returns([&] { Program(run, obj); }));
  EXPECT_EQ(run.Row(16), "0 VERIFYING ERRORS FOUND OUT OF 44 BYTES SENT");
  EXPECT_EQ(run.services->console->ReadKey(), qd::ExtendedKey('H'));  // "5" took the menu's key

  JobRun last;
  last.StartOn("Y");  // no key left for the end of the job
  EXPECT_THROW(Program(last, obj), qd::ProgramExit);
  EXPECT_EQ(last.Row(21), "ANY KEY PRESS RESTORES MENU");
  for (int a = 0; a < 44; ++a) ASSERT_EQ(last.chip().program[static_cast<std::size_t>(a)], ImageWord(obj, a)) << a;
}

// A stopped read leaves nothing half-made: the old output and STORE1 stay,
// and so do the defaults and the edit marker.
TEST(LongJobs, AStoppedReadLeavesTheOldFilesAndTheDefaults) {
  struct Case {
    const char* name;
    std::function<void(JobRun&)> run;
    std::vector<std::string> outputs;
  };
  const std::vector<Case> cases = {
      {"R", [](JobRun& r) { qdmain::ReadMessage(r.state, *r.services); }, {"DECODE.MSG"}},
      {"6", [](JobRun& r) { qdmain::DisassembleChip(r.state, *r.services, qdmain::Dialect::kTasm); },
       {"DECODE.ASM", "STORE1"}},
  };
  for (const Case& c : cases) {
    for (const char* stop : {"{ESC}", "\x03"}) {
      SCOPED_TRACE(std::string(c.name) + (stop[0] == '{' ? " Esc" : " Ctrl-C"));
      JobRun run;
      run.StartOn(std::string("\rY{WAIT:20}") + stop + "x");
      for (const std::string& name : c.outputs) std::ofstream(run.root.Pic(name), std::ios::binary) << "old\r\n";
      const std::filesystem::path defaults = run.root.Pic("QDDEFALT.TXT");
      const std::vector<std::string> before = DefaultLines(defaults);
      const int edit_index = run.state.ActiveEditIndex;
      const qd::DefaultFileTable table = run.state.DefaultFiles;

      ASSERT_TRUE(Returns([&] { c.run(run); }));
      EXPECT_EQ(run.Row(18), "STOPPED READING");
      EXPECT_EQ(run.writes.back(), 0x00);
      for (const std::string& name : c.outputs) EXPECT_EQ(ReadFile(run.root.Pic(name)), "old\r\n") << name;
      EXPECT_EQ(DefaultLines(defaults), before);
      EXPECT_EQ(run.state.ActiveEditIndex, edit_index);
      EXPECT_EQ(run.state.DefaultFiles, table);
    }
  }
}

// An .OBJ larger than the device chosen last brings the device selection; a
// chip it fits takes it whole, one it does not fit refuses it before
// anything is sent.
TEST(LongJobs, AProgramLargerThanTheChipChoosesTheDeviceOrIsRefused) {
  const std::string obj = Obj(1100);
  {
    // With read-back the chip's ID decides: the 16F877 in the socket, on the
    // page that names it, where Y goes on with it.
    JobRun run;
    run.StartOn("YY ", "16F877");  // 16C84 chosen last, as setup leaves it
    run.state.link.DeviceType = 1;
    ASSERT_TRUE(Returns([&] { Program(run, obj); }));
    EXPECT_EQ(run.state.link.DeviceType, 1);
    EXPECT_EQ(run.Row(5), "IN THE SOCKET        PIC16F877 REV 0, ID WORD $09A0");
    EXPECT_EQ(run.Row(16), "0 VERIFYING ERRORS FOUND OUT OF 1104 BYTES SENT");
    EXPECT_EQ(run.chip().program[1103], ImageWord(obj, 1103));
  }
  {
    JobRun run;
    run.StartOn("Y2 ", "16F84");
    run.state.link.DeviceType = 1;
    ASSERT_TRUE(Returns([&] { Program(run, obj); }));
    EXPECT_EQ(run.Row(20), "THE PROGRAM'S 1104 WORDS ARE MORE THAN THE PIC16F84'S 1024");
    EXPECT_EQ(run.Row(22), "Nothing has been sent to the PIC.");
    EXPECT_EQ(run.ProgrammingWaits(), 0);
    EXPECT_EQ(run.chip().program[0], 0x3FFF);  // no wrap-round onto word 0
  }
}

// A HEX record past the chip's memory is refused with its line, before
// anything is sent.
TEST(LongJobs, AHexRecordPastTheChipIsRefusedWithItsLine) {
  JobRun run;
  run.StartOn("prog\nY2 ");
  run.state.link.DeviceType = 2;
  std::filesystem::create_directories(run.root.path() / "C" / "ASMCNV");
  std::ofstream(run.root.path() / "C" / "ASMCNV" / "PROG.HEX", std::ios::binary)
      << ":020000000528D1\r\n:02100000FF3FB0\r\n:00000001FF\r\n";
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  // The 16F84 stays chosen ("2" is taken as the device): the record at 1000h
  // does not fit it.
  EXPECT_EQ(run.Row(20), "HEX code line 2 holds words past the PIC16F84's last word, 1023.");
  EXPECT_EQ(run.Row(21), ":02100000FF3FB0");
  EXPECT_EQ(run.Row(22), "Nothing has been sent to the PIC.");
  EXPECT_EQ(run.ProgrammingWaits(), 0);
  EXPECT_EQ(run.chip().program[0], 0x3FFF);
}

constexpr char kSparse877Source[] = R"(        processor 16f877
        __config 0x3F31
        org 0
        goto start
        org 5
start   bsf 3,5
        clrf 6
        clrf 7
        clrf 8
        clrf 9
        bcf 3,5
        movlw 1
        movwf 6
        movlw 2
        movwf 6
        movlw 3
        movwf 6
        movlw 4
        movwf 6
        movlw 5
        movwf 6
        nop
        nop
        goto start
        org 0x1FFF
        goto start
        end
)";

// A sparse HEX programs only its own words, one Begin Programming each; the
// rest of the chip stays erased.
TEST(LongJobs, ASparseHexProgramsOnlyItsOwnWords) {
  JobRun run;
  const auto folder = run.root.path() / "C" / "ASMCNV";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "sparse.asm", std::ios::binary) << kSparse877Source;
  const qdtest::GpasmResult gpasm = qdtest::RunGpasm(folder / "sparse.asm", 8192, "16f877");
  if (!gpasm.ok) GTEST_SKIP() << "gpasm: " << gpasm.output;
  std::filesystem::rename(folder / "gpasm.hex", folder / "sparse.hex");
  run.StartOn("sparse\nYY ", "16F877");
  run.state.link.DeviceType = 6;
  run.chip().program.assign(8192, 0x1234);  // an old program, erased first
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(run.state, *run.services); }));
  int held = 0;
  for (int a = 0; a < 8192; ++a) {
    held += gpasm.words[static_cast<std::size_t>(a)] != qdtest::kErasedWord;
    ASSERT_EQ(run.chip().program[static_cast<std::size_t>(a)], gpasm.words[static_cast<std::size_t>(a)]) << a;
  }
  ASSERT_EQ(held, 21);
  // The erase, a word each, the wait before the verify, the configuration
  // write and the wait before its read-back.
  EXPECT_EQ(run.ProgrammingWaits(), 1 + held + 1 + 1 + 1);
  EXPECT_EQ(run.Row(16), "0 VERIFYING ERRORS FOUND OUT OF 21 BYTES SENT");
  EXPECT_TRUE(run.board->Violations().empty()) << ::testing::PrintToString(run.board->Violations());

  // Stopped among the words: the configuration, which comes last, was never
  // written, so the chip is left unprotected for the next run.
  JobRun stopped;
  std::filesystem::create_directories(stopped.root.path() / "C" / "ASMCNV");
  std::filesystem::copy_file(folder / "sparse.hex", stopped.root.path() / "C" / "ASMCNV" / "sparse.hex");
  stopped.StartOn("sparse\nYY{WAIT:100}{ESC}x", "16F877");
  stopped.state.link.DeviceType = 6;
  stopped.chip().config[7] = 0x0000;
  ASSERT_TRUE(Returns([&] { qdmain::ProgramFromHex(stopped.state, *stopped.services); }));
  std::smatch match;
  const std::string row = stopped.Row(20);
  ASSERT_TRUE(std::regex_match(row, match, std::regex(R"(STOPPED AT WORD (\d+) OF 21 - THE PIC IS ONLY PARTLY PROGRAMMED)")))
      << row;
  EXPECT_GT(std::stoi(match[1]), 0);
  EXPECT_LT(std::stoi(match[1]), 21);
  EXPECT_EQ(stopped.chip().config[7], 0x3FFF);  // erased, not written
  EXPECT_EQ(stopped.writes.back(), 0x00);
}

// S stopped among its bytes: the EEPROM holds the bytes sent, the rest as it was.
TEST(LongJobs, AStoppedEepromSendSaysWhichByte) {
  JobRun run;
  run.StartOn("HELLO\r\rY{WAIT:200}\x03x");  // the message, the default device
  std::ofstream(run.root.Pic("HELLO.MSG"), std::ios::binary) << "HELLO THERE\r\n";
  run.state.link.DeviceType = 2;
  ASSERT_TRUE(Returns([&] { qdmain::SendMessage(run.state, *run.services); }));
  std::smatch match;
  const std::string row = run.Row(18);
  ASSERT_TRUE(std::regex_match(row, match, std::regex(R"(STOPPED AT BYTE (\d+) OF 64 - THE PIC IS ONLY PARTLY PROGRAMMED)")))
      << row;
  const int n = std::stoi(match[1]);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, 64);
  for (int a = n; a < 64; ++a) EXPECT_EQ(run.chip().eeprom[static_cast<std::size_t>(a)], 0xFF) << a;
  EXPECT_NE(run.chip().eeprom[0], 0xFF);
  EXPECT_EQ(run.writes.back(), 0x00);
}

// The progress line's text: what is done, n OF N, the bar, the times.
TEST(LongJobs, TheProgressLineSaysWhatHowFarAndHowLong) {
  using qd::programmer::JobPass;
  struct Case {
    qd::programmer::JobProgress progress;
    std::int64_t gone_ns;
    std::string text;
  };
  const std::string full(27, '\xDB'), none(27, '\xB0');
  for (const Case& c : {
           Case{{qd::programmer::ChipPart::kProgram, JobPass::kSending, 0, 1028}, 0,
                "SENDING       0 OF 1028  " + none + "   0:00 GONE   -:-- LEFT"},
           Case{{qd::programmer::ChipPart::kProgram, JobPass::kVerifying, 257, 1028}, 3'000'000'000,
                "VERIFYING   257 OF 1028  " + std::string(6, '\xDB') + std::string(21, '\xB0') +
                    "   0:03 GONE   0:09 LEFT"},
           Case{{qd::programmer::ChipPart::kEeprom, JobPass::kReading, 256, 256}, 3'725'000'000'000,
                "READING      256 OF 256  " + full + "  1:02:05 GONE   0:00 LEFT"},
       }) {
    EXPECT_EQ(qdmain::ProgressText(c.progress, c.gone_ns), c.text);
  }
}

}  // namespace
