// qd run and the run page as the real programs: the sample assembled and
// programmed through the menu, then run in gpsim.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/run/run.h"
#include "setup/contents.h"
#include "tests/scenario/prepared_root.h"
#include "tests/support/golden.h"
#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"
#include "tests/support/virtual_timing.h"

namespace {

namespace fs = std::filesystem;

class RunScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qd::run::FindGpsim().empty()) GTEST_SKIP() << "gpsim is not installed";
  }
};

// The simulated chip's file holding these words from 0 and this configuration.
void WriteChip(const qdtest::TempDriveRoot& root, const std::string& chip,
               std::initializer_list<std::uint16_t> words, std::uint16_t config) {
  qd::run::ChipImage image = qd::run::ErasedImage(*qd::pic::FindDevice(chip));
  std::size_t at = 0;
  for (std::uint16_t word : words) image.Program[at++] = word;
  image.Config = config;
  fs::create_directories(root.Path() / "board");
  std::ofstream(root.Path() / "board" / (chip + ".hex"), std::ios::binary)
      << qd::run::ImageHex(image);
}

qdtest::ScenarioResult QdRun(const std::string& root, std::vector<std::string> args,
                             const std::string& keys = "",
                             std::map<std::string, std::string> env = {}) {
  qdtest::ScenarioOptions options;
  options.root = root;
  options.args = {"run"};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.keys = keys;
  options.env = std::move(env);
  return qdtest::RunScenario(options);
}

// gpsim on its own on the chip's file at the same clock: "PORTA=.. PORTB=..".
std::string GpsimAloneOn(const fs::path& hex, long osc_hz, std::uint64_t cycles) {
  const fs::path script = hex.parent_path() / "gpsim.commands";
  std::ofstream(script) << "frequency " << osc_hz << "\np16f84.BreakOnReset = false\nbreak c "
                        << cycles - 1 << "\nrun\nporta\nportb\nquit\n";
  FILE* pipe = ::popen(
      ("gpsim -i -p p16f84 " + hex.string() + " < " + script.string() + " 2>&1").c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  unsigned long porta = 0, portb = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("porta = 0x", 0) == 0) porta = std::stoul(line.substr(10), nullptr, 16);
    if (line.rfind("portb = 0x", 0) == 0) portb = std::stoul(line.substr(10), nullptr, 16);
  }
  char text[40];
  std::snprintf(text, sizeof text, "PORTA=%02lX PORTB=%02lX", porta & 0x1F, portb);
  return text;
}

