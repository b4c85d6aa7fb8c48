/*
 * Moves state between programs through small text files in which a line's position is its only
 * key, so each reader and its writer must agree on the order. Most readers take one path:
 * OpenWorkFile, then ReadWorkLine for each expected line, then Close; the writers hand a complete
 * list of lines to RewriteLines. A file that ends early leaves the remaining values as the caller
 * had them. The last function works out from two of these files which host folders they name.
 */
#include "common/workfiles/workfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/text/text.h"

namespace qd {

// False means nothing is open under the number, so callers return at once without a Close.
bool OpenWorkFile(Files& files, std::string_view dos_path, int number) {
  // Exists never raises, so it tells whether the open below can succeed; the
  // open still runs so that a missing file raises 53 as it always has.
  const bool present = files.Exists(dos_path);
  files.Open(number, dos_path, FileMode::kInput);
  return present;
}

// At the end of the file the caller's line is left untouched, which is how values set beforehand
// survive a short file.
bool ReadWorkLine(Files& files, std::string& line, int number) {
  if (files.AtEnd(number)) {
    files.ReadLine(number);  // raises 62; on resume the value is kept
    return false;
  }
  line = files.ReadLine(number);
  return true;
}

namespace {

// Skips one line (a blank separator) the way reading it into nothing would.
void SkipWorkLine(Files& files) {
  std::string ignored;
  ReadWorkLine(files, ignored);
}

}  // namespace

void ReadHandOffRecord(Files& files, HandOffRecord& record) {
  if (!OpenWorkFile(files, kHandOffFile)) return;
  ReadWorkLine(files, record.file);
  ReadWorkLine(files, record.return_program);
  ReadWorkLine(files, record.pending_selection);
  files.Close(kWorkFileNumber);
}

void WriteHandOffRecord(Files& files, const HandOffRecord& record) {
  files.RewriteLines(kHandOffFile, {record.file, record.return_program, record.pending_selection});
}

void ReadDefaultFiles(Files& files, DefaultFileTable& defaults) {
  if (!OpenWorkFile(files, kDefaultsFile)) return;
  for (int n = 1; n <= kDefaultFileLines; ++n) ReadWorkLine(files, defaults[n]);
  files.Close(kWorkFileNumber);
}

// Starts at begin() + 1 to leave out element 0, so that the first line written is the one
// ReadDefaultFiles puts back into defaults[1].
void WriteDefaultFiles(Files& files, const DefaultFileTable& defaults) {
  files.RewriteLines(kDefaultsFile, std::vector<std::string>(defaults.begin() + 1,
                                                             defaults.begin() + 1 + kDefaultFileLines));
}

// A field is stored only when its closing slash is met: "A/B/C" gives "A" and "B", drops "C" and
// leaves the other fields empty. Slashes beyond the last field are ignored. A slash inside a field
// would shift every field after it.
FactsFields SplitFactsLine(std::string_view line) {
  FactsFields fields;
  std::size_t field = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size() && field < fields.size(); ++i) {
    if (line[i] != '/') continue;
    fields[field++] = std::string(line.substr(start, i - start));
    start = i + 1;
  }
  return fields;
}

FactsFields FactsRow(const FunctionFacts& facts, int row) {
  return {facts.SourceDir[row], facts.SourceName[row], facts.SourceExt[row],
          facts.DestDir[row],   facts.DestName[row],   facts.DestExt[row]};
}

void SetFactsRow(FunctionFacts& facts, int row, const FactsFields& fields) {
  facts.SourceDir[row] = fields[0];
  facts.SourceName[row] = fields[1];
  facts.SourceExt[row] = fields[2];
  facts.DestDir[row] = fields[3];
  facts.DestName[row] = fields[4];
  facts.DestExt[row] = fields[5];
}

// The last field gets its slash too, since SplitFactsLine would otherwise lose it.
std::string FactsLine(const FactsFields& fields) {
  std::string line;
  for (const auto& field : fields) line += field + "/";
  return line;
}

