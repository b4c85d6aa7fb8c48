// The source selection screen every file function starts with, the file-name
// prompt, the load statistics and the key legends.
#pragma once

#include <string>

#include "main/state.h"

namespace qd {
struct Services;
}
namespace qd::pic {
struct Device;
}

namespace qdmain {

// The largest file the functions that work in memory take.
inline constexpr long kLoadLimitBytes = 32767;
// "M" as the chosen file: the user went back to the menu.
inline constexpr char kMenuChoice[] = "M";
// The file number a chosen file is left open on for the functions that read it themselves.
inline constexpr int kSourceFileNumber = 1;

// What the calling function sets before the screen is shown.
struct SourceRequest {
  std::string Title;
  int TitleRow = 2;
  int SelectionNumber = 2;      // 2..10: picks the facts row and the default file
  std::string BrowserPattern;   // source directory + "*" + source extension
  std::string DestinationText;  // after "OUTPUT IS TO "
};

// The request of a file function from its facts row: the title, the browser's
// pattern (source directory + "*" + source extension) and, as the output,
// destination directory + name + extension.
SourceRequest FileRequest(const MainState& state, int option, std::string title);

struct SourceChoice {
  std::string ChosenFile;      // a full path, or "M"
  std::string SourceBaseName;  // the chosen file's name without directory and extension
  long FileSize = 0;
  std::string LoadedText;  // functions 2, 5 and S: the whole file
};

// The selection screen. Functions 2, 5 and S (10) get the file loaded and
// closed; 3, 4, 8 and 9 get it open for raw reading as file 1, which the caller
// closes. "D" at the prompt ends the program here (the browser is started).
SourceChoice SelectSourceFile(MainState& state, qd::Services& services,
                              const SourceRequest& request);

// The prompt on row 6: the answer upper-cased, shown as the cut at the first
// "." of its last name leaves it (qd::TypedFileName). "D" writes the hand-off
// record and starts QDDIR03.
std::string AskFileName(MainState& state, qd::Services& services, const SourceRequest& request);

// The refusal of a file above the load limit, with its key wait.
void TooLargeMessage(qd::Services& services);

// The " LOADED WITH" line on row 7 and the fill of the three memory sizes
// from `first_row` on: the 16x84's, or the chosen 18-pin chip's when its size
// differs, then the 16F87x's two.
void ShowLoadStats(qd::Services& services, const std::string& chosen_file, int count,
                   int first_row, const qd::pic::Device* chosen = nullptr);

// The old files that the outputs just written replaced and the file layer
// kept (qd::Files::KeepReplaced), one line each from `row` in colour 10:
// "OLD C:\ASMCNV\FULL84.HEX KEPT AS FULL84.~HE". The colour is left as it was.
void ShowKeptCopies(qd::Services& services, int row, int column);

// The key names at row 23: M, D and <ENTER> from column 18, or M and <ENTER>
// alone from column 21.
void KeyLegendFull(qd::Services& services);
void KeyLegendShort(qd::Services& services);

}  // namespace qdmain
