/*
 * Runs the two interactive conversions, TASM to MPASM and MPASM to TASM, as mirror images of one
 * sequence. A shared helper takes the file and device choices and reads the whole source into
 * memory; the text is converted there and then written out in one go. The defaults are saved after
 * the write, and a key press ends the screen. Backing out at either choice returns before an
 * output file is touched.
 */
#include "main/convert/screen.h"

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/platform/services.h"
#include "main/convert/convert.h"
#include "main/program/device.h"
#include "main/qdmain02.h"
#include "main/select.h"

namespace qdmain {

namespace {

// The option numbers double as row indexes into DestDir, DestExt and DefaultFiles, so they cannot
// be renumbered on their own.
constexpr int kTasmOption = 8;
constexpr int kMpasmOption = 9;
constexpr int kDeviceTopRow = 9;
constexpr int kSelectedColumn = 42;

// Filled in by ChooseSourceAndDevice just before it returns true; after a false return the members
// are still empty.
struct ConversionFiles {
  std::string chosen_file;
  std::string output_path;
  std::string source;  // the chosen file's bytes
};

// The file prompt and the device selection every conversion starts with.
// False when the user went back to the menu.
bool ChooseSourceAndDevice(MainState& state, qd::Services& services, int option, const char* title,
                           ConversionFiles& files) {
  state.ActiveEditIndex = option;
  const SourceRequest request = FileRequest(state, option, title);
  const SourceChoice choice = SelectSourceFile(state, services, request);
  if (choice.ChosenFile == kMenuChoice) return false;

  services.screen.SetColour(qd::kWhite);
  // The chosen file is already open at this point, so giving up on the device has to close it
  // before returning.
  if (SelectDevice(state, services, kDeviceTopRow) == 0) {
    services.files.CloseAll();
    return false;
  }
  qd::Screen& screen = services.screen;
  PrintAt(services, screen.CursorRow(), kSelectedColumn, qd::kYellow,
          "PIC" + state.link.DeviceShortName + " SELECTED");

  const auto row = static_cast<std::size_t>(option);
  files.chosen_file = choice.ChosenFile;
  // The three parts are joined with nothing between them: the directory must bring its closing
  // backslash and the extension its dot.
  files.output_path =
      state.FunctionFacts.DestDir[row] + choice.SourceBaseName + state.FunctionFacts.DestExt[row];
  // The file selection leaves the chosen file open for raw reading.
  files.source =
      services.files.ReadBytes(kSourceFileNumber, static_cast<std::size_t>(choice.FileSize));
  // The source is in memory now. Its handle is released before WriteOutput runs, which may replace
  // a file of the same name.
  services.files.CloseAll();
  return true;
}

// The defaults of both options: the chosen file for this one, the output for
// the other, which converts it back. Saved only once the output is whole and
// in its place: a conversion that fails or is killed leaves them as they were.
void SaveConversionDefaults(MainState& state, qd::Services& services, int option, int other,
                            const ConversionFiles& files) {
  state.DefaultFiles[static_cast<std::size_t>(option)] = files.chosen_file;
  state.DefaultFiles[static_cast<std::size_t>(other)] = files.output_path;
  SaveDefaults(state, services);
}

void ShowProcessing(qd::Services& services, const std::string& chosen_file) {
  // The 19 trailing blanks cover what a longer text may have left on the row.
  PrintAt(services, 7, 21, services.screen.Colour(),
          "PROCESSING " + chosen_file + std::string(19, ' '));
}

// The header is taken by value because the converted lines are appended to it; the combined vector
// becomes the whole file.
void WriteOutput(qd::Services& services, const std::string& output_path,
                 std::vector<std::string> header, const std::vector<std::string>& lines) {
  header.insert(header.end(), lines.begin(), lines.end());
  // Has to come before the rewrite, since afterwards the old contents of that path would be gone.
  services.files.KeepReplaced(output_path);  // a source of the same name may be the user's own
  services.files.RewriteLines(output_path, header);
  services.files.CloseAll();
  ShowKeptCopies(services, 5, 21);
}

}  // namespace

void ConvertTasmToMpasm(MainState& state, qd::Services& services) {
  ConversionFiles files;
  if (!ChooseSourceAndDevice(state, services, kTasmOption,
                             "******** CONVERT TASM SOURCE TEXT TO MPASM SOURCE TEXT ********",
                             files)) {
    return;
  }
  ShowProcessing(services, files.chosen_file);

  // Read after the device choice, because the MPASM header names this chip in its list directive.
  const std::string& device = state.link.DeviceShortName;
  PrintAt(services, 17, 21, qd::kLightCyan,
          "CONVERTING TASM PIC" + device + " " + files.chosen_file);
  PrintAt(services, 18, 21, qd::kLightCyan, "TO MPASM " + files.output_path);
  services.screen.SetColour(qd::kWhite);

  const TasmToMpasm conversion = ConvertTasmText(files.source);
  WriteOutput(services, files.output_path,
              MpasmHeaderLines(device, files.chosen_file, files.output_path, services.clock->Date(),
                               services.clock->Time()),
              conversion.Lines);
  SaveConversionDefaults(state, services, kTasmOption, kMpasmOption, files);

  PrintAt(services, 19, 21, qd::kYellow, "FINISHED TASM TO MPASM CONVERSION");
  PrintAt(services, 21, 15, qd::kYellow, std::string(50, ' '));
  PrintAt(services, 21, 22, qd::kWhite, qd::kPressAnyKeyForMenu);
  PrintAt(services, 23, 15, qd::kWhite, std::string(50, ' '));
  // Set when the source has an ORG with the value 4, written 4 or $4. The converter then puts ORG
  // 0, GOTO 5 and three NOPs ahead of it, which fill locations 0 to 3, and the user is told to
  // look at them.
  if (conversion.LowLocationsAdded) {
    PrintAt(services, 24, 13, qd::kLightGreen,
            "DATA FOR PIC LOCATIONS 0-3 ADDED - SEE NEW MPASM FILE");
    services.screen.Locate(1, 1);
    services.screen.SetColour(qd::kWhite);
  }
  ReadKey(services);
}

// The device choice plays no part in the converted text here: neither ConvertMpasmText nor
// TasmHeaderLines receives it.
void ConvertMpasmToTasm(MainState& state, qd::Services& services) {
  ConversionFiles files;
  if (!ChooseSourceAndDevice(state, services, kMpasmOption,
                             "********* CONVERT MPASM SOURCE TEXT TO TASM SOURCE TEXT *********",
                             files)) {
    return;
  }
  ShowProcessing(services, files.chosen_file);

  qd::Screen& screen = services.screen;
  screen.SetColour(qd::kLightCyan);
  screen.Locate(17, 6);
  screen.Print("CONVERTING MPASM " + files.chosen_file + " TO TASM " + files.output_path);

  const MpasmToTasm conversion = ConvertMpasmText(files.source);
  // Each CBLOCK keyword on a row of its own below the conversion line.
  for (const CblockReport& block : conversion.Blocks) {
    // Kept in a variable because both columns of the block must land on the same row; the second
    // Print then moves the cursor down for the next block.
    const int row = screen.CursorRow();
    screen.Locate(row, 15);
    screen.Print(block.Field, false);
    screen.Locate(row, 29);
    // The start value is shown in hexadecimal and then in decimal: a block starting at 32 gives
    // &h20 and 32.
    screen.Print("&h" + qd::HexText(block.StartValue) + qd::PrintNumber(block.StartValue));
  }
  WriteOutput(services, files.output_path,
              TasmHeaderLines(files.chosen_file, files.output_path, services.clock->Date(),
                              services.clock->Time()),
              conversion.Lines);
  SaveConversionDefaults(state, services, kMpasmOption, kTasmOption, files);

  PrintAt(services, 19, 21, qd::kYellow, "FINISHED MPASM TO TASM CONVERSION");
  PrintAt(services, 21, 15, qd::kYellow, std::string(48, ' '));
  PrintAt(services, 21, 22, qd::kWhite, qd::kPressAnyKeyForMenu);
  PrintAt(services, 23, 15, qd::kWhite, std::string(48, ' '));
  // The note fills rows 22 to 24, so it has to follow the blanking of row 23 above.
  PrintAt(services, 22, 3, qd::kLightGreen,
          "Note that converted MPASM program code may be set to start at .ORG 0, which");
  PrintAt(services, 23, 3, qd::kLightGreen,
          "is not acceptable to TASM assembly. You must rewrite such source code so");
  PrintAt(services, 24, 3, qd::kLightGreen, "that .0RG 4 (Interrupt Vector) is the first found.");
  screen.Locate(1, 1);
  ReadKey(services);
}

}  // namespace qdmain