// The road a new user takes: setup writes the samples, A and Enter assemble
// QDTEST1, Enter goes back to option 2 with its .OBJ, Enter takes it and Y
// programs the chip.
TEST_F(RunScenario, TheSampleProgrammedByOptionTwoRunsAsGpsimAloneRunsIt) {
  qdtest::ScenarioOptions road;
  road.keys = " 511111{ENTER} A{ENTER}{ENTER}{ENTER}Y Q";
  const auto programmed = qdtest::RunScenario(road);
  ASSERT_EQ(programmed.status, 0) << programmed.err;
  const auto root = programmed.temp_root;
  const fs::path chip_file = root->Path() / "board" / "16F84.hex";
  ASSERT_TRUE(fs::exists(chip_file));

  // Option 2 leaves the configuration word erased: the watchdog is on, and
  // the second run is past its first restart.
  for (std::uint64_t cycles : {200'000ULL, 3'000'000ULL}) {
    const auto run = QdRun(root->Root(), {"--cycles", std::to_string(cycles)});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string line = run.out;
    EXPECT_EQ(line.rfind("CYCLES=" + std::to_string(cycles) + " ", 0), 0u) << line;
    EXPECT_NE(line.find(GpsimAloneOn(chip_file, 4'000'000, cycles)), std::string::npos) << line;
    EXPECT_NE(line.find("TRISA=00 TRISB=00\n"), std::string::npos) << line;
  }
  // The oscillator changes nothing counted in cycles but the watchdog's time.
  const auto fast = QdRun(root->Root(), {"--cycles", "3000000", "--osc", "20000000"});
  EXPECT_NE(fast.out.find(GpsimAloneOn(chip_file, 20'000'000, 3'000'000)), std::string::npos)
      << fast.out;
}

// PORTB's low half, inputs, copied to its high half, outputs.
constexpr std::initializer_list<std::uint16_t> kCopyLowHalf = {
    0x2805, 0, 0, 0, 0x2805, 0x300F, 0x1683, 0x0086, 0x1283, 0x0E06, 0x39F0, 0x0086, 0x2809};

TEST_F(RunScenario, SetLevelsOnInputsForTheRun) {
  qdtest::TempDriveRoot root;
  WriteChip(root, "16F84", kCopyLowHalf, 0x3FF9);
  const struct {
    std::vector<std::string> sets;
    std::string expected;  // in the state line
  } cases[] = {
      {{}, "PORTB=00"},
      {{"--set", "RB0=1"}, "PORTB=11"},
      {{"--set", "RB0=1", "RB3=1"}, "PORTB=99"},
      {{"--set=rb1=1", "--set", "RB1=0"}, "PORTB=00"},
      {{"--set", "RB0=0", "RB0=open"}, "PORTB=00"},  // open again: floating, as gpsim has it
      {{"--set", "RB7=1"}, "PORTB=00"},           // an output: the chip drives it
      {{"--set", "RA0=1"}, "PORTA=01 PORTB=00"},  // an input of port A, floating until set
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--cycles", "200"};
    args.insert(args.end(), c.sets.begin(), c.sets.end());
    const auto run = QdRun(root.Root(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.expected), std::string::npos) << run.out << run.err;
  }
}

TEST_F(RunScenario, ABadOptionIsStatusTwoAndNoGpsimIsStatusThree) {
  qdtest::TempDriveRoot root;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--cycles", "ten"},
           {"--cycles", "-5"},
           {"--cycles"},
           {"--cycles", "5", "--osc", "0"},
           {"--cycles", "5", "--osc", "4MHz"},
           {"--cycles", "5", "--set", "RB9=1"},
           {"--cycles", "5", "--set", "RC0=1"},  // the 16F84 has no port C
           {"--cycles", "5", "--set", "RB0=high"},
           {"--break", "nowhere"},          // no such label: the chip has no listing
           {"--break", "400"},              // past the 16F84's 1K words
           {"--cycles", "5", "--listing", "/nonexistent/x.lst"},
           {"--set", "RB0=1"},  // a level goes with --cycles
           {"--cycles", "5", "--chip", "16F85"},
           {"--cycles", "5", "--frobnicate"},
           {"--cycles", "5", "extra"},
       }) {
    const auto run = QdRun(root.Root(), args);
    EXPECT_EQ(run.status, 2) << args.back() << "\n" << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("qd run: "), std::string::npos) << run.err;
  }
  const auto missing = QdRun(root.Root(), {"--cycles", "5"}, "", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("apt-get install gpsim"), std::string::npos) << missing.err;
  const auto page_missing = QdRun(root.Root(), {}, "", {{"PATH", "/nonexistent"}});
  EXPECT_EQ(page_missing.status, 3);
  EXPECT_NE(page_missing.err.find("apt-get install gpsim"), std::string::npos) << page_missing.err;
  // A real board whose port device is not there (one that gives no read-back:
  // tests/launcher).
  const std::string no_port = (root.Path() / "no-such-port").string();
  const auto unusable =
      QdRun(root.Root(), {"--cycles", "5", "--board", "ppdev", "--parport", no_port});
  EXPECT_EQ(unusable.status, 3);
  EXPECT_NE(unusable.err.find("qd run: the board cannot be reached: cannot open " + no_port), std::string::npos)
      << unusable.err;
  // On the page, a port that setup found gives no read-back is said before it starts.
  const auto page_no_readback = QdRun(root.Root(), {"--board", "ppdev", "--parport", no_port});
  EXPECT_EQ(page_no_readback.status, 3);
  EXPECT_NE(page_no_readback.err.find("no read-back"), std::string::npos) << page_no_readback.err;
  // A chip file that cannot be read is said, not taken for an erased chip.
  fs::create_directories(root.Path() / "board");
  std::ofstream(root.Path() / "board" / "16F84.hex") << ":10000000FFFF\n";
  const auto damaged = QdRun(root.Root(), {"--cycles", "5"});
  EXPECT_EQ(damaged.status, 3);  // the board's: its chip file
  EXPECT_NE(damaged.err.find("is damaged"), std::string::npos) << damaged.err;
  // An erased chip runs: its file is not there yet, and nothing is written.
  const auto erased = QdRun(root.Root(), {"--cycles", "0", "--chip", "16F877"});
  EXPECT_EQ(erased.status, 0) << erased.err;
  EXPECT_EQ(erased.out,
            "CYCLES=0 PC=0000 W=00 STATUS=18 PORTA=00 PORTB=00 PORTC=00 PORTD=00 PORTE=00 TRISA=3F "
            "TRISB=FF "
            "TRISC=FF TRISD=FF TRISE=07\n");
  EXPECT_FALSE(fs::exists(root.Path() / "board" / "16F877.hex"));
  EXPECT_FALSE(root.Exists("C:\\PIC\\QDFACTS.TXT"));
}

