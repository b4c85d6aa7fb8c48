#include "main/qdmain02.h"

#include <cstdlib>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/programmer/device_choice.h"
#include "common/screen/page.h"
#include "common/workfiles/workfiles.h"
#include "main/program/successors.h"
#include "main/run/run_page.h"

namespace qdmain {

namespace {

// The handler refers to the state of the running pass; it must not outlive Run.
struct HandlerScope {
  qd::RuntimeErrors& errors;
  ~HandlerScope() { errors.SetHandler(nullptr); }
};

// An active edit line that cannot name a menu line falls back to the
// assembler's line, as an unset one does. Checked before the conversion to
// int: a line such as "1E10" holds no int at all.
int ValidEditIndex(double index) { return index >= 2 && index <= 12 ? static_cast<int>(index) : 12; }

}  // namespace

qd::ErrorAction MainErrorHandler(const MainState& state, int number) {
  switch (number) {
    case qd::kBadFileNameOrNumber:
    case qd::kInputPastEnd:
    case qd::kBadFileName:
      return qd::ErrorAction::kResume;
    case qd::kFileNotFound:
      // Before the setup log has been found, a missing file means setup never ran.
      return state.SetupLogChecked == 0 ? qd::ErrorAction::kUnwind : qd::ErrorAction::kResume;
    default:
      return qd::ErrorAction::kUnwind;
  }
}

int Run(qd::Services& services) {
  HandlerScope scope{services.errors};
  MainState state;
  for (;;) {
    state = MainState{};
    try {
      StartUp(state, services);
    } catch (const qd::RuntimeError& error) {
      if (error.number == qd::kFileNotFound && state.SetupLogChecked == 0) {
        services.files.CloseAll();
        services.programs.Start("QDSET06");
      }
      ShowErrorScreen(state, services, error.number);
      // A job that an error broke off held the board: the restart switches it off.
      qd::ReleaseBoard(services);
    }
  }
}

void StartUp(MainState& state, qd::Services& services) {
  services.errors.SetHandler([&state](int number) { return MainErrorHandler(state, number); });

  // `qd run` asks for the run page alone: when it ends, so does the program,
  // with no batch to carry out. The simulated board needs no setup and no
  // work file for it; a real board needs the facts reading a chip needs.
  if (const char* run_page = std::getenv(qd::run::kRunPageVariable); run_page != nullptr && *run_page != '\0') {
    ::unsetenv(qd::run::kRunPageVariable);
    const bool simulated = services.settings.board.empty() || services.settings.board == "sim";
    if (!simulated) {
      state.SetupLogChecked = 1;
      LoadWorkFiles(state, services);
    }
    services.screen.SetRows(25);
    services.screen.SetColour(qd::kWhite);
    services.screen.Clear();
    DrawFrame(services);
    state.StartUpComplete = true;
    // As G starts it: a board held elsewhere gives the board-in-use page.
    DispatchSelection(state, services, std::string(kRunPageKey), 0);
    services.programs.End(0);
  }

  // The setup log only has to exist.
  services.files.Open(qd::kWorkFileNumber, qd::kSetupLogFile, qd::FileMode::kInput);
  services.files.Close(qd::kWorkFileNumber);

  services.screen.SetRows(25);
  services.screen.SetColour(qd::kWhite);
  state.SetupLogChecked = 1;

  LoadWorkFiles(state, services);

  services.screen.Clear();
  services.screen.SetColour(qd::kWhite);
  DrawFrame(services);
  state.StartUpComplete = true;

  // A selection another program asked for acts once: LoadWorkFiles has
  // already cleared it on disk.
  const double pending = qd::ParseNumber(state.PendingSelection);
  if (pending > 0) {
    if (DispatchSelection(state, services, state.PendingSelection, pending) == AfterSelection::kMenu) {
      MainMenu(state, services);
    }
    DrawPromptBlock(state, services);
    SelectionLoop(state, services);
  }
  if (state.PendingSelection == "E") WriteEditBatch(state, services);
  MainMenu(state, services);
}

void LoadWorkFiles(MainState& state, qd::Services& services) {
  qd::Files& files = services.files;
  services.screen.Clear();
  PrintAt(services, 4, 31, services.screen.Colour(), "GETTING FACTS!");

  qd::ReadDefaultFiles(files, state.DefaultFiles);
  state.ActiveEditIndex =
      ValidEditIndex(qd::RoundHalfEven(qd::ParseNumber(state.DefaultFiles[qd::kDefaultFileLines])));

  qd::ReadHandOffRecord(files, state.HandOff);
  state.HandOffRead = true;
  state.HandOffFile = state.HandOff.file;
  state.PendingSelection = state.HandOff.pending_selection;
  qd::WriteHandOffRecord(files, {state.HandOff.file, state.HandOff.return_program, "0"});

  qd::SetupTables tables;
  qd::ReadSetupTables(files, tables);
  state.link.TimingCount = tables.TimingCount;
  state.link.TimingCountDamaged = tables.TimingCountDamaged;
  state.MenuItemTexts = tables.MenuItemTexts;
  state.DecodeTable = tables.DecodeTable;

  qd::RegisterNameTables names;
  qd::ReadRegisterNames(files, names);
  state.RegisterNames84 = names.RegisterNames84;
  state.RegisterNames87 = names.RegisterNames87;

  state.FactsFileName = qd::kFactsFile;
  LoadFacts(state, services);
  // The successor chosen on its page stands for the device QDFACTS.TXT names.
  state.SuccessorChosen = qd::ReadSuccessorChosen(files);
  if (const qd::pic::Device* successor = SuccessorChosen(state)) {
    const DeviceChoice follows = DeviceChoiceOf(*successor);
    state.link.Is87x = follows.Is87x;
    state.link.Algorithm = follows.Algorithm;
  }
}

void LoadFacts(MainState& state, qd::Services& services) {
  LoadFactsFrom(state, services, state.FactsFileName);
}

void LoadFactsFrom(MainState& state, qd::Services& services, std::string_view dos_path) {
  LinkState& link = state.link;
  qd::LinkSettingValues values{static_cast<double>(link.PortRegisterIndex),
                               static_cast<double>(link.ReadbackFlag),
                               static_cast<double>(link.DeviceType)};
  qd::ReadFactsFile(services.files, dos_path, state.FunctionFacts, values);
  link.PortRegisterIndex = qd::ToInteger(values.PortRegisterIndex, services.errors);
  link.ReadbackFlag = qd::ToInteger(values.ReadbackFlag, services.errors);
  link.DeviceType = qd::ToInteger(values.DeviceType, services.errors);
  FollowDeviceType(link);
  // Only 1..3 name a port register; anything else would aim at some other
  // device's I/O address, so it takes the first register.
  const int index = link.PortRegisterIndex >= 1 && link.PortRegisterIndex <= 3 ? link.PortRegisterIndex : 1;
  link.PortBase = qd::kPortAddresses[index - 1];
  link.StatusPort = static_cast<std::uint16_t>(link.PortBase + 1);
  services.port->Out(link.PortBase, 0x00);
}

void SaveFacts(MainState& state, qd::Services& services) {
  services.files.RewriteLines(qd::kFactsFile,
                              qd::FactsFileLines(state.FunctionFacts, state.link.PortRegisterIndex,
                                                 state.link.ReadbackFlag, state.link.DeviceType));
}

void SaveDefaults(MainState& state, qd::Services& services) {
  qd::WriteDefaultFiles(services.files, state.DefaultFiles);
}

}  // namespace qdmain
