// The default contents of every work file in C:\PIC, as data, and the writer
// that puts them on disk. Setup runs them on every pass; a fresh drive root gets
// its first set from here too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qd {
class Files;
}

namespace qdsetup {

// Shown in titles and written to the setup log.
inline constexpr std::string_view kVersion = "V2.4";

// What differs from one setup run to the next.
struct DefaultSetValues {
  double timing_count = 0;      // QDSETUP.TXT line 1, written with its leading blank
  int port_register_index = 1;  // QDFACTS.TXT line 11 (1..3)
  int readback_flag = 0;        // QDFACTS.TXT line 12 (1 or 0)
  std::string date = "01-01-2000";  // QDSETLOG.TXT, mm-dd-yyyy
  std::string time = "00:00:00";    // QDSETLOG.TXT, hh:mm:ss
};

// The lines of each file, without their CR LF (the byte BA of QDERRORS.TXT is
// the single char '\xBA').
std::vector<std::string> ErrorTableLines();                     // QDERRORS.TXT, 30 lines
std::vector<std::string> SetupLogLines(std::string_view date, std::string_view time);
std::vector<std::string> StartBatchLines();                     // QD.BAT
std::vector<std::string> DefaultEditBatchLines();               // QD2.BAT as setup leaves it
std::vector<std::string> SetupTableLines(double timing_count);  // QDSETUP.TXT, 277 lines
std::vector<std::string> DefaultFileLines();                    // QDDEFALT.TXT, 17 lines
std::vector<std::string> RegisterNameLines();                   // QDREG.TXT, 45 lines
std::vector<std::string> HandOffRecordLines();                  // QDFILE.TXT, 3 lines
std::vector<std::string> NotesLines();                          // QDNOTES.TXT, 20 lines
std::vector<std::string> FactsLines(int port_register_index, int readback_flag);  // 13 lines

// The menu lines (QDSETUP.TXT lines 3..19) and the mnemonic templates (index 0..255).
const std::vector<std::string>& MenuItemTexts();
const std::vector<std::string>& DecodeTemplates();

// Writers: each rewrites its file in C:\PIC whole.
void WriteErrorTable(qd::Files& files);  // QDERRORS.TXT
void WriteSetupLog(qd::Files& files, std::string_view date, std::string_view time);  // QDSETLOG.TXT
void WriteStartBatch(qd::Files& files);        // QD.BAT
void WriteDefaultEditBatch(qd::Files& files);  // QD2.BAT
void WriteSetupTables(qd::Files& files, double timing_count);  // QDSETUP.TXT
void WriteDefaultFiles(qd::Files& files);      // QDDEFALT.TXT
void WriteRegisterNames(qd::Files& files);     // QDREG.TXT
void WriteHandOffRecord(qd::Files& files);     // QDFILE.TXT
void WriteNotes(qd::Files& files);             // QDNOTES.TXT
// QDFACTS.TXT and the same lines to QDAUTHOR.TXT (the restorable author's defaults).
void WriteFacts(qd::Files& files, int port_register_index, int readback_flag);

// The whole set, in setup's order: QDERRORS, QD.BAT, QD2.BAT, QDSETUP,
// QDDEFALT, QDREG, QDFILE, QDNOTES, QDFACTS, QDAUTHOR, and QDSETLOG last (it
// marks a finished setup).
void WriteDefaultSet(qd::Files& files, const DefaultSetValues& values);

}  // namespace qdsetup
