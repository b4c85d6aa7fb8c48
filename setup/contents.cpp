/*
 * Builds the default text of setup's work files from constant tables and writes it to disk. The
 * line functions turn the tables into vectors of strings without touching a file, and the writers
 * hand those vectors to RewriteLines under fixed names. WriteDefaultSet runs the writers in
 * sequence from values its caller supplies. The menu table feeds both the setup tables and the
 * default files, so its row order ties those two files together. The menu texts and mnemonic
 * templates are built on first use and then kept for the life of the program.
 */
#include "setup/contents.h"

#include <array>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/workfiles/workfiles.h"

namespace qdsetup {

namespace {

constexpr char kBar = '\xBA';  // code page 437 double vertical bar

// A null message marks an absent entry. ErrorTableLines tests for it only in the right column, so
// a left entry must have text.
struct ErrorEntry {
  int code;
  const char* message;
};

// The error table's two columns, line by line (the last line has no right entry).
constexpr std::array<std::array<ErrorEntry, 2>, 28> kErrorEntries = {{
    {{{1, "NEXT without FOR"}, {38, "Array not defined"}}},
    {{{2, "Syntax error"}, {39, "CASE ELSE expected"}}},
    {{{3, "RETURN without GOSUB"}, {40, "Variable required"}}},
    {{{4, "Out of DATA"}, {50, "FIELD overflow"}}},
    {{{5, "Illegal function call"}, {51, "Internal error"}}},
    {{{6, "Overflow"}, {52, "Bad file name or number"}}},
    {{{7, "Out of memory"}, {53, "File not found"}}},
    {{{8, "Label not defined"}, {54, "Bad file mode"}}},
    {{{9, "Subscript out of range"}, {55, "File already open"}}},
    {{{10, "Duplicate definition"}, {56, "FIELD statement active"}}},
    {{{11, "Division by zero"}, {57, "Device I/O error"}}},
    {{{12, "Illegal in direct mode"}, {58, "File already exists"}}},
    {{{13, "Type mismatch"}, {59, "Bad record length"}}},
    {{{14, "Out of string space"}, {61, "Disk full"}}},
    {{{16, "String formula too complex"}, {62, "Input past end of file"}}},
    {{{17, "Cannot continue"}, {63, "Bad record number"}}},
    {{{18, "Function not defined"}, {64, "Bad file name"}}},
    {{{19, "No RESUME"}, {67, "Too many files"}}},
    {{{20, "RESUME without error"}, {68, "Device unavailable"}}},
    {{{24, "Device timeout"}, {69, "Communication-buffer overflow"}}},
    {{{25, "Device fault"}, {70, "Permission denied"}}},
    {{{26, "FOR without NEXT"}, {71, "Disk not ready"}}},
    {{{27, "Out of paper"}, {72, "Disk-media error"}}},
    {{{29, "WHILE without WEND"}, {73, "Feature unavailable"}}},
    {{{30, "WEND without WHILE"}, {74, "Rename across disks"}}},
    {{{33, "Duplicate label"}, {75, "Path/File access error"}}},
    {{{35, "Subprogram not defined"}, {76, "Path not found"}}},
    {{{37, "Argument-count mismatch"}, {0, nullptr}}},
}};

// The resize pads short text with blanks but also cuts text longer than width, so a column must be
// at least as wide as its longest entry. "53" at width 6 becomes the two digits and four blanks.
std::string LeftAligned(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The menu lines and each one's default file, in menu order.
struct MenuDefault {
  const char* menu_text;
  const char* default_file;
};
// Row order is part of the file layout: row n, counted from 1, becomes line n + 2 of the setup
// tables and line n of the default files. Adding or removing a row also moves every mnemonic
// template that follows the menu there.
constexpr std::array<MenuDefault, 17> kMenuDefaults = {{
    {"1  CONFIGURE PIC FACTORS", "-"},
    {"2  PROGRAM PIC WITH TASM BINARY", "NONE YET"},
    {"3  PROGRAM PIC WITH MPASM HEX", "NONE YET"},
    {"4  CONVERT MPASM HEX TO TASM BIN", "NONE YET"},
    {"5  CONVERT TASM BIN TO MPASM HEX", "NONE YET"},
    {"6  DISASSEMBLE PIC TO TASM TEXT", "NONE YET"},
    {"7  DISASSEMBLE PIC TO MPASM TEXT", "NONE YET"},
    {"8  TEXT CONVERT TASM TO MPASM", "C:\\PIC\\QDTEST1.ASM"},
    {"9  TEXT CONVERT MPASM TO TASM", "NONE YET"},
    {"S  SEND EEPROM MESSAGE TO PIC", "C:\\PIC\\QDMESSG1.MSG"},
    {"R  READ EEPROM MESSAGE FROM PIC", "NONE YET"},
    {"A  ASSEMBLE TASM TEXT TO BINARY", "C:\\PIC\\QDTEST1.ASM"},
    {"E  EDIT TEXT FILE                ", "C:\\PIC\\QDTEST1.ASM"},
    {"D  DIRECTORY PATHS DISPLAY/CHANGE", "-"},
    {"N  SPECIAL VERIFY/DISASSEMBLY NOTES", "-"},
    {"Z  RUN SETUP/TEST PR0GRAM (ALSO RESETS ALL DEFAULTS)", "-"},
    {"Q  QUIT FROM PROGRAM", "-"},
}};

// Mnemonic templates: where each instruction's run of table entries starts,
// how many it fills and which operand marker it carries.
enum class Marker { kNone, kDestination, kBit };
// A run fills one table slot with no marker, two with a destination marker and eight with a bit
// marker. Runs are applied in order, so where two overlap the later text would replace the
// earlier.
struct DecodeRun {
  // Must leave room for the whole run below 256: at most 254 for a destination run and 248 for a
  // bit run.
  int first_index;
  const char* mnemonic;
  Marker marker;
};
// Indexes that no run covers stay empty strings. BCF at 32 fills 32 to 39, so BSF can start at 40,
// while CALL fills 64 alone and leaves 65 to 79 empty.
constexpr std::array<DecodeRun, 35> kDecodeRuns = {{
    {1, "MOVWF", Marker::kNone},      {2, "CLRW", Marker::kNone},
    {3, "CLRF", Marker::kNone},       {4, "SUBWF", Marker::kDestination},
    {6, "DECF", Marker::kDestination}, {8, "IORWF", Marker::kDestination},
    {10, "ANDWF", Marker::kDestination}, {12, "XORWF", Marker::kDestination},
    {14, "ADDWF", Marker::kDestination}, {16, "MOVF", Marker::kDestination},
    {18, "COMF", Marker::kDestination}, {20, "INCF", Marker::kDestination},
    {22, "DECFSZ", Marker::kDestination}, {24, "RRF", Marker::kDestination},
    {26, "RLF", Marker::kDestination}, {28, "SWAPF", Marker::kDestination},
    {30, "INCFSZ", Marker::kDestination}, {32, "BCF", Marker::kBit},
    {40, "BSF", Marker::kBit},        {48, "BTFSC", Marker::kBit},
    {56, "BTFSS", Marker::kBit},      {64, "CALL", Marker::kNone},
    {80, "GOTO", Marker::kNone},      {96, "MOVLW", Marker::kNone},
    {104, "RETLW", Marker::kNone},    {112, "IORLW", Marker::kNone},
    {114, "ANDLW", Marker::kNone},    {116, "XORLW", Marker::kNone},
    {120, "SUBLW", Marker::kNone},    {124, "ADDLW", Marker::kNone},
    {128, "NOP", Marker::kNone},      {131, "SLEEP", Marker::kNone},
    {132, "CLRWDT", Marker::kNone},   {136, "RETURN", Marker::kNone},
    {137, "RETFIE", Marker::kNone},
}};

constexpr std::array<const char*, 12> kRegisterNames84 = {
    "INDF", "TMR0", "PCL", "STATUS", "FSR", "PORTA", "PORTB", "NIL",
    "EEDATA", "EEADR", "PCLATH", "INTCON"};
constexpr std::array<const char*, 32> kRegisterNames87 = {
    "INDF", "OPTION", "PCL", "STATUS", "FSR", "PORTA", "PORTB", "PORTC",
    "PORTD", "PORTE", "PCLATH", "INTCON", "PIR1", "PIR2", "TMR1L", "TMR1H",
    "T1CON", "TMR2", "T2CON", "SSPBUF", "SSPCON", "CCPR1L", "CCPR1H", "CCP1CON",
    "RCSTA", "TXREG", "RCREG", "CCPR2L", "CCPR2H", "CCP2CON", "ADRESH", "ADCON0"};

// Written out as they stand, with the leading numbers included; NotesLines neither strips nor
// interprets them.
constexpr std::array<const char*, 20> kNotes = {
    "22 THERE ARE SEVERAL POSSIBLE REASONS",
    "16",
    "16 1  PIC OMITTED/INCORRECTLY INSERTED/WRONG TYPE",
    "16 2  POWER TO THE PCB NOT PRESENT OR INCORRECT",
    "16 3  PRINTER CABLE NOT PLUGGED IN",
    "16 4  HOME-MADE PRINTER CABLE WRONGLY CONNECTED",
    "16 5  INCORRECT PORT ADDRESS SELECTED ON COMPUTER",
    "16 6  COMPUTER CANNOT READ PRINTER PORT AS AN INPUT",
    "16 7  VERIFY UNAVAILABLE WITH SOLO PIC LORIX PCB",
    "16 8  PCB AND/OR COMPONENTS FAULTY",
    "16 9  PIC IS 'CODE PROTECTED'",
    "16 10 A FEW GENUINE ERRORS EXIST - TRY AGAIN",
    "16",
    "9     THE PORT AND PCB CAN BE CHECKED VIA MENU 'SETUP' OPTION",
    "16",
    "16 FOR 4 - 7 REFER TO PUBLISHED TEXT - ZUM MAY/JUN99",
    "11 NOTE THAT NOT ALL COMPUTERS CAN READ FROM THE PRINTER PORT",
    "12 WHICH IS AN ESSENTIAL NEED FOR VERIFYING AND DISASSEMBLY",
    "12 IF 6 OR 7 APPLY IT IS LIKELY THAT EVEN THOUGH ERRORS ARE",
    "14 REPORTED THE PIC WILL STILL HAVE ACCEPTED THE PROGRAM",
};

// The directories are "C:\" joined with the folder of each side.
const std::string kPicDir = std::string("C:\\") + "PIC\\";
// Both folder strings are built during static initialisation, so FactsLines should be called only
// once main has begun; an earlier call from another static initialiser might find them not yet
// constructed.
const std::string kAsmcnvDir = std::string("C:\\") + "ASMCNV\\";

qd::FunctionFacts DefaultFacts() {
  // One entry for each facts row, in ascending row order. The first three fields describe one side
  // of the transfer and the last three the other.
  const std::array<qd::FactsFields, 10> rows = {{
      {kPicDir, "xxx", ".OBJ", "", "PIC", ""},
      {kAsmcnvDir, "xxx", ".HEX", "", "PIC", ""},
      {kAsmcnvDir, "xxx", ".HEX", kPicDir, "xxx", ".OBJ"},
      {kPicDir, "xxx", ".OBJ", kAsmcnvDir, "xxx", ".HEX"},
      {"PIC", "", "", kPicDir, "DECODE", ".ASM"},
      {"PIC", "", "", kAsmcnvDir, "DECODE", ".ASM"},
      {kPicDir, "xxx", ".ASM", kAsmcnvDir, "xxx", ".ASM"},
      {kAsmcnvDir, "xxx", ".ASM", kPicDir, "xxx", ".ASM"},
      {kPicDir, "xxx", ".MSG", "", "PIC", ""},
      {"PIC", "", "", kPicDir, "DECODE", ".MSG"},
  }};
  qd::FunctionFacts facts;
  // Row numbers are shifted so that kFirstFactsRow reads entry 0. The range must not span more
  // than the ten entries above, or the index would run past the array.
  for (int row = qd::kFirstFactsRow; row <= qd::kLastFactsRow; ++row) {
    qd::SetFactsRow(facts, row, rows[static_cast<std::size_t>(row - qd::kFirstFactsRow)]);
  }
  return facts;
}

}  // namespace

// Gives 30 lines: the heading, 28 table rows and the closing note.
std::vector<std::string> ErrorTableLines() {
  std::vector<std::string> lines;
  lines.push_back(std::string("Code  Message                    ") + kBar + "  Code  Message");
  for (const auto& [left, right] : kErrorEntries) {
    // The code takes 6 places and the message 27, which puts the bar in place 34. These widths
    // have to change together with the blanks in the heading.
    std::string line = LeftAligned(std::to_string(left.code), 6) + LeftAligned(left.message, 27) + kBar;
    // The last row has no right entry and ends at its bar. The test also keeps a null pointer from
    // being appended to a string, which is undefined.
    if (right.message != nullptr) line += "  " + LeftAligned(std::to_string(right.code), 6) + right.message;
    lines.push_back(line);
  }
  lines.push_back("Unlisted numbers are quoted in KORVEL as `Unprintable Error'");
  return lines;
}

// Puts date and time in as given, with no check of their form. The defaults in DefaultSetValues
// give "PIC QUARDEN MK2 VERSION V2.4 SETUP DATE 01-01-2000 00:00:00".
std::vector<std::string> SetupLogLines(std::string_view date, std::string_view time) {
  return {"PIC QUARDEN MK2 VERSION " + std::string(kVersion) + " SETUP DATE " + std::string(date) +
          " " + std::string(time)};
}

// Under DOS rules a batch file started without CALL does not return to its caller, so qd2 has to
// be the last line.
std::vector<std::string> StartBatchLines() { return {"qdmain02", "qd2"}; }

// The change of directory comes first because the file to edit is named without a path. The last
// line hands control back to the start batch, which closes the loop between the two.
std::vector<std::string> DefaultEditBatchLines() { return {"cd\\pic", "edit qdtest1.asm", "qd.bat"}; }

// The list is built on the first call, and the returned reference stays valid until the program
// ends.
const std::vector<std::string>& MenuItemTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> lines;
    for (const auto& entry : kMenuDefaults) lines.push_back(entry.menu_text);
    return lines;
  }();
  return texts;
}

