// The error screen with its restart, the advice notes and the error-code list.
#include <gtest/gtest.h>

#include "common/console/console.h"
#include "common/dos/errors.h"
#include "tests/main/spine_fixture.h"
#include "tests/support/golden.h"

namespace {

using spine_test::DriveRoot;
using spine_test::InColour;
using spine_test::RunMain;
using spine_test::TextAt;

// A port that fails once, as a device would, the first time it is written.
class FailingOncePort final : public qd::Port {
 public:
  explicit FailingOncePort(int number) : number_(number) {}
  void Out(std::uint16_t address, std::uint8_t value) override {
    // The services own the error object, and the port exists before them, so errors is null at
    // first and writes made until it is set are only recorded. The flag is set before Raise
    // because Raise may leave by an exception. The restarted program then writes through the same
    // port without failing again.
    if (errors != nullptr && !failed_) {
      failed_ = true;
      errors->Raise(number_);
    }
    // A write whose Raise does not return never gets here, so the failing write is missing from
    // the list.
    writes.push_back({address, value});
  }
  std::uint8_t In(std::uint16_t) override { return 0; }

  qd::RuntimeErrors* errors = nullptr;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;

 private:
  int number_;
  bool failed_ = false;
};

// The raw pointer has to be taken before the move, which leaves port empty. Handing back the
// unique_ptr does not move the Services object itself, so the address of its errors stays good for
// as long as the caller keeps the result.
std::unique_ptr<qd::Services> ServicesWithFailingPort(const DriveRoot& root, const std::string& keys) {
  auto port = std::make_unique<FailingOncePort>(qd::kDivisionByZero);
  FailingOncePort* raw = port.get();
  auto services = root.Services(keys, std::move(port));
  raw->errors = &services->errors;
  return services;
}

TEST(ErrorScreen, ShowsTheNumberAndTheTable) {
  DriveRoot root;
  root.WriteDefaultSet();
  root.Write("QDFILE.TXT", {"C:\\PIC\\X.OBJ", "QDPROG02", "3"});
  // With no keys to come, the run stops at the error screen's key wait. That is why the status is
  // the keys-ran-out one and why the error screen is still there to compare.
  auto services = ServicesWithFailingPort(root, "");
  EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
  const qd::Screen& screen = services->screen;
  EXPECT_EQ(screen.Rows(), 43);
  qdtest::ExpectScreen(screen, "main_error");
  // No frame on this screen.
  EXPECT_NE(screen.Pixel(3, 3), 7);
  // The record is back with nothing pending.
  EXPECT_EQ(root.Bytes("QDFILE.TXT"), "C:\\PIC\\X.OBJ\r\nQDPROG02\r\n0\r\n");
}

TEST(ErrorScreen, KeyRestartsAtTheMenu) {
  DriveRoot root;
  root.WriteDefaultSet();
  root.Write("QDFILE.TXT", {"C:\\PIC\\X.OBJ", "QDPROG02", "E"});
  // The one space answers the error screen. The restart gets past the port, which has already
  // failed once, and the keys run out at the menu, shown by its 25 rows instead of the error
  // screen's 43.
  auto services = ServicesWithFailingPort(root, " ");
  EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
  const qd::Screen& screen = services->screen;
  EXPECT_EQ(screen.Rows(), 25);
  EXPECT_EQ(TextAt(screen, 23, 18, 17), "WHICH SELECTION ?");
  EXPECT_EQ(TextAt(screen, 6, 15, 24), "1  CONFIGURE PIC FACTORS");
  // The edit request was cleared before the failure, so it did not act.
  EXPECT_EQ(root.Bytes("QD2.BAT"), "cd\\pic\r\nedit qdtest1.asm\r\nqd.bat\r\n");
}

TEST(ErrorScreen, MissingErrorTableStillOffersTheRestart) {
  DriveRoot root;
  root.WriteDefaultSet();
  std::filesystem::remove(root.Pic("QDERRORS.TXT"));
  auto services = ServicesWithFailingPort(root, "");
  RunMain(*services);
  qdtest::ExpectScreen(services->screen, "main_error_without_table");
}

// The same number can go both ways: 53 resumes while SetupLogChecked is 1 and unwinds while it is
// 0. The second loop runs with the flag still at 1 from the first, so its numbers unwind even
// after the log is found.
TEST(Handler, PassesOverFileErrorsOnceTheSetupLogIsFound) {
  qdmain::MainState state;
  for (int number : {52, 53, 62, 64}) {
    state.SetupLogChecked = 1;
    EXPECT_EQ(qdmain::MainErrorHandler(state, number), qd::ErrorAction::kResume) << number;
  }
  for (int number : {5, 6, 11, 25, 61, 75}) {
    EXPECT_EQ(qdmain::MainErrorHandler(state, number), qd::ErrorAction::kUnwind) << number;
  }
  state.SetupLogChecked = 0;
  EXPECT_EQ(qdmain::MainErrorHandler(state, 53), qd::ErrorAction::kUnwind);
}

TEST(Notes, ShowTheAdviceInItsColoursAndSwitchTheBoardOff) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto port = std::make_unique<qd::RecordingPort>();
  qd::RecordingPort* recording = port.get();
  auto services = root.Services("N", std::move(port));
  RunMain(*services);
  // Reset line on, then every line off.
  ASSERT_GE(recording->accesses.size(), 2u);
  // Counting back from the end leaves out whatever start-up wrote to the port. The size check
  // above is an ASSERT because last - 2 would be outside the vector with fewer than two accesses.
  const auto last = recording->accesses.end();
  EXPECT_EQ(*(last - 2), (qd::RecordingPort::Access{true, 0x378, 0x08}));
  EXPECT_EQ(*(last - 1), (qd::RecordingPort::Access{true, 0x378, 0x00}));
  qdtest::ExpectScreen(services->screen, "notes");
}

