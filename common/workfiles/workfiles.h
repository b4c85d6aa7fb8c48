// The work files of C:\PIC that the four programs share: their names, their
// layouts, and readers and writers for each. Every file is rewritten whole.
//
// The readers follow the classic run-time rules: a missing file raises 53 and a
// line past the end raises 62 through the program's handler; when the handler
// resumes, the value that line would have set keeps what it held before.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

class Files;

// The files, as the programs name them.
inline constexpr char kHandOffFile[] = "C:\\PIC\\QDFILE.TXT";
inline constexpr char kDefaultsFile[] = "C:\\PIC\\QDDEFALT.TXT";
inline constexpr char kSetupFile[] = "C:\\PIC\\QDSETUP.TXT";
inline constexpr char kRegisterFile[] = "C:\\PIC\\QDREG.TXT";
inline constexpr char kFactsFile[] = "C:\\PIC\\QDFACTS.TXT";
inline constexpr char kAuthorFile[] = "C:\\PIC\\QDAUTHOR.TXT";
// The successor part chosen on the successors page, beside QDFACTS.TXT.
inline constexpr char kSuccessorFile[] = "C:\\PIC\\QDCHOSEN.TXT";
inline constexpr char kSetupLogFile[] = "C:\\PIC\\QDSETLOG.TXT";
inline constexpr char kNotesFile[] = "C:\\PIC\\QDNOTES.TXT";
inline constexpr char kErrorsFile[] = "C:\\PIC\\QDERRORS.TXT";
inline constexpr char kTableFile[] = "C:\\PIC\\QDTABLE.TXT";
inline constexpr char kStartBatchFile[] = "C:\\PIC\\QD.BAT";
inline constexpr char kEditBatchFile[] = "c:\\pic\\qd2.bat";
// The exit status of a program that quit without being able to write QD2.BAT:
// the launcher takes it as the end of the run (never carrying out the batch
// an earlier run left) and says why the batch could not be written.
inline constexpr int kEditBatchNotWrittenStatus = 85;

// The work files whose every rewrite is made durable (see Files::MakeDurable):
// the hand-off record, the defaults, the facts, the setup tables and its log,
// the register names, the browser's category files and the successor chosen.
inline constexpr const char* kDurableWorkFiles[] = {
    kHandOffFile,        kDefaultsFile,        kFactsFile,           kSetupFile,
    kRegisterFile,       kSetupLogFile,        "C:\\PIC\\QDASM.TXT", "C:\\PIC\\QDOBJ.TXT",
    "C:\\PIC\\QDHEX.TXT", "C:\\PIC\\QDMSG.TXT", kSuccessorFile};
// The other work files: not synced, but like the durable ones left as they
// stand when rewritten unchanged (see Files::KeepWhenUnchanged).
inline constexpr const char* kOtherWorkFiles[] = {kAuthorFile, kNotesFile,       kErrorsFile,
                                                  kTableFile,  kStartBatchFile, kEditBatchFile};
// Marks the durable work files, and the others as kept when unchanged.
void MakeWorkFilesDurable(Files& files);

// The folders a program's start clears of temporaries left by a killed
// process, as host paths: C:\PIC, and the source and destination folders the
// facts file and the defaults file name (those that exist). Files that cannot
// be read give none; nothing is raised.
std::vector<std::filesystem::path> FoldersWritten(Files& files);

// The file number the readers use; no other file may be open on it meanwhile.
inline constexpr int kWorkFileNumber = 1;

// Opens a text file for reading. False (after 53 has been raised and resumed)
// when the file is not there; then nothing may be read from it.
bool OpenWorkFile(Files& files, std::string_view dos_path, int number = kWorkFileNumber);
// Reads the next line into `line`. At the end of the file 62 is raised and, if
// the handler resumes, `line` is left as it was and false returned.
bool ReadWorkLine(Files& files, std::string& line, int number = kWorkFileNumber);

// QDFILE.TXT: which file, which program to go back to, what to resume.
struct HandOffRecord {
  std::string file;               // a full path, or a browser search pattern
  std::string return_program;     // "QDMAIN02" or "QDPROG02"
  std::string pending_selection;  // "0", a selection number (" 2", "11"), or "E"
};
// Fields that cannot be read keep the values `record` came in with.
void ReadHandOffRecord(Files& files, HandOffRecord& record);
void WriteHandOffRecord(Files& files, const HandOffRecord& record);