// A logged screen against tests/inputs/screens/NAME.txt, numbered 1 as the
// in-process screens are.
void ExpectLoggedScreen(const qdtest::Snapshot& snapshot, const std::string& name) {
  std::string text = "@@ screen 1 " + snapshot.program + " rows=" + std::to_string(snapshot.rows) +
                     " cursor=" + std::to_string(snapshot.cursor_row) + "," +
                     std::to_string(snapshot.cursor_col) + "\n";
  for (const std::string& row : snapshot.text) text += row + "\n";
  text += "@@ colours\n";
  for (const std::string& row : snapshot.colours) text += row + "\n";
  qdtest::ExpectGolden("screens/" + name + ".txt", text);
}

const qdtest::Snapshot* RunPageAt(const qdtest::ScenarioResult& result, const std::string& cycles) {
  for (const auto& snapshot : result.snapshots) {
    if (snapshot.Text(11, 47, 20) == "CYCLES      " + cycles + std::string(8 - cycles.size(), ' '))
      return &snapshot;
  }
  return nullptr;
}

// The page's look at a fixed cycle: on the virtual clock each redraw is 50 ms
// of the chip's time, and every key a redraw.
TEST_F(RunScenario, ThePageAtAFixedCycle) {
  auto root = qdtest::RootWithReadBack();
  WriteChip(*root, "16F84",
            {0x2805, 0, 0, 0, 0x2805, 0x0185, 0x0186, 0x1683, 0x0185, 0x0186, 0x1283, 0x0A85,
             0x0A86, 0x0B90, 0x280D, 0x0B91, 0x280D, 0x280B},
            0x3FF9);
  qdtest::ScenarioOptions options;
  options.root = root->Root();
  options.keys = "G............Q Q";
  const auto result = qdtest::RunScenario(options);
  EXPECT_EQ(result.status, 0) << result.err;
  const auto* page = RunPageAt(result, "600000");
  ASSERT_NE(page, nullptr) << result.err;
  ExpectLoggedScreen(*page, "run_page_16F84");
  EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");  // Q went back to the menu
}