const std::vector<std::string>& DecodeTemplates() {
  static const std::vector<std::string> templates = [] {
    std::vector<std::string> table(256);
    for (const auto& run : kDecodeRuns) {
      // No mnemonic is longer than six letters, so seven places leave at least one blank; with the
      // two marker characters each filled entry is nine wide.
      const std::string mnemonic = LeftAligned(run.mnemonic, 7);
      switch (run.marker) {
        case Marker::kNone:
          // Two blanks stand where the other kinds have their marker, to keep the width at nine.
          table[static_cast<std::size_t>(run.first_index)] = mnemonic + "  ";
          break;
        case Marker::kDestination:
          // W takes the lower index and F the next: SUBWF gives "\W" at 4 and "\F" at 5.
          table[static_cast<std::size_t>(run.first_index)] = mnemonic + "\\W";
          table[static_cast<std::size_t>(run.first_index + 1)] = mnemonic + "\\F";
          break;
        case Marker::kBit:
          // The bit number is the offset into the run, so BTFSC, which starts at 48, has its entry
          // for bit 3 at 51.
          for (int bit = 0; bit < 8; ++bit) {
            table[static_cast<std::size_t>(run.first_index + bit)] =
                mnemonic + "\\" + static_cast<char>('0' + bit);
          }
          break;
      }
    }
    return table;
  }();
  return templates;
}

