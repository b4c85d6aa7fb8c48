// The command line as scripts and Makefiles use it: qd program, verify, read
// and erase on the simulated board, against gpasm's images, with their exit
// statuses, their one line on each stream, and the board held by one job at
// a time.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "setup/contents.h"
#include "common/platform/services.h"
#include "tests/support/gpasm.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

// Runs qd commands against a simulated board under a temporary drive root and checks what comes
// back: exit status, both streams, the chip's file and the port trace. The fixture's helpers make
// HEX files with gpasm and run one command to its end. The chip's memory lives in a file under the
// root, so a later command in a test finds what an earlier one left, and the order of the calls
// matters. Tests that must act while a job is still running start it as a Child, poll its trace or
// its state in /proc, and then collect it with Wait.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A 16F877 program as gpasm makes it: code at 0 and at the top of memory,
// the configuration word, four ID words and 11 EEPROM bytes.
constexpr char kBlink[] =
    "        list p=16f877\n"
    "        __config 0x3F39\n"
    "        __idlocs 0x1234\n"
    "        org 0\n"
    "        goto start\n"
    "        org 5\n"
    "start   bsf 3,5\n"
    "        clrf 6\n"
    "        goto start\n"
    "        org 0x1FFF\n"
    "        nop\n"
    "        org 0x2100\n"
    "        de \"Hello world\"\n"
    "        end\n";
// Another program for the same chip.
constexpr char kOther[] =
    "        list p=16f877\n"
    "        org 0\n"
    "        movlw 0x42\n"
    "        movwf 0x20\n"
    "        end\n";
// A 16F84 program.
constexpr char kSmall84[] =
    "        list p=16f84\n"
    "        org 0\n"
    "        goto 5\n"
    "        org 5\n"
    "        bsf 3,5\n"
    "        clrf 6\n"
    "        end\n";

// A file that is missing or cannot be opened gives the same empty string as an empty one.
// TraceLines relies on this to count 0 before a job has made its trace.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the whole text is in the file
// before a command is started on it. An existing file is replaced, and binary mode keeps CR and LF
// as given.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Splits at LF only, so a line from a CR LF file keeps its CR at the end, and comparisons with
// whole records must include it. A last line without an LF still counts, and an empty text gives
// no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Words as an .OBJ holds them, high byte first.
std::string Obj(int words, int first) {
  std::string bytes;
  for (int i = 0; i < words; ++i) {
    // Cut to 14 bits, the width of a program word, so a long run wraps round and stays valid: the
    // last of Obj(70000, 0) is 69999 = 1116Fh, stored as 116Fh.
    const int word = (first + i) & 0x3FFF;
    bytes += static_cast<char>(word >> 8);
    bytes += static_cast<char>(word & 0xFF);
  }
  return bytes;
}

// gtest makes a new fixture object for each test, so each starts with its own root and no chip
// file from another test.
class CommandLine : public ::testing::Test {
 protected:
  // root_ is declared last but is still built before this body runs, so Host() can be used here.
  CommandLine() { fs::create_directories(Host()); }

  // Beside the C folder and not in it, so the tests' own files do not disturb the check that
  // commands leave no work file on the drive.
  fs::path Host() const { return root_.Path() / "host"; }
  // The file in which the simulated board keeps a chip between commands. It is named after the
  // chip in the socket, which --socket can make a different one from --chip.
  fs::path ChipFile(const std::string& chip) const { return root_.Path() / "board" / (chip + ".hex"); }

  // gpasm's HEX of a source, as Host()/NAME.
  std::string Assemble(const std::string& name, const std::string& source) {
    const fs::path asm_path = Host() / (name + ".asm");
    WriteFile(asm_path, source);
    const qdtest::GpasmResult gpasm = qdtest::RunGpasm(asm_path, 8192);
    // An ASSERT cannot stand here because it returns without a value and this method returns a
    // string. A failed assembly is therefore recorded with gpasm's output, and the rename below
    // still runs.
    EXPECT_TRUE(gpasm.ok) << gpasm.output;
    const fs::path hex = Host() / (name + ".hex");
    // RunGpasm leaves its result as gpasm.hex in the source's folder, so a second source would
    // overwrite the first. The rename lets a test hold two images at once.
    fs::rename(Host() / "gpasm.hex", hex);
    return hex.string();
  }

  qdtest::ScenarioResult Qd(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    qdtest::ScenarioOptions options;
    options.root = root_.Root();
    options.args = std::move(args);
    options.env = std::move(env);
    // Set after the caller's map has been moved in, so this value wins over one the caller passed.
    options.env["QD_SCREEN_LOG"] = "";
    return qdtest::RunScenario(options);
  }

  qdtest::TempDriveRoot root_;
};

