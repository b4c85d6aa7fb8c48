#include "setup/qdset06.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/dos/numbers.h"
#include "common/glyphs/glyphs.h"
#include "common/platform/pages.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "setup/contents.h"
#include "setup/panel.h"
#include "setup/samples.h"

namespace qdsetup {

namespace {

constexpr char kMainProgram[] = "QDMAIN02";
constexpr double kSecondsPerDay = 86400;

// The welcome page.
constexpr char kWelcomeTitle[] = "ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN ";
constexpr char kWelcomeNickname[] = "QUARDEN MK2 - for short!";
constexpr char kGreetings[] = "*** GREETINGS! ***";
constexpr const char* kWelcomeText[] = {
    "From the next page we offer you the opportunity to check that your computer",
    "is outputting data to the PIC on the Quarden PCB from the correct printer",
    "port register (1 of 3 options). Simultaneously, this software automatically",
    "checks if the computer is capable of reading data being input to its port,",
    "as not all computers can do this. If yours can, it is capable of verifying",
    "that programs are correctly loaded into the PIC, giving brief advice on the",
    "possible cause if they are not. Reading back data also allows the computer",
    "to disassemble the PIC's program and data memories to text files for your",
    "examination. But fear not, even if your computer cannot READ data back, but",
    "it can SEND data to a normal dot matrix printer, then it is capable of",
    "programming PICs. Whatever the reading status, this Quarden software sets",
    "its own options without you having to take any action. Following that stage",
    "of setting up, the software then quickly sets up a few default and other",
    "files for your general help. And then Quarden's ready to use! Do make sure,",
    "though, you fully read the text published in ZUM/WEX May/June '99.",
};
constexpr int kWelcomeTextRow = 7;
constexpr char kPressToStart[] = "Now press any key to start setting up. ";
constexpr char kSignOff[] = "Happy PIC programming to you!";

// The setup page and its summary.
constexpr char kSetupTitle[] = "SETUP ZUM PIC16x84/PIC16F87x PROGRAMMING QUARDEN ";
constexpr char kNotLong[] = "THIS DOESN'T TAKE LONG!";
constexpr char kAuthorsTime[] = "THE AUTHOR'S TAKES 1.984375 SECONDS";
constexpr char kFinishedIn[] = "YOURS HAS FINISHED IN";
constexpr char kSeconds[] = "SECONDS!";
constexpr char kSelectedPort[] = "SELECTED PORT REGISTER = ";
constexpr char kVerifyingActive[] = "VERIFYING IS ACTIVE ON THIS PORT";
constexpr char kVerifyingUnavailable[] = "VERIFYING IS UNAVAILABLE ON THIS PORT";
constexpr char kPressForMain[] = "PRESS ANY KEY TO RUN MAIN PROGRAM";
constexpr char kDefaultSource[] = "C:\\PIC\\QDTEST1.ASM";
constexpr char kDefaultBinary[] = "C:\\PIC\\QDTEST1.OBJ";
constexpr char kKept[] = "KEPT";
constexpr char kOldSamplesKept[] = "OLD SAMPLES IN C:\\PIC AS NAME.~EX";


void SelectPageScreen(qd::Screen& screen) {
  screen.SetRows(25);
  screen.SetColour(kWhite);
  screen.Clear();
  DrawFrame(screen);
}

void ShowWelcomePage(qd::Services& services) {
  qd::Screen& screen = services.screen;
  ClearPanel(screen);
  PrintAt(screen, 2, 18, kLightCyan, std::string(kWelcomeTitle) + std::string(kVersion));
  DrawDoubleBox(screen, 126, 9, 519, 33, 130, 12, 516, 30, 155, 10);
  PrintAt(screen, 4, 29, kLightGreen, kWelcomeNickname);
  DrawDoubleBox(screen, 198, 37, 439, 75, 202, 40, 436, 72, 203, 38);
  PrintAt(screen, 5, 32, kYellow, kGreetings);
  int row = kWelcomeTextRow;
  for (const char* text : kWelcomeText) PrintAt(screen, row++, 3, kLightCyan, text);
  PrintAt(screen, 23, 3, kYellow, kPressToStart);
  screen.SetColour(kLightGreen);
  screen.Print(kSignOff, false);
  services.console->ReadKey();
}

void ShowSetupPage(SetupState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  ClearPanel(screen);
  PrintAt(screen, 3, 15, kLightCyan, std::string(kSetupTitle) + std::string(kVersion));
  DrawDoubleBox(screen, 102, 21, 543, 49, 106, 24, 540, 46, 155, 22);
  PrintAt(screen, 5, 28, kYellow, kNotLong);
  state.StartTime = qd::Single(services.clock->Timer());
  PrintAt(screen, 7, 22, kLightCyan, kAuthorsTime);
}

void ShowSummary(const SetupState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  double elapsed = qd::Single(state.EndTime - state.StartTime);
  if (elapsed < 0) elapsed = qd::Single(elapsed + kSecondsPerDay);  // run across midnight
  PrintAt(screen, 8, 22, kWhite, std::string(kFinishedIn) + qd::PrintNumber(elapsed) + kSeconds);
  PrintAt(screen, 10, 22, kYellow, kSelectedPort + qd::HexText(state.port.PortAddress));
  PrintAt(screen, 12, 22, kYellow,
          state.port.ReadbackFlag == 1 ? kVerifyingActive : kVerifyingUnavailable);
  PrintAt(screen, 14, 22, kLightGreen, kPressForMain);
  qd::PrintLegend(screen, 16, 6,
              {{kWhite, "Once in the Main Menu, select "},
               {kYellow, "A "},
               {kWhite, "to enter TASM assembly routine. From"}});
  qd::PrintLegend(screen, 17, 6,
              {{kWhite, "there press "},
               {kYellow, "<ENTER> "},
               {kWhite, "to select default of "},
               {kYellow, std::string(kDefaultSource) + " "},
               {kWhite, "to make"}});
  qd::PrintLegend(screen, 18, 6,
              {{kYellow, std::string(kDefaultBinary) + " "},
               {kWhite, "which can then be sent to PIC via Main Menu option "},
               {kYellow, "2"}});
  qd::PrintLegend(screen, 20, 4,
              {{kLightCyan, "For more information read original text published in"},
               {kYellow, " ZUM/WEX May/June '99"}});
  if (state.SamplesKept > 0) {
    PrintAt(screen, 22, 6, kLightGreen,
            kKept + qd::PrintNumber(static_cast<double>(state.SamplesKept)) + kOldSamplesKept);
  }
  screen.SetColour(kWhite);
}

}  // namespace

qd::ErrorAction SetupErrorHandler(int /*number*/) {
  // Every error reaches the error screen, but for making C:\ASMCNV when it
  // exists, which the sequence itself passes over.
  return qd::ErrorAction::kUnwind;
}

double MeasureTimingCount(qd::Clock& clock) {
  const double first_second = std::floor(clock.Timer());
  double second = first_second;
  while (second == first_second) second = std::floor(clock.Timer());
  const double counted_second = second;
  long passes = 0;
  while (second == counted_second) {
    ++passes;
    second = std::floor(clock.Timer());
  }
  // The count stops at the largest the programs read back as one.
  return std::min(static_cast<double>(passes / 100), qd::kLargestTimingCount);
}

void RunSetupSequence(SetupState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  qd::Files& files = services.files;

  screen.SetRows(43);
  screen.SetColour(kWhite);
  screen.Clear();
  // The log of an earlier setup goes before the first work file is rewritten:
  // a setup run again (Z) and cut short must run again at the next start, not
  // leave the menu a half-reset set of defaults under the old log.
  if (files.Exists(qd::kSetupLogFile)) files.Delete(qd::kSetupLogFile);
  qd::CaptureGlyphTable(screen, files, services.errors);

  SelectPageScreen(screen);
  WriteErrorTable(files);
  ShowWelcomePage(services);
  RunPortTest(state.port, services);
  ShowSetupPage(state, services);

  try {
    files.MakeDirectory(kConvertFolder);
  } catch (const qd::RuntimeError& error) {
    // The folder is there already (a run before made it): the one error that
    // is passed over. Any other failure shows the error screen.
    if (error.number != qd::kPathFileAccessError) throw;
  }
  WriteNilTest(files);
  // The date and time of the log are taken here, where the work files begin;
  // the log itself is written last (below).
  const std::string log_date = services.clock->Date();
  const std::string log_time = services.clock->Time();
  WriteStartBatch(files);
  WriteDefaultEditBatch(files);
  state.TimingCount = MeasureTimingCount(*services.clock);
  WriteSetupTables(files, state.TimingCount);
  WriteDefaultFiles(files);
  WriteRegisterNames(files);
  WriteHandOffRecord(files);
  state.SamplesKept = WriteSamples(files);
  WriteNotes(files);
  WriteFacts(files, state.port.PortRegisterIndex, state.port.ReadbackFlag);
  // Last, after every work file and sample: the menu program takes the log
  // for a finished setup, so a setup cut short (Ctrl-C, a full disk) leaves
  // none and runs again at the next start instead of leaving half the files.
  WriteSetupLog(files, log_date, log_time);

  state.EndTime = qd::Single(services.clock->Timer());
  ShowSummary(state, services);
  services.console->ReadKey();
  services.programs.Start(kMainProgram);
}

std::string ShowSetupErrorScreen(int number, qd::Services& services) {
  const std::string failed_file = qd::FailedFileOf(services, number);
  // Without its table (C:\PIC missing, say) the screen still offers the way on.
  std::vector<std::string> table;
  try {
    table = services.files.ReadLines(qd::kErrorsFile);
  } catch (const qd::RuntimeError&) {
    table.clear();
  }
  qd::DrawRunTimeErrorPage(services.screen,
                           {.Version = kVersion,
                            .Heading = "A MAIN PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER",
                            .KeyMeaning = "PRESS Q TO QUIT OR ANY OTHER KEY TO RESTART SETUP",
                            .FailedFile = failed_file},
                           number, table);
  return services.console->ReadKey();
}

void Run(qd::Services& services) {
  services.errors.SetHandler(SetupErrorHandler);
  for (;;) {
    SetupState state;
    try {
      RunSetupSequence(state, services);
    } catch (const qd::RuntimeError& error) {
      services.files.DiscardAll();  // a half-written work file must not replace the old one
      // Quit means quit: an empty QD2.BAT, as the menu's Q leaves it, so that
      // the launcher does not go on with the batch of an earlier run.
      if (ShowSetupErrorScreen(error.number, services) == "Q") qd::QuitAfterError(services);
    }
  }
}

}  // namespace qdsetup
