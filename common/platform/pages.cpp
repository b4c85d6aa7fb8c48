/*
 * Passes drawing calls and key reads from a program's services on to its screen and console, and
 * shows and leaves the run-time error page. That page comes in steps which its caller strings
 * together. FailedFileOf supplies the file name, DrawRunTimeErrorPage draws without waiting,
 * TakesQuitOffer judges the key read afterwards, and QuitAfterError ends the program without
 * returning.
 */
#include "common/platform/pages.h"

#include <cctype>

#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"

namespace qd {

void PrintAt(Services& services, int row, int column, int colour, std::string_view text) {
  PrintAt(services.screen, row, column, colour, text);
}

void PrintCentred(Services& services, int row, std::string_view text) {
  PrintCentred(services.screen, row, text);
}

void DrawFrame(Services& services) { DrawFrame(services.screen); }

void ClearPanel(Services& services) { ClearPanel(services.screen); }

std::string ReadKey(Services& services) { return services.console->ReadKey(); }

std::string PressAnyKey(Services& services, int row, int column, int colour, std::string_view text) {
  PrintAt(services.screen, row, column, colour, text);
  return ReadKey(services);
}

void DrawRunTimeErrorPage(Screen& screen, const RunTimeErrorPage& page, int number,
                          const std::vector<std::string>& table) {
  // The rows used below go up to 42, so the 43-row screen has to stand before anything is placed.
  screen.SetRows(43);
  screen.SetColour(kWhite);
  if (page.Framed) {
    screen.Clear();
    screen.SetColour(kWhite);
    DrawFrame(screen);
    ClearPanel(screen);
  }
  PrintAt(screen, 2, 28, kLightGreen, std::string("ZUM PIC QUARDEN MK2 ") + std::string(page.Version));
  PrintAt(screen, 4, 16, kYellow, page.Heading);
  screen.SetColour(kLightGreen);
  screen.Print(PrintNumber(number), false);
  if (!page.FailedFile.empty()) {
    // Cut to the row: a long path must not run into the guide below.
    // Upper-cased as DOS shows names, whatever case the program wrote; a
    // device fault names the port's device as the system does.
    std::string line;
    if (number == kDeviceFault) {
      line = "PORT " + std::string(page.FailedFile);
    } else {
      line = "FILE " + std::string(page.FailedFile);
      for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Text from column 16 of 80 has 64 columns. A 70-character name makes 75 with "FILE " and is
    // cut to 61 plus three dots.
    if (line.size() > 64) line = line.substr(0, 61) + "...";
    PrintAt(screen, 5, 16, kLightGreen, line);
  }
  PrintAt(screen, 6, 4, kYellow,
          "THE FOLLOWING KORVEL ERROR CODES ARE A GUIDE TO HELP YOU SOLVE THE PROBLEM");
  // Thirty lines from row 8 end on row 37, clear of the key's meaning on row 40.
  for (std::size_t line = 0; line < table.size() && line < kErrorTableLines; ++line) {
    PrintAt(screen, static_cast<int>(line) + 8, page.TableColumn, kLightCyan, table[line]);
  }
  PrintAt(screen, 40, page.KeyColumn, kYellow, page.KeyMeaning);
  if (page.OffersQuit) {
    PrintAt(screen, 42, (80 - static_cast<int>(std::string_view(kQuitOffer).size())) / 2, kLightGreen,
            kQuitOffer);
  }
  screen.SetColour(kWhite);
}

bool TakesQuitOffer(const std::string& key) { return key == "Q" || key == "\x1b"; }

void QuitAfterError(Services& services) {
  int status = 0;
  // Every failure counts here, even one the program's handler would pass over.
  services.errors.SetHandler(nullptr);
  try {
    // A RuntimeError from one of these three calls skips those after it and only changes the
    // status; the program still ends below.
    services.files.DiscardAll();
    services.files.CloseAll();
    services.files.RewriteLines(kEditBatchFile, {});
  } catch (const RuntimeError&) {
    status = kEditBatchNotWrittenStatus;
  }
  services.programs.End(status);
}

// The recorded file belongs to the last error alone, so another number gets "" rather than a file
// it had nothing to do with.
std::string FailedFileOf(const Services& services, int number) {
  return services.errors.Last() == number ? services.errors.LastFile() : std::string();
}

}  // namespace qd