TEST_F(CommandLine, ProgramVerifyReadAndEraseAChipAgainstGpasmImages) {
  const std::string blink = Assemble("blink", kBlink);
  const std::string other = Assemble("other", kOther);

  auto run = Qd({"program", blink, "--chip", "16F877"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Five words are the goto at 0, the three from 5 and the nop at 1FFFh; eleven bytes are "Hello
  // world". A search with rfind from position 0 can match only at the start, so this tests a
  // prefix and leaves out the time taken.
  EXPECT_EQ(run.out.rfind("programmed PIC16F877: 5 words, 11 EEPROM bytes, 4 ID words, "
                          "configuration 3F39h, verified in ", 0), 0u) << run.out;
  EXPECT_EQ(Lines(run.out).size(), 1u);

  run = Qd({"verify", blink, "--chip", "16F877"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = Qd({"verify", other, "--chip", "16F877"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The chip's goto 5 is 2805h and the other file's movlw 42h is 3042h. The second word differs as
  // well, because blink leaves location 1 erased where the other file has its movwf.
  EXPECT_EQ(run.err, "qd: verify failed at program word 0000h: the chip holds 2805h, " + other +
                         " 3042h (2 of 2 program words differ)\n");

  // The file read back holds what gpasm made, at gpasm's addresses, and
  // srec_cat reads it as Intel HEX.
  const fs::path out = Host() / "out.hex";
  run = Qd({"read", out.string(), "--chip", "16F877"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string text = ReadFile(out);
  // An extended address record that sets the upper 16 address bits to 0. Its bytes 02 and 04 add
  // up to 06h, so the checksum is FAh.
  EXPECT_EQ(text.rfind(":020000040000FA\r\n", 0), 0u);
  EXPECT_EQ(qdtest::HexProgramWords(out, 8192), qdtest::HexProgramWords(blink, 8192));
  // HEX addresses count bytes, so the word at 2007h stands at 400Eh, low byte first: 3F39h becomes
  // 39 3F. The bytes add up to C8h, which makes the checksum 38h.
  EXPECT_NE(text.find(":02400E00393F38\r\n"), std::string::npos);  // the configuration word
  // Word address 2100h doubled is 4200h. Each EEPROM byte takes a whole word with a zero high
  // byte, so "He" is 48 00 65 00.
  EXPECT_NE(text.find(":1042000048006500"), std::string::npos);    // "He..." in the EEPROM
  EXPECT_EQ(std::system(("srec_cat '" + out.string() + "' -intel -o /dev/null -intel").c_str()), 0);

  run = Qd({"erase", "--chip", "16F877"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("erased PIC16F877: 8192 words, 4 ID words, configuration, 256 EEPROM bytes blank", 0), 0u)
      << run.out;
  run = Qd({"read", out.string(), "--chip", "16F877"});
  // The read replaced the earlier out.hex, so these 8192 words come from the erased chip and not
  // from the first read.
  EXPECT_EQ(qdtest::HexProgramWords(out, 8192), std::vector<std::uint16_t>(8192, qdtest::kErasedWord));

  // None of it needed setup, and none of it left a work file.
  for (const auto& entry : fs::recursive_directory_iterator(root_.Path() / "C")) {
    // Folders may exist on the drive; a regular file fails the test and is named.
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  }
}

TEST_F(CommandLine, BadInputIsRefusedWithStatusTwoAndNothingSent) {
  const std::string blink = Assemble("blink", kBlink);
  std::string damaged = ReadFile(blink);
  // Changes the last digit of the configuration record's checksum from 38 to 39 and leaves its
  // data alone. If gpasm's output lacked this record, find would give npos and replace would
  // throw, so the test cannot go on with an undamaged file.
  damaged.replace(damaged.find(":02400E00393F38"), 15, ":02400E00393F39");
  WriteFile(Host() / "damaged.hex", damaged);
  const int damaged_line = static_cast<int>(std::count(damaged.begin(), damaged.begin() + static_cast<long>(damaged.find(":02400E00")), '\n')) + 1;
  const fs::path trace = Host() / "trace.txt";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each message is a piece to be found in the error, not the whole of it, so a list such as the
  // chips' may go on. The case that sends blink without --chip gets the 16F84, whose 1024 words
  // cannot hold the word at 1FFFh.
  const Case cases[] = {
      {{"program", (Host() / "missing.hex").string()}, "cannot read " + (Host() / "missing.hex").string() + ": No such file or directory"},
      {{"program", (Host() / "damaged.hex").string()},
       (Host() / "damaged.hex").string() + " line " + std::to_string(damaged_line) + ": incorrect checksum: :02400E00393F39"},
      {{"program", blink}, blink + " line 4: holds program words up to 1FFFh, more than the PIC16F84's 1024 words"},
      {{"verify", blink, "--chip", "16F999"}, "--chip must be 16C84, 16F84"},
      {{"program", blink, "--pace", "fast"}, "--pace must be seed or chip"},
      {{"erase", "--no-verify"}, "qd erase takes no --no-verify"},
      {{"flash", blink}, "unknown command flash"},
      {{"program"}, "qd program needs one FILE"},
  };
  for (const Case& c : cases) {
    auto args = c.args;
    // The cases share one trace file, so the single check after the loop covers them together.
    args.insert(args.end(), {"--port-trace", trace.string()});
    const auto run = Qd(args);
    EXPECT_EQ(run.status, 2) << c.args[0] << " " << run.err;
    EXPECT_NE(run.err.find("qd: " + c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Nothing reached the port, and the chip was never made.
  EXPECT_EQ(ReadFile(trace), "");
  // The chip's file would appear once a job had used the board, so its absence shows that each
  // refusal came before that.
  EXPECT_FALSE(fs::exists(ChipFile("16F84")));
  EXPECT_FALSE(fs::exists(ChipFile("16F877")));
}

TEST_F(CommandLine, FaultsOfTheBoardAndTheChipGiveTheirStatus) {
  const std::string small = Assemble("small", kSmall84);
  // A word that will not program: status 1, naming it.
  auto run = Qd({"program", small, "--fault", "stuck:5"});
  EXPECT_EQ(run.status, 1);
  // The stuck word stays erased at 3FFFh where the file has bsf 3,5, which is 1683h. The goto at 0
  // and the clrf at 6 do verify, hence one of three, and the verb in the singular.
  EXPECT_EQ(run.err, "qd: verify failed at program word 0005h: the chip holds 3FFFh, " + small +
                         " 1683h (1 of 3 program words differs)\n");
  // No read-back: nothing can be verified, so nothing is programmed without --no-verify.
  const std::string chip = ReadFile(ChipFile("16F84"));
  run = Qd({"program", small, "--fault", "noack"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("qd: the board gives no read-back"), std::string::npos) << run.err;
  // The file was copied after the stuck-word job, so equality shows that the refused job neither
  // erased nor wrote anything.
  EXPECT_EQ(ReadFile(ChipFile("16F84")), chip);
  run = Qd({"program", small, "--fault", "noack", "--no-verify"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(", not verified, in "), std::string::npos) << run.out;
  // A port device that is not there.
  run = Qd({"erase", "--board", "ppdev", "--parport", (Host() / "no-such-port").string(), "--chip", "16F84"});
  EXPECT_EQ(run.status, 3);
  EXPECT_NE(run.err.find("cannot open " + (Host() / "no-such-port").string()), std::string::npos) << run.err;
}

TEST_F(CommandLine, ThePaceOfTheChipVerifiesAndAChipSlowerThanItFailsAtIt) {
  const std::string blink = Assemble("blink", kBlink);
  const fs::path trace = Host() / "trace.txt";
  // A chip that needs 9 ms a word is too slow for the 16F877's 8 ms, not for
  // 10 ms. First, on an erased chip: its erase is cut short too, so a chip
  // that held the words already would still hold them.
  auto run = Qd({"program", blink, "--chip", "16F877", "--fault", "slow:9"});
  // This run names no --pace and fails, while the next gives the same slow chip the longer wait
  // with --pace seed and passes.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("qd: verify failed at program word 0000h"), std::string::npos) << run.err;
  run = Qd({"program", blink, "--chip", "16F877", "--fault", "slow:9", "--pace", "seed"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = Qd({"program", blink, "--chip", "16F877", "--pace", "chip", "--port-trace", trace.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(trace).find("SIM protocol violation"), std::string::npos);

  // A read starts no cycle: at the chip's pace reading the chip back raises
  // the programming wait's marker (DA7) nowhere.
  fs::remove(trace);
  // The old trace is removed first, because the job before this one did programming and its writes
  // would be taken for the read's.
  run = Qd({"read", (Host() / "back.hex").string(), "--chip", "16F877", "--port-trace", trace.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& line : Lines(ReadFile(trace))) {
    if (line.rfind("OUT 378 ", 0) != 0) continue;
    // "OUT 378 " is eight characters, so the two hex digits of the data byte start at position 8.
    // Bit 7 is the marker: a byte of 80 or C1 fails, 41 passes.
    EXPECT_EQ(std::stoi(line.substr(8, 2), nullptr, 16) & 0x80, 0) << line;
  }
}

TEST_F(CommandLine, OptionsStandAnywhereAndQuietSaysNothing) {
  const std::string small = Assemble("small", kSmall84);
  // Options stand before the command's name here, and --pace has its value after an equals sign;
  // the verify below puts --root between the command and its file.
  auto run = Qd({"--chip", "16F84", "--quiet", "--pace=seed", "program", small});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  run = Qd({"verify", "--root", root_.Root(), small, "--chip=16F84"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("verified PIC16F84: 3 words as in " + small), std::string::npos) << run.out;
}

TEST_F(CommandLine, HelpFitsEightyColumns) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"program", "--help"}, {"verify", "--help"}, {"--help", "read"}, {"erase", "-h"},
           {"run", "--help"}}) {
    const auto run = Qd(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_NE(run.out.find("usage: qd"), std::string::npos);
    // Measured in bytes without the newline; a line of exactly 80 still passes.
    for (const std::string& line : Lines(run.out)) EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST_F(CommandLine, StandardInputAndOutputStandForFiles) {
  const std::string small = Assemble("small", kSmall84);
  qdtest::ScenarioOptions options;
  options.root = root_.Root();
  options.env["QD_SCREEN_LOG"] = "";
  options.args = {"program", "-"};
  // The scenario's keys are what the program gets on standard input, so the HEX text goes in
  // there. Qd has no way to pass it, which is why the options are filled in by hand.
  options.keys = ReadFile(small);
  auto run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("programmed PIC16F84: 3 words"), std::string::npos) << run.out;
  options.args = {"verify", "-"};
  run = qdtest::RunScenario(options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("as in standard input"), std::string::npos) << run.out;
  // The HEX alone on standard output, the summary beside the progress.
  run = Qd({"read", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The output must begin with the first record: a summary or progress line ahead of it would
  // spoil the HEX for whatever reads the pipe.
  EXPECT_EQ(run.out.rfind(":020000040000FA\r\n", 0), 0u);
  EXPECT_NE(run.err.find("read PIC16F84 into standard output"), std::string::npos) << run.err;
  WriteFile(Host() / "back.hex", run.out);
  // Compares the whole 1024-word memory, so the locations that small.hex does not set must come
  // back erased as well.
  EXPECT_EQ(qdtest::HexProgramWords(Host() / "back.hex", 1024), qdtest::HexProgramWords(small, 1024));
}

TEST_F(CommandLine, WhatIsNoRegularFileIsRefusedAtOnceAndLeftAsItIs) {
  const fs::path fifo = Host() / "pipe.hex";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A command
  // that opened it before looking at its type would hang, which the timed_out check in the loop
  // would show.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", Host() / "zero.hex");
  fs::create_directories(Host() / "folder.hex");
  {
    std::ofstream big(Host() / "big.hex");
    big << ":00000001FF\n";
  }
  // One byte past 16 MB, 16777217 in all. Resizing fills the file with zeros after a complete end
  // record, so a reader that looked at the first line only would find nothing wrong.
  fs::resize_file(Host() / "big.hex", (16u << 20) + 1);
  WriteFile(Host() / "empty.obj", "");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string host = Host().string();
  // The last case names a file that does not exist and still expects the message about --clock, so
  // the options must be checked before the file is opened.
  const Case cases[] = {
      {{"program", fifo.string()}, "cannot read " + fifo.string() + ": it is a FIFO, not a regular file"},
      {{"verify", "/dev/zero"}, "cannot read /dev/zero: it is a character device, not a regular file"},
      {{"program", host + "/zero.hex"}, "cannot read " + host + "/zero.hex: it is a link to a character device"},
      {{"program", host + "/folder.hex"}, "cannot read " + host + "/folder.hex: it is a folder"},
      {{"program", host + "/big.hex"}, "cannot read " + host + "/big.hex: it holds more than 16 MB"},
      {{"program", host + "/empty.obj"}, host + "/empty.obj: file not found: it is empty"},
      {{"read", fifo.string()}, "cannot write " + fifo.string() + ": it is a FIFO, and only a regular file is replaced"},
      {{"read", "/dev/null"}, "cannot write /dev/null: it is a character device"},
      {{"read", host + "/folder.hex"}, "cannot write " + host + "/folder.hex: it is a folder"},
      {{"program", (Host() / "x.hex").string(), "--clock", "warp"}, "--clock must be real, virtual or"},
  };
  for (const Case& c : cases) {
    const auto run = Qd(c.args);
    EXPECT_EQ(run.status, 2) << c.args[1] << "\n" << run.err;
    EXPECT_NE(run.err.find("qd: " + c.message), std::string::npos) << run.err;
    EXPECT_FALSE(run.timed_out);
  }
  // The refused read must not have put a regular file in the FIFO's place.
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(Host() / "folder.hex"));
  EXPECT_FALSE(fs::exists(ChipFile("16F84")));
}

TEST_F(CommandLine, LinesQuotedFromAFileAreCutAndEscaped) {
  // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
  // The length of 7 covers the 7F, the three letters and the three bytes after them.
  std::string elf("\x7f" "ELF\x02\x01\x01", 7);
  elf += std::string(9, '\0') + "\x02\x00\x3e\x00" + std::string(200, '\x01');
  WriteFile(Host() / "elf.hex", elf);
  WriteFile(Host() / "long.hex", std::string(100 * 1024, 'A'));
  // The length is given because the text holds NULs, at which a plain C string would end. The
  // third is written \000, as an octal escape takes up to three digits and the 1 after it must
  // stay a character: 3 + 3 + 3 + 2 makes 11.
  WriteFile(Host() / "nul.hex", std::string(":00\0\0\0001FF\r\n", 11));
  for (const std::string name : {"elf.hex", "long.hex", "nul.hex"}) {
    const auto run = Qd({"program", (Host() / name).string()});
    EXPECT_EQ(run.status, 2) << name;
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    // The bound is relative to the path, since the temporary folder's name can be of any length.
    // It leaves 160 characters for the message and the quoted piece, far less than the 100 KB line
    // in long.hex.
    EXPECT_LT(lines[0].size(), (Host() / name).string().size() + 160) << lines[0];
    // Control bytes copied from a file could change the terminal's state, so the message must hold
    // printable ASCII and nothing else.
    for (const char c : lines[0]) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name << ": " << static_cast<int>(c);
  }
  auto run = Qd({"program", (Host() / "elf.hex").string()});
  EXPECT_NE(run.err.find(": \\x7FELF\\x02\\x01\\x01\\x00"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("..."), std::string::npos) << run.err;
  run = Qd({"program", (Host() / "long.hex").string()});
  EXPECT_NE(run.err.find(": AAAAAAAAAA"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.substr(run.err.size() - 4), "...\n");
}

TEST_F(CommandLine, ATemporaryAKilledReadLeftIsSweptByTheNextRead) {
  // As a qd read killed while it wrote would leave it: its process is gone.
  const fs::path stray = Host() / ".out.hex.qd-999999999-1";
  WriteFile(stray, ":1000");
  // Also hidden and also with .qd- in its name, but without the process number: the sweep must
  // match the whole pattern before it deletes.
  WriteFile(Host() / ".notes.qd-kept", "not ours");
  const auto run = Qd({"read", (Host() / "out.hex").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(stray));
  EXPECT_TRUE(fs::exists(Host() / ".notes.qd-kept"));
  EXPECT_TRUE(fs::exists(Host() / "out.hex"));
}

TEST_F(CommandLine, AnObjPastTheChipNamesItsLastWordWhole) {
  WriteFile(Host() / "huge.obj", Obj(70000, 0));
  const auto run = Qd({"program", (Host() / "huge.obj").string()});
  EXPECT_EQ(run.status, 2);
  // The file's words go in from location 4, after the four start words, so the last of 70000 lands
  // at 69999 + 4 = 70003 = 11173h. Cut to 16 bits the message would say 1173h.
  EXPECT_NE(run.err.find("holds program words up to 11173h, more than the PIC16F84's 1024 words"),
            std::string::npos)
      << run.err;
}

TEST_F(CommandLine, ACarriageReturnAloneEndsAHexLine) {
  std::string text = ReadFile(Assemble("small", kSmall84));
  // Any CR is taken out before LF is turned into CR. Otherwise a CR LF ending would become two
  // CRs, and the file would have empty lines between its records.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  std::replace(text.begin(), text.end(), '\n', '\r');
  ASSERT_EQ(text.find('\n'), std::string::npos);
  WriteFile(Host() / "cr.hex", text);
  const auto run = Qd({"program", (Host() / "cr.hex").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("programmed PIC16F84: 3 words"), std::string::npos) << run.out;
}

TEST_F(CommandLine, EachOptionWhereItMeansSomething) {
  const std::string small = Assemble("small", kSmall84);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // Status 2 is for a command line or file that is refused, and 3 for a board that cannot do the
  // job, which is why the empty socket alone has 3 here.
  const Case cases[] = {
      {{"verify", small, "--pace", "chip"}, 2, "qd: qd verify takes no --pace (qd verify --help)"},
      {{"read", (Host() / "r.hex").string(), "--pace", "seed"}, 2, "qd: qd read takes no --pace"},
      {{"run", "--cycles", "5", "--pace", "chip"}, 2, "qd run: qd run takes no --pace"},
      {{"run", "--cycles", "5", "--keep-eeprom"}, 2, "qd run: qd run takes no --keep-eeprom"},
      {{"erase", "--keep-eeprom"}, 2, "qd: qd erase takes no --keep-eeprom"},
      {{"program", small, "--chip", "none"}, 2, "(an empty simulated socket is --socket none)"},
      {{"erase", "--socket", "none"}, 3, "the simulated board's socket is empty"},
      {{"program", small, "--only", "flash"}, 2, "--only must be program, eeprom, config or ids"},
      {{"program", small, "--only", "eeprom"}, 2, "holds no EEPROM bytes for --only to write"},
      {{"--pace", "chip"}, 2, "--pace belongs to qd program and qd erase"},
  };
  for (const Case& c : cases) {
    const auto run = Qd(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << run.err;
    // Searched for without a fixed "qd: " in front, because the messages of qd run begin with "qd
    // run: ".
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Pace on erase, quiet on run, verbose with its phases.
  auto run = Qd({"erase", "--pace", "seed", "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  run = Qd({"run", "--cycles", "5", "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  run = Qd({"program", small, "-v"});
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* phase : {"entering programming mode and erasing", "writing program words (3)",
                            "verifying program words (3)"}) {
    EXPECT_NE(run.err.find(phase), std::string::npos) << phase << "\n" << run.err;
  }
  EXPECT_EQ(run.err.rfind("qd:   0.000 s  the board held: 16F84", 0), 0u) << run.err;
  // The device and the simulated socket apart: a 16F84 job on a 16F877 in the
  // socket goes on as the chip found only when told to.
  run = Qd({"erase", "--chip", "16F84", "--socket", "16F877"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("not the PIC16F84 --chip names"), std::string::npos) << run.err;
  run = Qd({"erase", "--chip", "16F84", "--socket", "16F877", "--force"});
  EXPECT_EQ(run.status, 0) << run.err;
  // With --force the job is done on the chip found, so its file bears the socket's name, not the
  // one given by --chip.
  EXPECT_TRUE(fs::exists(ChipFile("16F877")));
  EXPECT_FALSE(fs::exists(ChipFile("16F84")) && ReadFile(ChipFile("16F84")).empty());
}

TEST_F(CommandLine, AChipFileThatCannotBeSavedIsNeverReportedAsProgrammed) {
  const std::string small = Assemble("small", kSmall84);
  // A folder that is not empty stands where the chip's file belongs, so neither opening it for
  // writing nor renaming a file over it can succeed. Unlike a permission, this also stops root.
  fs::create_directories(ChipFile("16F84") / "in-the-way");
  const auto run = Qd({"program", small});
  EXPECT_EQ(run.status, 3) << run.err;
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_NE(lines[0].find("cannot write the simulated chip's file"), std::string::npos) << run.err;
  EXPECT_EQ(lines[1], "qd: the simulated board could not save the chip's file, so the next job would find the "
                      "chip as it was: nothing is reported as done");
}

TEST_F(CommandLine, KeepEepromAndOnlyEepromLeaveWhatMustStay) {
  const std::string blink = Assemble("blink", kBlink);
  const std::string other = Assemble("other", kOther);
  // The 16F877's memories as the chip file holds them, by part.
  const auto part = [this](const std::string& prefix) {
    std::string lines;
    bool extended = false;
    for (const std::string& line : Lines(ReadFile(ChipFile("16F877")))) {
      // An address record with upper bits other than zero starts another 64 KB, where the same
      // four digits mean another place, so its records are skipped until a zero one comes. The CR
      // is in the comparison because Lines keeps it.
      if (line.rfind(":02000004", 0) == 0) extended = line != ":020000040000FA\r";
      if (!extended && line.size() > 7 && line.compare(3, prefix.size(), prefix) == 0) lines += line + "\n";
    }
    return lines;
  };
  ASSERT_EQ(Qd({"program", blink, "--chip", "16F877"}).status, 0);
  const std::string eeprom = part("42");
  // If part found nothing, the comparisons below would hold between two empty strings and prove
  // nothing.
  ASSERT_NE(eeprom, "");
  auto run = Qd({"program", other, "--chip", "16F877", "--keep-eeprom"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("programmed PIC16F877: 2 words, EEPROM kept, verified"), std::string::npos) << run.out;
  EXPECT_EQ(part("42"), eeprom);
  EXPECT_EQ(Qd({"verify", other, "--chip", "16F877"}).status, 0);

  // Only the EEPROM of blink.hex: program memory, IDs and configuration stay.
  ASSERT_EQ(Qd({"program", blink, "--chip", "16F877"}).status, 0);
  const std::string words = part("0") + part("1"), ids = part("40");
  WriteFile(Host() / "data.asm", "        list p=16f877\n        org 0x2100\n        de \"Bye\"\n        end\n");
  ASSERT_EQ(qdtest::RunGpasm(Host() / "data.asm", 8192).ok, true);
  // Uses gpasm.hex under its own name, so it has to run before the next RunGpasm in this folder
  // replaces it.
  run = Qd({"program", (Host() / "gpasm.hex").string(), "--chip", "16F877", "--only", "eeprom"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("programmed PIC16F877: 3 EEPROM bytes (nothing else changed), verified"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(part("0") + part("1"), words);
  EXPECT_EQ(part("40"), ids);
  EXPECT_NE(part("42"), eeprom);
  // "Bye" over the first three bytes of "Hello world".
  EXPECT_EQ(part("42").rfind(":104200004200790065006C006F00200077006F00AD\r\n", 0), 0u) << part("42");

  // A chip whose EEPROM is protected (CPD) reads it as 0: it is not kept.
  WriteFile(Host() / "cpd.asm", "        list p=16f877\n        __config 0x3EFF\n        org 0\n        nop\n        end\n");
  ASSERT_EQ(qdtest::RunGpasm(Host() / "cpd.asm", 8192).ok, true);
  ASSERT_EQ(Qd({"program", (Host() / "gpasm.hex").string(), "--chip", "16F877"}).status, 0);
  // Copied before the refused job: the refusal has to come before the erase, or the protected
  // contents would already be lost. 3EFFh is an erased configuration word with bit 8, CPD,
  // cleared.
  const std::string chip = ReadFile(ChipFile("16F877"));
  run = Qd({"program", other, "--chip", "16F877", "--keep-eeprom"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("the PIC16F877's EEPROM is protected (CPD, configuration 3EFFh)"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(ChipFile("16F877")), chip);
}

// A process of the suite with its standard input kept open, its output in files.
struct Child {
  pid_t pid = -1;
  // The write end of the pipe to the program's standard input, or -1 when there is none or it has
  // been closed.
  int input = -1;
  fs::path out, err;

  // Starts the program and returns without waiting for it. The caller has to call Wait, which
  // reaps the process; nothing does so when a Child goes out of scope.
  static Child Start(const fs::path& folder, const std::string& program, const std::vector<std::string>& args,
                     std::map<std::string, std::string> env) {
    // Counts over the whole test run, so two children started in one folder get separate output
    // files.
    static int count = 0;
    Child child;
    child.out = folder / ("child" + std::to_string(++count) + ".out");
    child.err = folder / ("child" + std::to_string(count) + ".err");
    // Filled in layers, and the order decides: the inherited environment, then the removals, then
    // the suite's defaults, then the caller's entries. That is how a test gets the real clock
    // although virtual is the default.
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const std::size_t equals = text.find('=');
      // Split at the first equals sign, since a value may hold more of them.
      if (equals != std::string::npos) all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Settings from the shell that runs the tests would otherwise reach the child and change its
    // board, chip or output.
    for (const char* cleared : {"QD_SCREEN_LOG", "QD_SCREEN_PNG", "QD_PORT_TRACE", "QD_SIM_CHIP", "QD_SIM_FAULT",
                                "QD_PARPORT", "QD_FIRST_PROGRAM", "QD_KEYS_FILE", "QD_KEYS_FILE_TEMPORARY"}) {
      all.erase(cleared);
    }
    all["QD_DISPLAY"] = "headless";
    all["QD_CLOCK"] = "virtual";
    all["QD_BOARD"] = "sim";
    for (const auto& [name, value] : env) all[name] = value;
    std::vector<std::string> env_text, argv_text = {std::string(QD_TEST_BIN_DIR) + "/" + program};
    for (const auto& [name, value] : all) env_text.push_back(name + "=" + value);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> envp, argv;
    // These pointers lead into the strings of env_text and argv_text, so both vectors must be
    // complete by now: adding to them later could move the strings. Building the lists before the
    // fork also leaves the child with little more than system calls to make.
    for (auto& e : env_text) envp.push_back(e.data());
    for (auto& a : argv_text) argv.push_back(a.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    int pipe_fds[2];
    // Without O_CLOEXEC the program would inherit the write end of its own input pipe and never
    // see its end. The copy that dup2 makes on standard input does not carry the flag, so it
    // survives the exec.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return child;
    child.pid = ::fork();
    if (child.pid == 0) {
      ::dup2(pipe_fds[0], STDIN_FILENO);
      const int out_fd = ::open(child.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = ::open(child.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out_fd, STDOUT_FILENO);
      ::dup2(err_fd, STDERR_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(pipe_fds[0]);
    child.input = pipe_fds[1];
    return child;
  }

  // Works once: the input is closed after the write, so the program finds the end of its input
  // after these keys, and a later call does nothing. A test must send its keys in one string.
  void Send(const std::string& keys) {
    if (input < 0) return;
    [[maybe_unused]] ssize_t n = ::write(input, keys.data(), keys.size());
    ::close(input);
    input = -1;
  }

  int Wait() {
    // Closes the input if it is still open, so a program waiting for keys sees the end of them and
    // does not sit there until the time runs out.
    Send("");
    int status = 0;
    for (int i = 0; i < 6000; ++i) {  // a minute at most
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        // A death by signal is given as a shell gives it, 128 plus the signal's number, so SIGKILL
        // shows as 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the child did not end";
    return -1;
  }
};

// Waits (a minute at most) until `ready` holds.
template <typename Ready>
bool WaitFor(Ready ready) {
  // The condition is tried before the first sleep, so one that already holds costs no time.
  // Running out of time gives false and no failure of its own, so callers wrap the call in an
  // ASSERT.
  for (int i = 0; i < 6000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Counts finished lines only; one still being written has no newline yet.
std::size_t TraceLines(const fs::path& trace) {
  const std::string text = ReadFile(trace);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(CommandLine, ASignalStopsTheJobWithTheBoardOff) {
  // The words run from 0100h to 04E7h, so none equals the erased 3FFFh and the first 3FFFh in the
  // chip marks where programming stopped.
  WriteFile(Host() / "long.obj", Obj(1000, 0x100));
  const fs::path trace = Host() / "trace.txt";
  Child job = Child::Start(Host(), "qd", {"program", (Host() / "long.obj").string(), "--port-trace", trace.string()},
                           {{"QD_ROOT", root_.Root()}, {"QD_CLOCK", "real"}});
  // Some words in (ten seconds of them on the real clock), then Ctrl-C.
  ASSERT_TRUE(WaitFor([&] { return TraceLines(trace) > 3000; }));
  ::kill(job.pid, SIGINT);
  // 128 plus SIGINT's number, 2, as shells report Ctrl-C.
  EXPECT_EQ(job.Wait(), 130);
  EXPECT_NE(ReadFile(job.err).find("qd: stopped by Ctrl-C after "), std::string::npos) << ReadFile(job.err);
  EXPECT_NE(ReadFile(job.err).find("the PIC is only partly programmed; the board is off"), std::string::npos);
  const std::vector<std::string> lines = Lines(ReadFile(trace));
  ASSERT_FALSE(lines.empty());
  // The last write to the data port has to clear its eight lines, after whatever the interrupted
  // word was doing.
  EXPECT_EQ(lines.back(), "OUT 378 00");

  // The count said is the count in the chip: exactly that many words from
  // location 0 hold what was sent, and the rest are still erased.
  const std::string err = ReadFile(job.err);
  const std::size_t at = err.find("after ");
  ASSERT_NE(at, std::string::npos);
  // Skips the six characters of "after "; stoi then stops at the space behind the number.
  const int said = std::stoi(err.substr(at + 6));
  // The 1004 are the file's 1000 words and the four start words ahead of them.
  EXPECT_NE(err.find("after " + std::to_string(said) + " of 1004 program words"), std::string::npos) << err;
  const auto read = Qd({"read", "-", "--quiet"});
  ASSERT_EQ(read.status, 0) << read.err;
  std::vector<int> words;
  for (const std::string& record : Lines(read.out)) {
    // In a record the count is at 1, the address at 3, the type at 7 and the data from 9. Type 00
    // is data; the address and end records are passed over.
    if (record.size() < 11 || record.substr(7, 2) != "00") continue;
    const int address = std::stoi(record.substr(3, 4), nullptr, 16);
    // Two bytes a word, so the 1024 program words end below byte address 800h and the ID and
    // configuration records lie beyond.
    if (address >= 2 * 1024) continue;
    const int count = std::stoi(record.substr(1, 2), nullptr, 16);
    for (int i = 0; i + 1 < count; i += 2) {
      // Low byte first, and the shift binds tighter than the OR: "0528" gives 05h | 28h << 8 =
      // 2805h.
      words.push_back(std::stoi(record.substr(9 + 2 * i, 2), nullptr, 16) |
                      std::stoi(record.substr(11 + 2 * i, 2), nullptr, 16) << 8);
    }
  }
  // The words are stored in the order they come, so an index equals a location only if the read
  // gave the whole memory.
  ASSERT_EQ(words.size(), 1024u);
  int held = 0;
  while (held < 1024 && words[static_cast<std::size_t>(held)] != 0x3FFF) ++held;
  EXPECT_EQ(held, said);
  // The loop above stops at the first erased word; this count also rules out a programmed word
  // further on.
  EXPECT_EQ(std::count(words.begin(), words.end(), 0x3FFF), 1024 - said);
}

TEST_F(CommandLine, OneJobHoldsTheBoardAndASecondIsRefused) {
  WriteFile(Host() / "first.obj", Obj(300, 0x200));
  const std::string small = Assemble("small", kSmall84);
  const fs::path trace = Host() / "trace.txt";
  Child first = Child::Start(Host(), "qd", {"program", (Host() / "first.obj").string(), "--port-trace", trace.string()},
                             {{"QD_ROOT", root_.Root()}, {"QD_CLOCK", "real"}});
  // The board is held before the first byte reaches the port.
  ASSERT_TRUE(WaitFor([&] { return TraceLines(trace) > 0; }));
  const auto second = Qd({"program", small});
  EXPECT_EQ(second.status, 3);
  // The number in the message must be the first job's own process, so that a user can tell who
  // holds the board.
  EXPECT_NE(second.err.find("qd: the board is in use by process " + std::to_string(first.pid) + " (qd program "),
            std::string::npos)
      << second.err;
  // The job that held the board must finish and verify as if the second had never been tried.
  EXPECT_EQ(first.Wait(), 0) << ReadFile(first.err);
  EXPECT_EQ(Qd({"verify", (Host() / "first.obj").string()}).status, 0);

  // With --wait, the second waits for the board and then does its job.
  Child again = Child::Start(Host(), "qd", {"program", (Host() / "first.obj").string(), "--port-trace", trace.string()},
                             {{"QD_ROOT", root_.Root()}, {"QD_CLOCK", "real"}});
  // The trace has the same path as the first job's, so its length now is the mark to pass before
  // the new job counts as being at the port.
  const std::size_t before = TraceLines(trace);
  ASSERT_TRUE(WaitFor([&] { return TraceLines(trace) > before; }));
  const auto waiting = Qd({"program", small, "--wait", "60"});
  EXPECT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_EQ(again.Wait(), 0) << ReadFile(again.err);
  // The waiting job ran last, so the chip must end up with its program and not with first.obj's.
  EXPECT_EQ(Qd({"verify", small}).status, 0);
}

// The menu program works from the default files that setup writes, which the qd commands do
// without, so only the menu's test calls this.
void WriteDefaultSet(qdtest::TempDriveRoot& root) {
  auto services = qd::MakeTestServices("QDSET06", root.Root(), "");
  qdsetup::DefaultSetValues values;
  values.readback_flag = 1;
  values.timing_count = qdtest::kVirtualTimingCount;
  qdsetup::WriteDefaultSet(services->files, values);
}

// Whether the process waits in a read of its standard input.
bool ReadingStandardInput(pid_t pid) {
  // The kernel lists the number of the call the process is blocked in and then its arguments. On
  // x86-64 call 0 is read, so "0 0x0 " means a read from descriptor 0.
  const std::string syscall = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  if (!syscall.empty()) return syscall.rfind("0 0x0 ", 0) == 0;
  // Used when the syscall file gave nothing. It names the kernel function the process sleeps in,
  // and since Child gives the program a pipe as its input, a wait for keys shows as a pipe read.
  return ReadFile("/proc/" + std::to_string(pid) + "/wchan").find("pipe_read") != std::string::npos;
}

TEST_F(CommandLine, AMenuOpenBeforeACommandListsTheCommandsImage) {
  WriteDefaultSet(root_);
  WriteFile(Host() / "old.obj", Obj(4, 0x3011));  // MOVLW 11h ...
  WriteFile(Host() / "new.obj", Obj(4, 0x3022));  // MOVLW 22h ...
  ASSERT_EQ(Qd({"program", (Host() / "old.obj").string()}).status, 0);
  // The menu has made its board, with the old chip in it, and waits for keys.
  Child menu = Child::Start(Host(), "qdmain02", {}, {{"QD_ROOT", root_.Root()}});
  // The menu must have loaded the old chip before the next command changes it. Without this wait
  // it might start late, find the new image at once and pass without testing anything.
  ASSERT_TRUE(WaitFor([&] { return ReadingStandardInput(menu.pid); }));
  ASSERT_EQ(Qd({"program", (Host() / "new.obj").string()}).status, 0);
  menu.Send("6\nY Q");
  EXPECT_EQ(menu.Wait(), 0) << ReadFile(menu.err);
  const std::string listing = root_.Read("C:\\PIC\\DECODE.ASM");
  // The listing gives operands in decimal: 22h is 34, and the old image's 11h would be 17.
  EXPECT_NE(listing.find("MOVLW  34 "), std::string::npos) << listing;  // 3022h
  EXPECT_EQ(listing.find("MOVLW  17 "), std::string::npos) << listing;  // not 3011h
  // Checked after the menu has ended, so a menu that wrote its old copy of the chip back on
  // leaving would fail here.
  EXPECT_EQ(Qd({"verify", (Host() / "new.obj").string()}).status, 0);
}

}  // namespace