// The lines add up as 1 count, 1 blank, 17 menu texts, 1 blank, 256 templates and 1 blank, which
// is 277. The blanks are part of the positions, not decoration.
std::vector<std::string> SetupTableLines(double timing_count) {
  std::vector<std::string> lines;
  lines.push_back(qd::NumText(timing_count));
  lines.emplace_back();
  for (const auto& text : MenuItemTexts()) lines.push_back(text);
  lines.emplace_back();
  for (const auto& entry : DecodeTemplates()) lines.push_back(entry);
  lines.emplace_back();
  return lines;
}

std::vector<std::string> DefaultFileLines() {
  std::vector<std::string> lines;
  for (const auto& entry : kMenuDefaults) lines.push_back(entry.default_file);
  return lines;
}

std::vector<std::string> RegisterNameLines() {
  std::vector<std::string> lines(kRegisterNames84.begin(), kRegisterNames84.end());
  lines.emplace_back();
  lines.insert(lines.end(), kRegisterNames87.begin(), kRegisterNames87.end());
  return lines;
}

std::vector<std::string> HandOffRecordLines() { return {"C:\\PIC\\QDTEST1.ASM", "QDMAIN02", "0"}; }

std::vector<std::string> NotesLines() { return {kNotes.begin(), kNotes.end()}; }

