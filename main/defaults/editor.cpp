/*
 * Runs a full-screen dialog over the settings held in the shared MainState: the source and
 * destination directories of functions 2 to 11 and the device type. Answers go straight into the
 * state, and a flag remembers that an edit was made, so that leaving can ask whether to write the
 * facts file. Declining skips the write but does not undo the edits. Restoring the author's
 * defaults saves at once, without that question. After a command the key loop redraws the part of
 * the screen it may have changed, and the drawing methods rebuild their text from the state.
 */
#include "main/defaults/editor.h"

#include <cstdio>

#include "common/dos/files.h"
#include "common/platform/services.h"
#include "common/workfiles/workfiles.h"
#include "main/defaults/paths.h"
#include "main/program/device.h"
#include "main/qdmain02.h"

namespace qdmain {

namespace {

using defaults::Fitted;

// A function number indexes the FunctionFacts rows and the menu texts directly, and function n is
// drawn on screen row n + 3. So 2 to 11 fill rows 5 to 14, just above P on row 15.
constexpr int kFirstFunction = 2;
constexpr int kLastFunction = 11;
constexpr int kDialogColumn = 25;
constexpr int kQuestionRow = 23;
// The mark after "A" at row 16, column 36; an edit or "P" blanks it.
constexpr int kRestoreMarkRow = 16;
constexpr int kRestoreMarkColumn = 36;
constexpr char kRestored[] = "RESTORED";
constexpr char kAuthorUnreadable[] = "AUTHOR'S DEFAULTS COULD NOT BE READ";
// Measured on the longer of the two marks, so blanking covers either one. The 1 taken off is the
// closing null that sizeof counts.
constexpr std::size_t kRestoreMarkWidth = sizeof kAuthorUnreadable - 1;

// Holds references, so the state and services must outlive it; DefaultsEditor makes a new one for
// each visit.
struct Editor {
  MainState& state;
  qd::Services& services;
  // Set by EditFunction and NextDevice, cleared by DrawHeading and Leave. RestoreAuthorDefaults
  // leaves it alone, so an edit made earlier still brings up the save question.
  bool changed = false;

  bool Available(int function) const { return state.link.ReadbackFlag != 0 || !NeedsReadback(function); }
  const std::string& MenuLine(int function) const {
    return state.MenuItemTexts[static_cast<std::size_t>(function)];
  }
  // substr throws when the start lies past the end; a short menu line gives an empty string here
  // instead.
  std::string From(const std::string& text, std::size_t start) const {
    return text.size() > start ? text.substr(start) : std::string();
  }
  void Print(int row, int column, int colour, const std::string& text) {
    PrintAt(services, row, column, colour, text);
  }
  // Prints in the colour that stands.
  void Print(int row, int column, const std::string& text) {
    Print(row, column, services.screen.Colour(), text);
  }
  std::string ReadLine() { return services.console->ReadLine(services.screen); }

  // Runs once per visit, before DrawBody. No later redraw repeats it, so the dialogs must keep off
  // rows 2 and 4.
  void DrawHeading() {
    ClearPanel(services);
    changed = false;
    PrintCentred(services, 2, "********* CHANGE MAIN DEFAULT DIRECTORY PATHS ETC *********");
    Print(4, 3, qd::kLightCyan, "FUNCTION");
    Print(4, 36, qd::kLightCyan, "SOURCE");
    Print(4, 56, qd::kLightCyan, "DESTINATION");
  }

  // From the function list on: what every edit and "A" redraw.
  void DrawBody() {
    for (int function = kFirstFunction; function <= kLastFunction; ++function) {
      const int row = function + 3;
      const std::string& line = MenuLine(function);
      const bool available = Available(function);
      // A menu line has its key at index 0 and its text from index 2. They are printed apart so
      // that the key can have its own colour.
      Print(row, 3, available ? qd::kYellow : qd::kGrey, line.substr(0, 1));
      Print(row, 4, available ? qd::kWhite : qd::kGrey, From(line, 2));
    }
    Print(15, 3, qd::kYellow, "P");
    Print(16, 3, qd::kYellow, "A");
    if (state.link.ReadbackFlag == 1) {
      // The 71 blanks match the length of the note in the other branch; a change to that text
      // needs this count changed too.
      Print(24, 5, std::string(71, ' '));
    } else {
      Print(24, 5, qd::kGrey, "* OPTIONS 6, 7, R ONLY AVAILABLE IF COMPUTER CAN READ FROM PRINTER PORT");
    }
    DrawLowerPart();
  }