TEST_F(RunScenario, FortyPinsPausedSteppedResetAndAButton) {
  auto root = qdtest::RootWithReadBack();
  // PORTB's low half copied to its high half, on a 16F877.
  WriteChip(*root, "16F877", kCopyLowHalf, 0x3F39);
  // Two redraws, pause, a step, RB0 held low then high and two more redraws,
  // then a reset.
  const auto result =
      QdRun(root->Root(), {"--chip", "16F877", "--osc", "20000000"}, ".. S00 .. R{ESC}");
  EXPECT_EQ(result.status, 0) << result.err;
  const auto* page = RunPageAt(result, "1000001");
  ASSERT_NE(page, nullptr) << result.err;
  ExpectLoggedScreen(*page, "run_page_16F877");
  const auto& reset = result.snapshots[result.snapshots.size() - 1];
  EXPECT_EQ(reset.Text(10, 64, 7), "PC 0000") << reset.Row(10);
}

bool Holds(const qdtest::Snapshot& snapshot, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (snapshot.Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

bool AnyRowHolds(const qdtest::ScenarioResult& result, const std::string& text) {
  for (const auto& snapshot : result.snapshots) {
    if (Holds(snapshot, text)) return true;
  }
  return false;
}

const qdtest::Snapshot* FirstHolding(const qdtest::ScenarioResult& result, const std::string& text) {
  for (const auto& snapshot : result.snapshots) {
    if (Holds(snapshot, text)) return &snapshot;
  }
  return nullptr;
}

// Every cycle counts, the goto's two at 0 as well: its first already holds
// the new PC.
TEST_F(RunScenario, CyclesOneTwoAndThreeOverAGoto) {
  qdtest::TempDriveRoot root;
  WriteChip(root, "16F84", kCopyLowHalf, 0x3FF9);
  for (const auto& [cycles, pc] : {std::pair<std::string, std::string>{"1", "0005"},
                                   {"2", "0005"},
                                   {"3", "0006"}}) {
    const auto run = QdRun(root.Root(), {"--cycles", cycles});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("CYCLES=" + cycles + " PC=" + pc + " ", 0), 0u) << run.out;
  }
}

// A fresh drive root: the page opens at once, with no setup and nothing of
// the workbench's written; the board held elsewhere keeps the run off it.
TEST_F(RunScenario, AFreshRootAndABoardHeldElsewhere) {
  qdtest::TempDriveRoot root;
  const auto page = QdRun(root.Root(), {}, "..Q");
  EXPECT_EQ(page.status, 0) << page.err;
  ASSERT_NE(RunPageAt(page, "100000"), nullptr) << page.err;
  EXPECT_TRUE(Holds(*RunPageAt(page, "100000"), "NO LISTING: THE PIC'S OWN WORDS"));
  EXPECT_FALSE(AnyRowHolds(page, "SETUP"));
  for (const char* file : {"C:\\PIC\\QDSETLOG.TXT", "C:\\PIC\\QDFACTS.TXT", "C:\\PIC\\QD2.BAT"})
    EXPECT_FALSE(root.Exists(file)) << file;

  const auto lock = qd::BoardLock::Take((root.Path() / "board").string(), 0);
  ASSERT_NE(lock, nullptr);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--cycles", "5"}, {"--cycles", "5", "--wait", "0.2"}, {}}) {
    const auto held = QdRun(root.Root(), args, "Q");
    EXPECT_EQ(held.status, 3) << held.err;
    EXPECT_EQ(held.out, "");
    EXPECT_NE(held.err.find("qd run: the board is in use by process"), std::string::npos) << held.err;
  }
}

// The button program: PORTB's pull-ups on, RB0 an input and the rest
// outputs; while RB0 reads 1 the loop toggles RB1, while it is held low the
// program waits at `held`.
constexpr char kButtonSource[] = R"(        list p=16f84
        #include <p16f84.inc>
        __config _XT_OSC & _WDT_OFF & _PWRTE_OFF
        org 0
        goto start
        org 5
start:  bsf STATUS,RP0
        movlw 0x7F
        movwf OPTION_REG
        movlw 0x01
        movwf TRISB
        bcf STATUS,RP0
        clrf PORTB
loop:   btfss PORTB,0
        goto held
toggle: movlw 0x02
        xorwf PORTB,F
        goto loop
held:   goto loop
        end
)";