// True only when every row and all three numbers were there. A missing line does not stop the
// loops: its row or setting keeps its old value and the file is still closed at the end.
bool ReadFactsFile(Files& files, std::string_view dos_path, FunctionFacts& facts,
                   LinkSettingValues& settings) {
  if (!OpenWorkFile(files, dos_path)) return false;
  bool whole = true;
  for (int row = kFirstFactsRow; row <= kLastFactsRow; ++row) {
    std::string line;
    if (ReadWorkLine(files, line)) {
      SetFactsRow(facts, row, SplitFactsLine(line));
    } else {
      whole = false;
    }
  }
  // The order must match the three numbers FactsFileLines appends after the rows.
  for (double* value : {&settings.PortRegisterIndex, &settings.ReadbackFlag, &settings.DeviceType}) {
    std::string line;
    if (ReadWorkLine(files, line)) {
      *value = ParseNumber(line);
    } else {
      whole = false;
    }
  }
  files.Close(kWorkFileNumber);
  return whole;
}

std::string ReadSuccessorChosen(Files& files) {
  if (!files.Exists(kSuccessorFile)) return "";
  const std::vector<std::string> lines = files.ReadLines(kSuccessorFile);
  return lines.empty() ? std::string() : lines.front();
}

// An empty name is stored as no file at all, which ReadSuccessorChosen reads back as an empty
// string.
void WriteSuccessorChosen(Files& files, std::string_view name) {
  if (!name.empty()) {
    files.RewriteLines(kSuccessorFile, {std::string(name)});
  } else if (files.Exists(kSuccessorFile)) {
    files.Delete(kSuccessorFile);
  }
}

std::vector<std::string> FactsFileLines(const FunctionFacts& facts, int port_register_index,
                                        int readback_flag, int device_type) {
  std::vector<std::string> lines;
  for (int row = kFirstFactsRow; row <= kLastFactsRow; ++row) lines.push_back(FactsLine(FactsRow(facts, row)));
  lines.push_back(NumText(port_register_index));
  lines.push_back(NumText(readback_flag));
  lines.push_back(NumText(device_type));
  return lines;
}

// Any line that is not empty becomes exactly nine characters: "AB" gains seven blanks, and a
// longer line loses its tail.
std::string DecodeEntry(std::string_view line) {
  if (line.empty()) return kNoCodeTemplate;
  std::string entry(line.substr(0, 9));
  entry.resize(9, ' ');
  return entry;
}

// Checks the shape of the whole line before ParseNumber sees it: blanks, digits with an optional
// point, an optional exponent, blanks. "-5", "1E" and "12X" all fail. count is set only on
// success.
bool ReadTimingCount(std::string_view line, double& count) {
  std::size_t i = 0;
  const auto digits = [&line, &i] {
    const std::size_t from = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return i > from;
  };
  while (i < line.size() && line[i] == ' ') ++i;
  bool any = digits();
  if (i < line.size() && line[i] == '.') {
    ++i;
    // digits() must stand first: with any first, "12.5" would skip the call, leave i on the 5 and
    // be refused as having trailing text.
    any = digits() || any;
  }
  if (!any) return false;
  if (i < line.size() && (line[i] == 'E' || line[i] == 'e')) {
    ++i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    if (!digits()) return false;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  if (i != line.size()) return false;
  // Setup's largest count as it writes it, rounded to 7 digits, still reads.
  static const double kLargestAsWritten = ParseNumber(NumText(kLargestTimingCount));
  const double value = ParseNumber(line);
  // Written as a negated range so that a value that is not a number fails as well.
  if (!(value >= 0 && value <= kLargestAsWritten) || value != std::floor(value)) return false;
  count = value;
  return true;
}

void ReadSetupTables(Files& files, SetupTables& tables) {
  if (!OpenWorkFile(files, kSetupFile)) return;
  std::string line;
  if (ReadWorkLine(files, line)) {
    tables.TimingCountDamaged = !ReadTimingCount(line, tables.TimingCount);
    // A damaged count becomes 0 with the flag set; when the line is missing altogether, both keep
    // what they held.
    if (tables.TimingCountDamaged) tables.TimingCount = 0;
  }
  SkipWorkLine(files);
  for (int n = 1; n <= kMenuLines; ++n) ReadWorkLine(files, tables.MenuItemTexts[n]);
  SkipWorkLine(files);
  for (auto& entry : tables.DecodeTable) {
    // The test matters because line still holds the previous text after a failed read, which would
    // otherwise be copied into every remaining entry.
    if (ReadWorkLine(files, line)) entry = DecodeEntry(line);
  }
  files.Close(kWorkFileNumber);
}

namespace {

// Two upper-case hexadecimal digits: 12 gives REG0C and 111, the highest index used, gives REG6F,
// which fits the buffer with its closing zero.
std::string RegisterFiller(int index) {
  char text[8];
  std::snprintf(text, sizeof text, "REG%02X", static_cast<unsigned>(index));
  return text;
}

}  // namespace

void ReadRegisterNames(Files& files, RegisterNameTables& tables) {
  if (OpenWorkFile(files, kRegisterFile)) {
    for (int i = 0; i < 12; ++i) ReadWorkLine(files, tables.RegisterNames84[i]);
    SkipWorkLine(files);
    for (int i = 0; i < 32; ++i) ReadWorkLine(files, tables.RegisterNames87[i]);
    files.Close(kWorkFileNumber);
  }
  // The fillers are set whether or not the file was there; they cover just the indexes it has no
  // lines for.
  for (int i = 12; i < 64; ++i) tables.RegisterNames84[i] = RegisterFiller(i);
  for (int i = 32; i < 112; ++i) tables.RegisterNames87[i] = RegisterFiller(i);
}

}  // namespace qd