  // The status rows and the question: what "P" redraws.
  void DrawLowerPart() {
    const qd::FunctionFacts& facts = state.FunctionFacts;
    Print(17, 5, qd::kWhite, "VERIFY/DISASSEMBLE ");
    Print(17, 36, qd::kLightGreen, std::string(defaults::ReadbackStatusText(state.link.ReadbackFlag)));
    Print(18, 5, qd::kWhite, "OUTPUT PORT VIA REGISTER ");
    // Eight hexadecimal digits, a blank, HEX and the null take 13 of the 16 bytes. A base of 888
    // reads 378 HEX.
    char port[16];
    std::snprintf(port, sizeof port, "%X HEX", static_cast<unsigned>(state.link.PortBase));
    Print(18, 36, qd::kLightGreen, port);
    Print(15, 5, qd::kWhite, "PIC DEFAULT CHANGE");
    // A device type outside 1 to kDeviceCount does not reach DeviceOfType; the name is left empty
    // instead.
    const int device = state.link.DeviceType;
    const std::string name = device >= 1 && device <= kDeviceCount
                                 ? std::string(DeviceOfType(device).FullName)
                                 : std::string();
    // The two trailing blanks cover the end of a longer name when P moves on to a shorter one.
    Print(15, 36, qd::kLightGreen, name + " SELECTED  ");
    Print(16, 5, qd::kWhite, "RESTORE AUTHOR'S DEFAULTS");
    Print(18, 48, qd::kLightCyan, "ANY OTHER KEY RESTORES MENU");
    Print(20, 22, qd::kYellow, "CHANGE WHICH FUNCTION'S PARAMETERS?");
    for (int function = kFirstFunction; function <= kLastFunction; ++function) {
      const auto row = static_cast<std::size_t>(function);
      const int colour = Available(function) ? qd::kWhite : qd::kGrey;
      // SideText gives exactly 20 characters, columns 36 to 55, so a print covers the old text and
      // stops just before the destination column at 56.
      Print(function + 3, 36, colour,
            defaults::SideText(facts.SourceDir[row], facts.SourceName[row], facts.SourceExt[row]));
      Print(function + 3, 56, colour,
            defaults::SideText(facts.DestDir[row], facts.DestName[row], facts.DestExt[row]));
    }
    services.screen.SetColour(qd::kWhite);
  }

  // The drive goes on drive_row and the directory on the row below; AskSide later prints over the
  // same places in another colour.
  void ShowSide(int drive_row, const char* drive_label, const char* dir_label, const std::string& field) {
    Print(drive_row, kDialogColumn, qd::kLightGreen, std::string(drive_label) + defaults::DrivePart(field));
    Print(drive_row + 1, kDialogColumn, qd::kLightGreen, std::string(dir_label) + defaults::DirectoryPart(field));
  }

  // Asks for one side's drive, then its directory; returns the new field.
  std::string AskSide(const std::string& field, int drive_row, const char* drive_label,
                      const char* drive_question, const char* dir_label, const char* dir_question,
                      bool show_directory) {
    // The lambda is called on the spot, so the question is printed before the line is read. The
    // typed text lives until the whole call ends, long enough for DriveAnswer, which takes it as a
    // view.
    const std::string drive = defaults::DriveAnswer(defaults::DrivePart(field), [&] {
      Print(kQuestionRow, kDialogColumn, drive_question);
      return ReadLine();
    }());
    Print(drive_row, kDialogColumn, qd::kLightCyan, std::string(drive_label) + drive);
    // Clears the drive question together with its typed answer, since the directory question
    // starts in the same place.
    Print(kQuestionRow, kDialogColumn, std::string(43, ' '));
    Print(kQuestionRow, kDialogColumn, qd::kWhite, dir_question);
    const std::string directory = defaults::DirectoryAnswer(defaults::DirectoryPart(field), ReadLine());
    // The source side needs its answer shown and the question row cleared, because the destination
    // questions may follow. The destination side skips both: EditFunction blanks rows 18 to 23
    // right after it.
    if (show_directory) {
      // A new answer is at most 9 characters with its backslash, so ten places hold it and blank
      // the end of the old one.
      Print(drive_row + 1, kDialogColumn, qd::kLightCyan, std::string(dir_label) + Fitted(directory, 10));
      services.screen.SetColour(qd::kWhite);
      Print(kQuestionRow, kDialogColumn, std::string(43, ' '));
    }
    return drive + directory;
  }