TEST(Notes, AnyKeyButCReturnsToAFreshMenu) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto services = root.Services("NX");
  RunMain(*services);
  EXPECT_EQ(TextAt(services->screen, 2, 18, 3), "ZUM");
  EXPECT_EQ(TextAt(services->screen, 3, 22, 10), std::string(10, ' '));
  EXPECT_EQ(TextAt(services->screen, 23, 18, 17), "WHICH SELECTION ?");
}

// Two runs are needed, since a screen can only be looked at where the keys run out. The first
// stops in the list, the second has a further space that leaves it for the menu. The letter is
// taken in either case.
TEST(Notes, CShowsTheErrorCodeListThenTheMenu) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto list = root.Services("Nc");
  RunMain(*list);
  const qd::Screen& screen = list->screen;
  EXPECT_EQ(screen.Rows(), 43);
  qdtest::ExpectScreen(screen, "error_code_list");
  // Colour 7 at this pixel is the frame, which the error screen lacks although it also has 43
  // rows.
  EXPECT_EQ(screen.Pixel(3, 3), 7);

  auto back = root.Services("NC ");
  RunMain(*back);
  EXPECT_EQ(back->screen.Rows(), 25);
  EXPECT_EQ(TextAt(back->screen, 23, 18, 17), "WHICH SELECTION ?");
}

TEST(Notes, VerifyFailureModeHeadsTheNotesWithTheCount) {
  DriveRoot root;
  root.WriteDefaultSet();
  auto services = root.Services("");
  qdmain::MainState state;
  qdmain::LoadWorkFiles(state, *services);
  state.link.VerifyErrorCount = 3;
  services->screen.SetColour(11);
  // There are no keys, so the advice screen ends by throwing ProgramExit at its key wait. It is
  // caught here so that the heading can be read: the 3 comes from the link state and the 20 from
  // the argument.
  try {
    qdmain::AdviceScreen(state, *services, 20);
  } catch (const qd::ProgramExit&) {
  }
  EXPECT_EQ(TextAt(services->screen, 2, 15, 46), " 3 VERIFYING ERRORS FOUND OUT OF 20 BYTES SENT");
  EXPECT_EQ(TextAt(services->screen, 3, 22, 9), "THERE ARE");
}

}  // namespace

namespace {

// A work file that cannot be read: every start meets the same error.
void BlockDefaults(const DriveRoot& root) {
  // The file has to go first, because a directory cannot be created where a file of that name
  // stands. Unlike the port that fails once, this failure lasts through a restart.
  std::filesystem::remove(root.Pic("QDDEFALT.TXT"));
  std::filesystem::create_directories(root.Pic("QDDEFALT.TXT"));
}

TEST(ErrorScreen, AStartUpErrorOffersToQuitAndQOrEscQuits) {
  for (const char* key : {"Q", "q", "{ESC}"}) {
    DriveRoot root;
    root.WriteDefaultSet();
    BlockDefaults(root);
    // The batch file is given contents so that finding it empty afterwards proves that quitting
    // cleared it.
    root.Write("QD2.BAT", {"cd\\pic", "edit qdtest1.asm", "qd.bat"});
    auto services = root.Services(key);
    const qd::ProgramExit exit = RunMain(*services);
    EXPECT_EQ(exit.status, 0) << key;
    EXPECT_EQ(exit.started, "") << key;
    EXPECT_EQ(TextAt(services->screen, 42, 25, 29), "PRESS Q TO QUIT THE WORKBENCH") << key;
    EXPECT_TRUE(InColour(services->screen, 42, 25, 29, 10)) << key;
    EXPECT_EQ(root.Bytes("QD2.BAT"), "") << key;
  }
}

TEST(ErrorScreen, AnyOtherKeyStillRestartsAndAnErrorAfterStartUpOffersNoQuit) {
  DriveRoot root;
  root.WriteDefaultSet();
  BlockDefaults(root);
  // The space restarts, the start meets the blocked file again, and the keys run out at the second
  // error screen.
  auto blocked = root.Services(" ");
  EXPECT_EQ(RunMain(*blocked).status, qd::kKeysRanOutStatus);
  EXPECT_EQ(TextAt(blocked->screen, 42, 25, 29), "PRESS Q TO QUIT THE WORKBENCH");  // met again

  // An error inside a function (option 4 writing into a folder that is not
  // there): the restart reaches the menu, so Q restarts too.
  DriveRoot fine;
  fine.WriteDefaultSet();
  std::vector<std::string> facts = fine.Lines("QDFACTS.TXT");
  // The third line of the facts holds the source and destination patterns for option 4. The source
  // folder exists and C:\NOTHERE does not, so the error comes when the output is written.
  facts[2] = "C:\\PIC\\/xxx/.HEX/C:\\NOTHERE\\/xxx/.OBJ/";
  fine.Write("QDFACTS.TXT", facts);
  // The first record is four zero bytes at address 0. Its byte sum is 4, so the checksum is FC,
  // and the file is read without complaint before the output fails.
  fine.Write("X.HEX", {":0400000000000000FC", ":00000001FF"});
  // 4 picks the option, X and Enter name the file, and Q answers the error screen. Had Q quit, the
  // status would be 0, as in the test above.
  auto services = fine.Services("4X\nQ");
  EXPECT_EQ(RunMain(*services).status, qd::kKeysRanOutStatus);
  EXPECT_EQ(TextAt(services->screen, 23, 18, 17), "WHICH SELECTION ?");
}

}  // namespace
