// The page toolkit over a program's services: text at a place, the panel,
// the key, and the run-time error page every program shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/screen/page.h"

namespace qd {

struct Services;

void PrintAt(Services& services, int row, int column, int colour, std::string_view text);
void PrintCentred(Services& services, int row, std::string_view text);
void DrawFrame(Services& services);
void ClearPanel(Services& services);
// Waits for a key and returns it upper-cased ("\0H" for cursor up ...).
std::string ReadKey(Services& services);
// Prints the text at a place and waits for a key, which it returns.
std::string PressAnyKey(Services& services, int row, int column, int colour, std::string_view text);

// The run-time error page, on the 43-row screen: the product title with the
// program's version, the heading with the error number, the guide, the
// program's error table (up to 30 lines from row 8) and what a key does now.
struct RunTimeErrorPage {
  std::string_view Version;      // "V2.4c"
  std::string_view Heading;      // "A MAIN PROGRAM ERROR HAS OCCURRED, KORVEL NUMBER"
  std::string_view KeyMeaning;   // "PRESS ANY KEY TO RESTART THE MAIN PROGRAM"
  int KeyColumn = 19;            // where KeyMeaning stands on row 40
  int TableColumn = 3;           // where the table's lines start
  bool Framed = false;           // inside the grey frame, or on the bare screen
  // The error came before the program's first screen of this run stood: a
  // restart would meet it again, so the page also offers to quit.
  bool OffersQuit = false;
  std::string_view FailedFile;   // the file the error was raised on, when known
};
inline constexpr int kErrorTableLines = 30;
// Draws the page; the caller then waits for the key. A failed file stands on
// the row under the error number.
void DrawRunTimeErrorPage(Screen& screen, const RunTimeErrorPage& page, int number,
                          const std::vector<std::string>& table);
inline constexpr char kQuitOffer[] = "PRESS Q TO QUIT THE WORKBENCH";
// The key that takes the quit offer: Q or Esc.
bool TakesQuitOffer(const std::string& key);
// Quits as the menu's Q does: an empty QD2.BAT, status 0, board off. When even
// that batch cannot be written, the run ends with kEditBatchNotWrittenStatus,
// so that the launcher stops rather than carrying out the batch of an earlier
// run.
[[noreturn]] void QuitAfterError(Services& services);
// The file a program's error of this number was raised on ("" when unknown).
std::string FailedFileOf(const Services& services, int number);

}  // namespace qd
