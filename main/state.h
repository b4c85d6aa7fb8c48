// QDMAIN02's program-wide tables and counters.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/workfiles/workfiles.h"
#include "common/programmer/link.h"
#include "main/programmer_names.h"

namespace qd {
struct Services;
}

namespace qdmain {

inline constexpr char kProgramName[] = "QDMAIN02";
inline constexpr char kVersion[] = "V2.4c";

struct MainState {
  LinkState link;

  // 0 until the setup log has been found at start-up; the error handler reads it.
  int SetupLogChecked = 0;
  // The first screen of this run stands: an error from now on restarts the
  // program; one before it would meet the same error again, so its error
  // screen also offers to quit.
  bool StartUpComplete = false;

  // The work files as read at start-up.
  qd::DefaultFileTable DefaultFiles;      // 1..12 default files, 13 the active edit line
  int ActiveEditIndex = 0;                // 2..12; 0 until the menu first draws
  qd::HandOffRecord HandOff;              // QDFILE.TXT as read (line 3 cleared on disk)
  bool HandOffRead = false;               // the record has been read this run
  std::string HandOffFile;                // line 1 as currently held (a conversion may change it)
  std::string PendingSelection;           // line 3 as read
  std::array<std::string, 18> MenuItemTexts;  // 1..17
  std::array<std::string, 256> DecodeTable;
  std::array<std::string, 64> RegisterNames84;
  std::array<std::string, 112> RegisterNames87;
  qd::FunctionFacts FunctionFacts;        // rows 2..11
  std::string FactsFileName = qd::kFactsFile;

  // The successor part chosen on the successors page ("16F877A"), kept
  // beside QDFACTS.TXT, whose DeviceType names the device it stands for;
  // empty for none.
  std::string SuccessorChosen;
  // 1 while the advice screen is shown for option N, 0 after a failed verify.
  int AdviceMode = 0;
};

// Reads the facts file named by FactsFileName (QDFACTS.TXT) into the function
// facts and the link settings, derives the port addresses and switches the
// board off (00h).
void LoadFacts(MainState& state, qd::Services& services);
// The same from another facts file (the author's defaults, QDAUTHOR.TXT).
void LoadFactsFrom(MainState& state, qd::Services& services, std::string_view dos_path);
// Rewrites QDFACTS.TXT whole from the function facts and the link settings.
void SaveFacts(MainState& state, qd::Services& services);
// Rewrites QDDEFALT.TXT with DefaultFiles 1..13.
void SaveDefaults(MainState& state, qd::Services& services);

}  // namespace qdmain
