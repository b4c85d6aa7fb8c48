// QDPROG02's program-wide tables and counters, and the operations of one
// assembly run: the line readers, the symbol tables, the encoder, the outputs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/workfiles/workfiles.h"

#include "common/pic/instructions.h"

namespace qd {
class RuntimeErrors;
struct Services;
enum class ErrorAction;
}  // namespace qd

namespace qdprog {

inline constexpr char kProgramName[] = "QDPROG02";
inline constexpr char kVersion[] = "V2.4";

inline constexpr int kMaxLines = 16383;
inline constexpr int kMaxEquates = 300;
inline constexpr int kMaxDefines = 20;
inline constexpr int kMaxLabels = 1000;
inline constexpr int kMaxJumps = 1000;
// A define may name another define; a chain longer than this is taken to lead back to itself.
inline constexpr int kMaxSubstitutions = 16;

// What one assembly run reads and writes. The driver connects it to the DOS
// files; tests and the benchmark connect it to memory.
struct AssemblyFiles {
  // Source text, a block at a time: the main file and the open include file
  // each give their next characters, and nothing once they are at their end.
  std::function<std::string()> read_main;
  std::function<std::string()> read_include;
  // Opens C:\PIC\<name> as the include file; false when there is no such file.
  std::function<bool(const std::string& dos_path)> open_include;
  std::function<void()> close_include;
  // QDTEMP.REF: written in stages 1 and 3, read back in stage 5.
  std::function<void(const std::string&)> write_ref;
  // After stage 3: the source is closed.
  std::function<void()> end_reading;
  // Stage 5: QDTEMP.REF read back from its top, QDTEMP.LST for output.
  std::function<void()> open_outputs;
  std::function<bool()> ref_at_end;
  std::function<std::string()> read_ref;
  // QDTEMP.ERR, QDTEMP.LST and the .OBJ (made only by an assembly without errors).
  std::function<void(const std::string&)> write_err;
  std::function<void(const std::string&)> write_lst;
  std::function<void(const std::string&)> write_obj;  // raw bytes, the whole image at once
  // The screen line "ERRORS =" at row 13, rewritten when an error is counted.
  std::function<void(int error_count)> show_error_count;
  std::function<std::string()> date;
  std::function<std::string()> time;
};

struct SymbolEntry {
  std::string name;  // as written, then one blank (and usage stars for equates)
  int16_t value = 0;
};

struct JumpEntry {
  int line = 0;
  std::string name;  // as written in the operand, then one blank
  uint16_t mask = 0xFFFF;  // the bits of the instruction's field the value may fill
};

// Zero when value-initialised (LineEntry{}, a table made with its size);
// without member initialisers the line table is cleared as one block.
struct LineEntry {
  int16_t address;
  int16_t word;
};

// How stage 3 ended.
enum class ProgramEnd { kEndOfSource, kEndDirective, kTooLong };

// Where the reading of one source file stands: the block being read (with
// what a look ahead carried over from the block before) and the next character.
struct SourceCursor {
  std::string block;
  std::size_t next = 0;
  bool ended = false;     // the file has given its last block
  // The last character taken was a CR, so that a line feed alone (a source
  // saved by a Linux editor) ends a line too.
  bool after_cr = false;
};

struct AssemblerState {
  // One run.
  std::string SourcePath, BaseName, ObjPath, DefaultSource;
  int LineCount = 0;
  int ErrorCount = 0;
  std::string LabelRef;
  uint16_t LabelMask = 0xFFFF;  // the field a label reference fills (set with LabelRef)
  std::vector<LineEntry> LineTable = std::vector<LineEntry>(kMaxLines + 1);
  bool PrinterInUse = false;  // while the error list prints: a device fault is the printer's
  double ErrorNumber = 0;

  // Symbols, numbered from 1; entry 0 is the empty entry.
  std::vector<SymbolEntry> EquateTable = std::vector<SymbolEntry>(1);
  std::vector<std::string> DefineTable = std::vector<std::string>(1);
  std::vector<SymbolEntry> LabelTable = std::vector<SymbolEntry>(1);
  std::vector<JumpEntry> JumpList = std::vector<JumpEntry>(1);
  int EquateCount = 0, DefineCount = 0, LabelCount = 0, JumpCount = 0;
  int PendingLabels = 0;
  int16_t CurrentAddress = 0;
  int16_t OrgValue = 0;
  int OrgPending = 0;
  // Which program addresses hold a word, so that a ".ORG" going back over code
  // is found; the line of the last ".ORG" and whether its overlap was reported.
  std::vector<bool> Placed = std::vector<bool>(32768);
  int OrgLine = 0;
  bool OrgOverlapReported = false;
  int PresetLine = 0;  // the line that carries GOTO 5 unless it holds an instruction

  // The instruction table, sorted: each mnemonic in 9 columns, its base word
  // and its facts (entry 0 unused).
  std::vector<std::string> InstructionTable = std::vector<std::string>(1);
  std::vector<int16_t> BaseWords = std::vector<int16_t>(1);
  std::vector<const qd::pic::Instruction*> Instructions = std::vector<const qd::pic::Instruction*>(1);
  int InstructionCount = 0;

  // The line readers.
  bool ReadingInclude = false;
  SourceCursor MainText, IncludeText;
  std::string IncludeName;
  std::string LineBuffer, CodePart, CommentPart, PreviousChar;
  bool InComment = false;
  std::array<std::string, 6> Fields;  // 1..5
  std::string SearchKey;
  int FoundIndex = 0;