// QDDEFALT.TXT: entries 1..12 the default file of each menu line, 13 the
// active edit line. Indexes 0..17 exist, as the programs dimension them.
using DefaultFileTable = std::array<std::string, 18>;
inline constexpr int kDefaultFileLines = 13;
// Reads lines 1..13 into entries 1..13 (setup's extra lines are not read).
void ReadDefaultFiles(Files& files, DefaultFileTable& defaults);
// Writes entries 1..13, one per line.
void WriteDefaultFiles(Files& files, const DefaultFileTable& defaults);

// QDFACTS.TXT / QDAUTHOR.TXT: for file functions 2..11 the six fields, then
// the three link settings.
struct FunctionFacts {
  std::array<std::string, 18> SourceDir, SourceName, SourceExt, DestDir, DestName, DestExt;
};
inline constexpr int kFirstFactsRow = 2;
inline constexpr int kLastFactsRow = 11;
using FactsFields = std::array<std::string, 6>;
// The fields of one facts line: the text before each "/", at most six; text
// after the last "/" and fields past the sixth are ignored, missing ones empty.
FactsFields SplitFactsLine(std::string_view line);
FactsFields FactsRow(const FunctionFacts& facts, int row);
void SetFactsRow(FunctionFacts& facts, int row, const FactsFields& fields);
// One line: each field followed by "/".
std::string FactsLine(const FactsFields& fields);
// The link settings as the facts file holds them (lines 11, 12, 13).
struct LinkSettingValues {
  double PortRegisterIndex = 0;
  double ReadbackFlag = 0;
  double DeviceType = 0;
};
// Rows that cannot be read keep their fields; settings likewise. True when
// the file was there with all thirteen lines.
bool ReadFactsFile(Files& files, std::string_view dos_path, FunctionFacts& facts,
                   LinkSettingValues& settings);
// The thirteen lines: rows 2..11, then the whole-number settings with their
// leading blank.
std::vector<std::string> FactsFileLines(const FunctionFacts& facts, int port_register_index,
                                        int readback_flag, int device_type);

// QDCHOSEN.TXT: the successor part chosen ("16F877A") on one line, kept
// out of QDFACTS.TXT, whose DeviceType names the device it stands for. No
// file (or an empty line) is none; reading never raises.
std::string ReadSuccessorChosen(Files& files);
// Writes the name, or removes the file for none.
void WriteSuccessorChosen(Files& files, std::string_view name);

// QDSETUP.TXT: the speed factor, the menu texts and the mnemonic templates.
inline constexpr int kMenuLines = 17;
inline constexpr char kNoCodeTemplate[] = "No code  ";
struct SetupTables {
  double TimingCount = 0;
  // Line 1 holds something that is no count setup could have measured: a
  // TimingCount of 0 stands in for it, and the link must refuse to run.
  bool TimingCountDamaged = false;
  std::array<std::string, 18> MenuItemTexts;  // 1..17
  std::array<std::string, 256> DecodeTable;   // 9 characters each
  SetupTables() { DecodeTable.fill(kNoCodeTemplate); }
};
// A template line as the table keeps it: padded with blanks and cut to 9
// characters; an empty line becomes "No code" and two blanks.
std::string DecodeEntry(std::string_view line);
void ReadSetupTables(Files& files, SetupTables& tables);
// The largest speed factor setup writes (it counts no further).
inline constexpr double kLargestTimingCount = 2147483647;
// Whether a line 1 holds a count as setup writes one: a whole number from 0
// to kLargestTimingCount in decimal, with its blanks, in exponent form once
// it has more than 7 digits. Its value goes to `count`.
bool ReadTimingCount(std::string_view line, double& count);

// QDREG.TXT: the file-register names of both chip families, with every name
// the file does not give filled in as REG and two hexadecimal digits.
struct RegisterNameTables {
  std::array<std::string, 64> RegisterNames84;   // 0..11 from the file
  std::array<std::string, 112> RegisterNames87;  // 0..31 from the file
};
void ReadRegisterNames(Files& files, RegisterNameTables& tables);

}  // namespace qd