namespace qd {

void MakeWorkFilesDurable(Files& files) {
  for (const char* name : kDurableWorkFiles) files.MakeDurable(name);
  for (const char* name : kOtherWorkFiles) files.KeepWhenUnchanged(name);
}

namespace {

// The lines of a work file, none when it cannot be read.
std::vector<std::string> LinesOrNone(Files& files, std::string_view dos_path) {
  try {
    if (!files.Exists(dos_path)) return {};
    return files.ReadLines(dos_path);
  } catch (const RuntimeError&) {
    // An unreadable file counts as one that names no folders, so FoldersWritten goes on with the
    // rest.
    return {};
  }
}

}  // namespace

std::vector<std::filesystem::path> FoldersWritten(Files& files) {
  namespace fs = std::filesystem;
  std::vector<std::string> named = {"C:\\PIC\\"};
  const std::vector<std::string> facts = LinesOrNone(files, kFactsFile);
  // The bound keeps the numbers after the rows from being split as if they were rows.
  for (std::size_t row = 0; row < facts.size() && row <= kLastFactsRow - kFirstFactsRow; ++row) {
    const FactsFields fields = SplitFactsLine(facts[row]);
    for (const std::string& folder : {fields[0], fields[3]}) {
      if (folder.empty()) continue;
      // The closing separator makes the last part count as a folder in the search below: without
      // it "C:\WORK" would be cut to "C:\".
      named.push_back(folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\");
    }
  }
  const std::vector<std::string> defaults = LinesOrNone(files, kDefaultsFile);
  for (std::size_t line = 0; line < defaults.size() && line < kDefaultFileLines; ++line) {
    if (!defaults[line].empty()) named.push_back(defaults[line]);  // a file: its folder
  }

  std::error_code root_ec;
  const fs::path root = fs::weakly_canonical(files.drive().Root(), root_ec);
  const auto inside_root = [&root](const fs::path& folder) {
    // Compares whole path components, so /srv/dos2 does not pass as inside /srv/dos, as it would
    // by comparing characters.
    const auto [end, ignored] = std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    return end == root.end();
  };
  std::vector<fs::path> folders;
  std::vector<std::string> looked_up;  // the folders' names as written, upper case
  for (const std::string& name : named) {
    // Most names share a few folders: each folder is looked up once.
    const std::size_t slash = name.find_last_of("\\/");
    const std::string folder_name = Upper(slash == std::string::npos ? std::string() : name.substr(0, slash + 1));
    if (std::find(looked_up.begin(), looked_up.end(), folder_name) != looked_up.end()) continue;
    looked_up.push_back(folder_name);
    // The folder of a name in it (a folder named with its closing backslash
    // gains a name after it), as the drive finds it.
    const auto host = files.drive().TryResolve(name.back() == '\\' ? name + "X" : name);
    if (!host) continue;
    std::error_code ec;
    const fs::path folder = fs::weakly_canonical(host->parent_path(), ec);
    // Never a folder outside the drive root, whatever link leads there.
    if (ec || !inside_root(folder) || !fs::is_directory(folder, ec)) continue;
    // Names that differ as written can still lead to one host folder, through a link for example,
    // so the result is checked for duplicates again.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

}  // namespace qd