  // The outputs.
  int WordCount = 0;
  int NextAddress = 0;
  std::string IncludeMark = "  ";
  bool ListingMade = false;
  bool ObjMade = false;
  // From the error file's header to the end of stage 6: a run-time error then
  // stops an assembly, whose outputs must not be left from an earlier run.
  bool Assembling = false;
  // The source prompt, the first screen of a run, stands: an error from now
  // on restarts; one before it would meet the same error again, so its error
  // screen also offers to quit.
  bool StartUpComplete = false;
  int StopLine = 0;  // the line a run-time error of stage 5 belongs to (0: LineCount)

  // The hand-off record and default files as read at start.
  qd::HandOffRecord HandOff;
  qd::DefaultFileTable DefaultFiles;  // 1..13
  // Last answer given at the file-not-found prompt.
  std::string LastCategory;
  // Set by the printer-retry prompt: print the failed line again.
  bool RetryPrint = false;
  // A work file was missing at start-up: the start screen is drawn again.
  bool RedrawStart = false;
};

// Error-file line of a line error: the name padded or cut to 10, the text, the number.
std::string ErrorLine(const std::string& name, const std::string& text, int line);
// Counts one error, writes its line and, when asked, rewrites row 13.
void ReportError(AssemblerState& state, AssemblyFiles& files, const std::string& line,
                 bool show_count);

// Number notations.
enum class Notation { kHex, kBinary, kCharacter, kDecimal };
int16_t ReadNumber(const std::string& text, Notation notation, qd::RuntimeErrors& errors);
// "$", "%" or decimal by the first character (equates and .ORG values).
int16_t ReadValue(const std::string& text, qd::RuntimeErrors& errors);
// Whether the notation reads the whole field, trailing blanks aside, and finds
// something to read in it: "$" and hexadecimal digits, "%" and digits (with a
// closing "%" or not), one character between two apostrophes, or a number as
// the decimal reader takes it.
bool ReadsWhole(const std::string& text, Notation notation);
// Reports a field the notation does not read whole; the value read stands.
void CheckOperand(AssemblerState& state, AssemblyFiles& files, const std::string& text,
                  Notation notation);

// Symbols and addresses.
void AddDefine(AssemblerState& state, AssemblyFiles& files);
void DefineEquate(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors);
void StartOrigin(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors);
void SetOrigin(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors);
void DefineLabel(AssemblerState& state, AssemblyFiles& files);
void AssignPendingLabels(AssemblerState& state);
// Marks the current line's address as holding a word; a word already there is
// reported once for the ".ORG" that led back over it.
void PlaceWord(AssemblerState& state, AssemblyFiles& files);
void ShellSort(std::vector<SymbolEntry>& table, int count);
void ShellSort(std::vector<std::string>& table, int count);
// The entry of a table sorted by ShellSort whose name begins with the key, or 0.
int FindSorted(const std::vector<std::string>& table, int count, const std::string& key);
void SortEquates(AssemblerState& state, AssemblyFiles& files);
void SortLabels(AssemblerState& state, AssemblyFiles& files);
int FindEquate(const AssemblerState& state, const std::string& key);
int FindLabel(const AssemblerState& state, const std::string& key);
void AllocateJumps(AssemblerState& state, AssemblyFiles& files);
void CheckLastOrigin(AssemblerState& state, AssemblyFiles& files);

// Instruction encoding.
void LoadInstructionTable(AssemblerState& state);
int FindInstruction(const AssemblerState& state, const std::string& key);
int16_t EncodeInstruction(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors);

// The line readers. ReadHeaderSection gives false when the source has no ".ORG".
bool ReadHeaderSection(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors);
ProgramEnd ReadProgramSection(AssemblerState& state, AssemblyFiles& files,
                              qd::RuntimeErrors& errors);
void SplitHeaderFields(AssemblerState& state);
void SplitProgramFields(AssemblerState& state, const std::string& code);
void OpenIncludeFile(AssemblerState& state, AssemblyFiles& files, const std::string& line,
                     qd::RuntimeErrors& errors);

// The outputs.
std::string ListingLine(int line, const std::string& mark, int address, bool has_word,
                        int16_t word, const std::string& ref_line);
void WriteOutputs(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors);

// Stages 1 to 5 of one run on files already open, with the error file's header
// written; the screen's stage lines come through on_stage (stage 2..5) before each.
enum class AssemblyEnd { kNoOrigin, kTooLong, kAssembled };
AssemblyEnd AssembleSource(AssemblerState& state, AssemblyFiles& files, qd::RuntimeErrors& errors,
                           const std::function<void(int stage)>& on_stage);

// The program around the assembly (each ends by starting another program).
[[noreturn]] void ShowFinalMenu(AssemblerState& state, qd::Services& services);
[[noreturn]] void ReportSourceTooLong(AssemblerState& state, qd::Services& services);
[[noreturn]] void ShowAssemblyErrors(AssemblerState& state, qd::Services& services);
void PrintErrorList(AssemblerState& state, qd::Services& services);
[[noreturn]] void RunOnce(AssemblerState& state, qd::Services& services);
// Resume for 62, the retry prompts for 53 and for a printer that is not ready;
// every other number unwinds to the error screen.
qd::ErrorAction AssemblerErrorHandler(AssemblerState& state, qd::Services& services, int number);
// Shows state.ErrorNumber and waits for a key; the caller restarts the run.
void AssemblerErrorScreen(AssemblerState& state, qd::Services& services);

// The whole program: start-up, selection, stages, final menu, hand-offs.
// Returns only by starting another program (qd::ProgramExit in tests).
void Run(qd::Services& services);

}  // namespace qdprog