  void EditFunction(int function) {
    // Tested before anything else, so the key of a greyed function neither sets the flag nor opens
    // the dialog.
    if (NeedsReadback(function) && state.link.ReadbackFlag == 0) return;
    const auto row = static_cast<std::size_t>(function);
    qd::FunctionFacts& facts = state.FunctionFacts;
    BlankRestoreMark();
    // Set before the questions, so an edit that ends up keeping both parts still leads to the save
    // question.
    changed = true;
    // Index 3 goes to column 5, in step with DrawBody, which puts index 2 in column 4. The
    // highlighted name therefore lands exactly on the one already drawn.
    const std::string name = From(MenuLine(function), 3);
    Print(function + 3, 5, qd::kYellow, name);
    // Rows 18 to 23 become the dialog area. The port status and the question wiped here come back
    // when the key loop calls DrawBody.
    Print(18, 3, std::string(72, ' '));
    Print(18, 25, name);
    Print(19, 22, qd::kLightGreen, std::string(35, ' '));
    Print(20, 22, std::string(35, ' '));

    static constexpr char kSourceDrive[] = "SOURCE DRIVE           ";
    static constexpr char kSourceDir[] = "SOURCE DIRECTORY       ";
    static constexpr char kDestDrive[] = "DESTINATION DRIVE      ";
    static constexpr char kDestDir[] = "DESTINATION DIRECTORY  ";
    const defaults::FunctionSides sides = defaults::SidesOf(function);
    if (sides.source) ShowSide(19, kSourceDrive, kSourceDir, facts.SourceDir[row]);
    if (sides.destination) ShowSide(21, kDestDrive, kDestDir, facts.DestDir[row]);
    if (sides.source) {
      facts.SourceDir[row] = AskSide(facts.SourceDir[row], 19, kSourceDrive, "CHANGE SOURCE DRIVE TO ",
                                     kSourceDir, "CHANGE SOURCE DIRECTORY TO ", true);
    }
    if (sides.destination) {
      facts.DestDir[row] = AskSide(facts.DestDir[row], 21, kDestDrive, "CHANGE DESTINATION DRIVE TO ",
                                   kDestDir, "CHANGE DESTINATION DIRECTORY TO ", false);
    }
    for (int blank_row = 18; blank_row <= 23; ++blank_row) Print(blank_row, 3, std::string(70, ' '));
    Print(function + 3, 5, qd::kLightGreen, name);
    services.screen.SetColour(qd::kWhite);
  }

  void BlankRestoreMark() {
    Print(kRestoreMarkRow, kRestoreMarkColumn, std::string(kRestoreMarkWidth, ' '));
  }

  // The author's file is read whole before anything changes: a missing or
  // short one leaves the facts in use and QDFACTS.TXT as they were.
  bool AuthorDefaultsReadable() {
    // Both are scratch targets for a trial read and are dropped on return; the state is not
    // touched.
    qd::FunctionFacts facts;
    qd::LinkSettingValues values;
    return services.files.Exists(qd::kAuthorFile) &&
           qd::ReadFactsFile(services.files, qd::kAuthorFile, facts, values);
  }

  void RestoreAuthorDefaults() {
    // The failure text is longer than RESTORED, so a mark from an earlier try has to go first.
    BlankRestoreMark();
    if (!AuthorDefaultsReadable()) {
      Print(kRestoreMarkRow, kRestoreMarkColumn, qd::kLightRed, kAuthorUnreadable);
      services.screen.SetColour(qd::kWhite);
      return;
    }
    // The order matters: SaveFacts writes from the state, so saving first would store the old
    // settings again.
    LoadFactsFrom(state, services, qd::kAuthorFile);
    SaveFacts(state, services);
    Print(kRestoreMarkRow, kRestoreMarkColumn, qd::kYellow, kRestored);
    services.screen.SetColour(qd::kWhite);
  }

  void NextDevice() {
    state.link.DeviceType = defaults::NextDeviceType(state.link.DeviceType);
    // Has to follow the assignment, because the new type is passed on inside the link.
    FollowDeviceType(state.link);
    BlankRestoreMark();
    changed = true;
  }

  void Leave() {
    if (!changed) return;
    Print(19, 20, qd::kYellow, "SAVE PARAMETER CHANGES Y/N (DEFAULT YES)");
    services.screen.SetColour(qd::kWhite);
    changed = false;
    // Just N declines; another key, Enter included, counts as yes.
    if (ReadKey(services) == "N") return;
    SaveFacts(state, services);
  }
};

}  // namespace

void DefaultsEditor(MainState& state, qd::Services& services) {
  Editor editor{state, services};
  editor.DrawHeading();
  editor.DrawBody();
  for (;;) {
    services.screen.SetColour(qd::kWhite);
    const std::string key = ReadKey(services);
    // FunctionOfKey gives 0 for a key that names no function, which lets A, P and the leaving keys
    // fall through to the branches below.
    if (const int function = defaults::FunctionOfKey(key); function > 1) {
      editor.EditFunction(function);
      editor.DrawBody();
    } else if (key == "A") {
      editor.RestoreAuthorDefaults();
      editor.DrawBody();
    } else if (key == "P") {
      editor.NextDevice();
      // The device name is drawn by the lower part, so the function list can stay as it is.
      editor.DrawLowerPart();
    } else {
      editor.Leave();
      return;
    }
  }
}

}  // namespace qdmain