// Builds the facts afresh on each call and passes both arguments on without checking their range.
std::vector<std::string> FactsLines(int port_register_index, int readback_flag) {
  return qd::FactsFileLines(DefaultFacts(), port_register_index, readback_flag, 1);
}

// RunSetupSequence calls this before the welcome page, since ShowSetupErrorScreen reads the file
// back to explain an error number.
void WriteErrorTable(qd::Files& files) { files.RewriteLines(qd::kErrorsFile, ErrorTableLines()); }

void WriteSetupLog(qd::Files& files, std::string_view date, std::string_view time) {
  files.RewriteLines(qd::kSetupLogFile, SetupLogLines(date, time));
}

void WriteStartBatch(qd::Files& files) { files.RewriteLines(qd::kStartBatchFile, StartBatchLines()); }

void WriteDefaultEditBatch(qd::Files& files) {
  files.RewriteLines("C:\\PIC\\QD2.BAT", DefaultEditBatchLines());
}

void WriteSetupTables(qd::Files& files, double timing_count) {
  files.RewriteLines(qd::kSetupFile, SetupTableLines(timing_count));
}

void WriteDefaultFiles(qd::Files& files) { files.RewriteLines(qd::kDefaultsFile, DefaultFileLines()); }

void WriteRegisterNames(qd::Files& files) { files.RewriteLines(qd::kRegisterFile, RegisterNameLines()); }