// gpasm's button program programmed by qd program; its .lst beside the HEX.
std::shared_ptr<qdtest::TempDriveRoot> ProgrammedByGpasm() {
  auto root = std::make_shared<qdtest::TempDriveRoot>();
  const fs::path source = root->Path() / "button.asm";
  std::ofstream(source) << kButtonSource;
  const std::string gpasm = "cd " + root->Path().string() + " && gpasm button.asm >/dev/null 2>&1";
  if (std::system(gpasm.c_str()) != 0) return nullptr;
  qdtest::ScenarioOptions program;
  program.root = root->Root();
  program.args = {"program", (root->Path() / "button.hex").string()};
  if (qdtest::RunScenario(program).status != 0) return nullptr;
  return root;
}

TEST_F(RunScenario, BreakAtALabelOfGpasmsListing) {
  const auto root = ProgrammedByGpasm();
  if (!root) GTEST_SKIP() << "gputils is not installed";
  const auto reached = QdRun(root->Root(), {"--break", "toggle", "--cycles", "100000"});
  EXPECT_EQ(reached.status, 0) << reached.err;
  EXPECT_EQ(reached.out,
            "CYCLES=11 PC=000E W=01 STATUS=1C PORTA=00 PORTB=01 TRISA=1F TRISB=01 LABEL=toggle\n");
  // RB0 open reads 1 with the pull-ups on: `held` is never reached.
  const auto not_reached = QdRun(root->Root(), {"--break", "HELD", "--cycles", "100000"});
  EXPECT_EQ(not_reached.status, 1) << not_reached.err;
  EXPECT_EQ(not_reached.out.rfind("CYCLES=100000 ", 0), 0u) << not_reached.out;
  EXPECT_EQ(not_reached.out.find("LABEL"), std::string::npos) << not_reached.out;
  const auto pressed = QdRun(root->Root(), {"--break", "held", "--set", "RB0=0"});
  EXPECT_EQ(pressed.status, 0) << pressed.err;
  EXPECT_NE(pressed.out.find(" PC=0011 "), std::string::npos) << pressed.out;
  EXPECT_NE(pressed.out.find(" LABEL=held\n"), std::string::npos) << pressed.out;
  // An address works without a listing's label.
  const auto address = QdRun(root->Root(), {"--break", "0x0F"});
  EXPECT_EQ(address.status, 0) << address.err;
  EXPECT_NE(address.out.find(" PC=000F "), std::string::npos) << address.out;
}

// The page's source panel from gpasm's listing: B on the toggle line (the
// cursor moved down to it after a reset), then Space stops there; 0 holds RB0
// low and the program takes its other path.
TEST_F(RunScenario, ThePageShowsGpasmsListingAndStopsAtABreakpoint) {
  const auto root = ProgrammedByGpasm();
  if (!root) GTEST_SKIP() << "gputils is not installed";
  std::string keys = " R";
  for (int i = 0; i < 10; ++i) keys += "{DOWN}";
  // B, then Space and a frame: the run stops at the toggle. Then RB0 held
  // low, Space and two frames: it never gets there again.
  keys += "B .0 ..Q";
  const auto result = QdRun(root->Root(), {}, keys);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(AnyRowHolds(result, "LISTING BUTTON.LST"));
  const auto* stopped = FirstHolding(result, "BREAK AT 000E TOGGLE");
  ASSERT_NE(stopped, nullptr) << result.err;
  EXPECT_NE(stopped->Row(19).find("\u25BA*000E toggle: movlw 0x02"), std::string::npos)
      << stopped->Row(19);
  EXPECT_EQ(stopped->Text(10, 64, 7), "PC 000E");
  EXPECT_TRUE(Holds(*stopped, "RB0  IN -"));
  // RB0 held low: the pin says so, PORTB reads it, and the program keeps to
  // its loop by `held`.
  const auto& last = result.Last();
  EXPECT_TRUE(Holds(last, "RB0  IN 0")) << last.Row(14);
  EXPECT_EQ(last.Text(6, 66, 1), "0") << last.Row(6);  // RB0, the last bit
  EXPECT_FALSE(Holds(last, "BREAK AT"));
  EXPECT_TRUE(Holds(last, "SPEED       MEASURING")) << last.Row(13);  // still running
}

TEST_F(RunScenario, AListingThatDoesNotMatchTheChip) {
  const auto root = ProgrammedByGpasm();
  if (!root) GTEST_SKIP() << "gputils is not installed";
  // The listing of another program, named for the run.
  std::string other = kButtonSource;
  other.replace(other.find("movlw 0x02"), 10, "movlw 0x04");
  std::ofstream(root->Path() / "other.asm") << other;
  ASSERT_EQ(std::system(("cd " + root->Path().string() + " && gpasm other.asm >/dev/null 2>&1").c_str()), 0);
  const std::string listing = (root->Path() / "other.lst").string();
  const auto page = QdRun(root->Root(), {"--listing", listing}, ".Q");
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_TRUE(AnyRowHolds(page, "THE LISTING DOES NOT MATCH THE PIC"));
  EXPECT_TRUE(AnyRowHolds(page, "MOVLW $02"));  // the chip's own words
  const auto run = QdRun(root->Root(), {"--break", "toggle", "--listing", listing});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("(the listing does not match the chip)"), std::string::npos) << run.err;
}

// The sample assembled by option A and programmed by option 2: the page takes
// QDTEMP.LST, and F and E show the registers (named by its equates) and the
// data EEPROM.
TEST_F(RunScenario, OurListingAndTheRegisterAndEepromPanels) {
  qdtest::ScenarioOptions road;
  road.keys = " 511111{ENTER} A{ENTER}{ENTER}{ENTER}Y Q";
  const auto programmed = qdtest::RunScenario(road);
  ASSERT_EQ(programmed.status, 0) << programmed.err;
  const auto result = QdRun(programmed.root, {}, "... F{ESC}E{ESC}Q");
  EXPECT_EQ(result.status, 0) << result.err;
  const auto* page = RunPageAt(result, "100000");
  ASSERT_NE(page, nullptr) << result.err;
  EXPECT_TRUE(Holds(*page, "LISTING QDTEMP.LST")) << page->Row(16);
  EXPECT_TRUE(Holds(*page, "CT1: decfsz COUNT1,F")) << page->Row(18);
  const auto* registers = FirstHolding(result, "GENERAL-PURPOSE FILE REGISTERS");
  ASSERT_NE(registers, nullptr);
  ExpectLoggedScreen(*registers, "run_registers_16F84");
  const auto* eeprom = FirstHolding(result, "DATA EEPROM (HEX)");
  ASSERT_NE(eeprom, nullptr);
  ExpectLoggedScreen(*eeprom, "run_eeprom_16F84");
  EXPECT_TRUE(Holds(result.Last(), "CYCLES      150000"));  // the panels did not run the chip
}

TEST_F(RunScenario, KeyGWithoutAWorkingGpsimSaysSoAndGoesBack) {
  auto root = qdtest::RootWithReadBack();
  // A gpsim that ends at once, before it answers.
  const fs::path broken = root->Path() / "broken";
  fs::create_directories(broken);
  std::ofstream(broken / "gpsim") << "#!/bin/sh\nexit 1\n";
  fs::permissions(broken / "gpsim", fs::perms::owner_all);
  for (const auto& [path, said] :
       {std::pair<std::string, std::string>{"/nonexistent", "apt-get install gpsim"},
        {broken.string() + ":/usr/bin:/bin", "THE PIC CANNOT BE RUN IN GPSIM:"}}) {
    qdtest::ScenarioOptions options;
    options.root = root->Root();
    options.keys = "G Q";
    options.env = {{"PATH", path}};
    const auto result = qdtest::RunScenario(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(AnyRowHolds(result, said)) << said;
    EXPECT_EQ(result.Last().Text(23, 18, 17), "WHICH SELECTION ?");
  }
}

}  // namespace