void WriteHandOffRecord(qd::Files& files) { files.RewriteLines(qd::kHandOffFile, HandOffRecordLines()); }

void WriteNotes(qd::Files& files) { files.RewriteLines(qd::kNotesFile, NotesLines()); }

void WriteFacts(qd::Files& files, int port_register_index, int readback_flag) {
  // Built once and written twice, so that the two files cannot differ.
  const auto lines = FactsLines(port_register_index, readback_flag);
  files.RewriteLines(qd::kFactsFile, lines);
  files.RewriteLines(qd::kAuthorFile, lines);
}

// Measures and asks nothing, unlike RunSetupSequence, which calls the same writers between its
// pages. An exception from one writer skips those after it, so the log, being last, is not written
// for a partial set.
void WriteDefaultSet(qd::Files& files, const DefaultSetValues& values) {
  WriteErrorTable(files);
  WriteStartBatch(files);
  WriteDefaultEditBatch(files);
  WriteSetupTables(files, values.timing_count);
  WriteDefaultFiles(files);
  WriteRegisterNames(files);
  WriteHandOffRecord(files);
  WriteNotes(files);
  WriteFacts(files, values.port_register_index, values.readback_flag);
  WriteSetupLog(files, values.date, values.time);
}

}  // namespace qdsetup
