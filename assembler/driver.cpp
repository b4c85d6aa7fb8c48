// QDPROG02 around the assembly proper: start-up, the choice of the source, the
// six stages with their screen lines, the summary, the final menu and its
// hand-offs, the error viewer with printing, and the run-time error handling.
#include <algorithm>
#include <cctype>

#include "assembler/assembler.h"
#include "assembler/texts.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/dos/typed_name.h"
#include "common/platform/services.h"
#include "common/platform/pages.h"
#include "common/workfiles/workfiles.h"
#include "common/text/text.h"

namespace qdprog {

namespace {

// File numbers of one run; the work files use qd::kWorkFileNumber (1) while
// the source is not open.
constexpr int kSourceNumber = 1;
constexpr int kRefNumber = 2;
constexpr int kErrNumber = 3;
constexpr int kIncludeNumber = 4;
constexpr int kLstNumber = 5;
constexpr int kObjNumber = 6;
constexpr int kProbeNumber = 7;
constexpr int kErrorLinesPerPage = 18;

using qd::Upper;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

using qd::ClearPanel;
using qd::PrintAt;
using qd::ReadKey;

void Say(qd::Services& services, int colour, const std::string& text) {
  services.screen.SetColour(colour);
  services.screen.Print(text, false);
}

// A cleared screen in white inside the grey double frame.
void FramedPage(qd::Services& services) {
  qd::Screen& screen = services.screen;
  screen.Clear();
  screen.SetColour(qd::kWhite);
  qd::DrawFrame(screen);
}

[[noreturn]] void StartProgram(qd::Services& services, const char* name) {
  services.files.CloseAll();
  services.programs.Start(name);
}

// Bytes read from a source file at a time.
constexpr long kSourceBlock = 65536;

// A source file's bytes, a block at a time.
struct SourceReader {
  int number = 0;
  long length = 0, position = 0;

  void Open(qd::Files& files, int file_number, const std::string& path) {
    number = file_number;
    files.Open(number, path, qd::FileMode::kInput);
    length = files.Length(number);
    position = 0;
  }
  // Empty at the end, and when a read failed and was passed over.
  std::string Next(qd::Files& files) {
    const long count = std::min(kSourceBlock, length - position);
    if (count <= 0) return "";
    position += count;
    return files.ReadBytes(number, static_cast<std::size_t>(count));
  }
};

// The files of one run. QDTEMP.REF and QDTEMP.ERR are also kept as lines,
// since neither is in its place before the run's end (the listing is made
// from the one and ends with the other).
struct RunFiles {
  SourceReader source, include;
  std::vector<std::string> ref_lines, err_lines;
  std::size_t ref_next = 0;
};

void ShowErrorCount(qd::Services& services, int count) {
  PrintAt(services, 13, 21, qd::kYellow, text::kErrorsIs + qd::PrintNumber(count));
  services.screen.SetColour(qd::kWhite);
}

AssemblyFiles DosFiles(AssemblerState& state, qd::Services& services, RunFiles& run) {
  qd::Files& f = services.files;
  AssemblyFiles files;
  files.read_main = [&run, &f] { return run.source.Next(f); };
  files.read_include = [&run, &f] { return run.include.Next(f); };
  files.open_include = [&run, &f](const std::string& path) {
    if (!f.Exists(path)) return false;
    run.include.Open(f, kIncludeNumber, path);
    return true;
  };
  files.close_include = [&f] { f.Close(kIncludeNumber); };
  files.write_ref = [&f, &run](const std::string& line) {
    f.Write(kRefNumber, line);
    run.ref_lines.push_back(line);
  };
  files.end_reading = [&f] { f.Close(kSourceNumber); };
  files.open_outputs = [&f, &run] {
    run.ref_next = 0;
    f.Open(kLstNumber, text::kLstFile, qd::FileMode::kOutput);
  };
  files.ref_at_end = [&run] { return run.ref_next >= run.ref_lines.size(); };
  files.read_ref = [&run] { return run.ref_lines[run.ref_next++]; };
  files.write_err = [&f, &run](const std::string& line) {
    f.Write(kErrNumber, line);
    run.err_lines.push_back(line);
  };
  files.write_lst = [&f](const std::string& line) { f.Write(kLstNumber, line); };
  files.write_obj = [&f, &state](const std::string& bytes) {
    f.Open(kObjNumber, state.ObjPath, qd::FileMode::kOutput);
    f.Write(kObjNumber, bytes, false);
  };
  files.show_error_count = [&services](int count) { ShowErrorCount(services, count); };
  files.date = [&services] { return services.clock->Date(); };
  files.time = [&services] { return services.clock->Time(); };
  return files;
}

void StageLine(qd::Services& services, int row, const std::string& text) {
  services.screen.SetColour(qd::kWhite);
  services.screen.Locate(row, 21);
  services.screen.Print(services.clock->Time() + text, false);
}

void DrawStartScreen(qd::Services& services) {
  qd::Screen& screen = services.screen;
  screen.SetRows(25);
  screen.SetColour(qd::kWhite);
  FramedPage(services);
  ClearPanel(services);
  PrintAt(services, 2, 10, qd::kWhite, std::string(text::kTitleStart) + kVersion + text::kTitleEnd);
  PrintAt(services, 24, 15, qd::kYellow, text::kIncludeNote);
  screen.Locate(1, 1);
  screen.SetColour(qd::kWhite);
}

// A file counts as present when it exists and is not empty; nothing is created.
bool SourcePresent(qd::Services& services, const std::string& path) {
  qd::Files& files = services.files;
  if (!files.Exists(path)) return false;
  files.Open(kProbeNumber, path, qd::FileMode::kBinary);
  const long length = files.Length(kProbeNumber);
  files.Close(kProbeNumber);
  return length > 0;
}

void WriteHandOff(qd::Services& services, const std::string& line1, const std::string& line3) {
  qd::HandOffRecord record;
  qd::ReadHandOffRecord(services.files, record);
  qd::WriteHandOffRecord(services.files, {line1, record.return_program, line3});
}

// Removes what an earlier run left of the outputs that this run did not make,
// so that nothing stale is offered to the programmer. A file that cannot be
// removed stays; that is no reason for the error screen.
void RemoveStaleOutputs(AssemblerState& state, qd::Services& services, bool listing, bool obj) {
  qd::Files& files = services.files;
  try {
    if (listing && files.Exists(text::kLstFile)) files.Delete(text::kLstFile);
    if (obj && files.Exists(state.ObjPath)) files.Delete(state.ObjPath);
  } catch (const qd::RuntimeError&) {
  }
}

// The end of a run that got through: its outputs go in as a set, once every
// one of them is whole (QDTEMP.REF, QDTEMP.ERR and, where the run made them,
// QDTEMP.LST and the .OBJ), and those it did not make go with them; a kill
// among them is finished by the next start, so the four are found all old
// or all new. Only then do the defaults name the source and, when it was
// made, its .OBJ, so that a run that fails or is killed before leaves them
// as they were, and option 2 is never offered a file that was not written.
void CommitOutputs(AssemblerState& state, qd::Services& services) {
  qd::Files& files = services.files;
  std::vector<std::string> removals;
  if (!state.ListingMade) removals.push_back(text::kLstFile);
  if (!state.ObjMade) removals.push_back(state.ObjPath);
  files.CloseAsSet({kRefNumber, kErrNumber, kLstNumber, kObjNumber}, removals);
  files.CloseAll();
  state.DefaultFiles[12] = state.SourcePath;
  if (state.ObjMade) state.DefaultFiles[2] = state.ObjPath;
  qd::WriteDefaultFiles(files, state.DefaultFiles);
  state.Assembling = false;
}

// Errors of the disk itself: the run stops with every file as it was before it.
bool IsDiskError(int number) {
  switch (number) {
    case qd::kDeviceIoError:
    case qd::kDiskFull:
    case qd::kTooManyFiles:
    case qd::kDeviceUnavailable:
    case qd::kPermissionDenied:
    case qd::kDiskNotReady:
    case qd::kPathFileAccessError:
    case qd::kPathNotFound:
      return true;
    default:
      return false;
  }
}

// A run-time error has stopped the assembly: the error file keeps the errors
// found so far and says where the run stopped; the listing and the .OBJ of an
// earlier run are removed. Every other output is thrown away.
void RecordStoppedAssembly(AssemblerState& state, qd::Services& services, int number) {
  qd::Files& files = services.files;
  if (!IsDiskError(number)) {
    try {
      const int line = state.StopLine > 0 ? state.StopLine : state.LineCount;
      files.Write(kErrNumber, text::kStopped + qd::PrintNumber(number) + text::kStoppedAt +
                                  qd::PrintNumber(line));
      files.Close(kErrNumber);
    } catch (const qd::RuntimeError&) {
    }
  }
  files.DiscardAll();
  if (!IsDiskError(number)) RemoveStaleOutputs(state, services, true, true);
}

// The summary of stage 6; the error file is copied into the listing first.
void FinishAssembly(AssemblerState& state, qd::Services& services, const RunFiles& run) {
  qd::Files& files = services.files;
  if (state.ListingMade) {
    files.Write(kLstNumber, "");
    for (const std::string& line : run.err_lines) files.Write(kLstNumber, line);
  }
  CommitOutputs(state, services);

  StageLine(services, 12, text::kStage6);
  PrintAt(services, 13, 21, qd::kYellow, text::kErrorsIs + qd::PrintNumber(state.ErrorCount));
  if (state.ErrorCount > 0) {
    services.screen.Print(text::kDetails, false);
    services.console->Beep();
    PrintAt(services, 15, 21, qd::kLightRed,
            text::kNoObjWritten + qd::PrintNumber(state.ErrorCount) + text::kNoObjErrors);
  } else {
    PrintAt(services, 15, 21, qd::kLightCyan, text::kByteCount);
    Say(services, qd::kYellow, state.BaseName + ".OBJ");
    Say(services, qd::kLightCyan, text::kCode + qd::PrintNumber(state.WordCount));
  }
  PrintAt(services, 16, 21, qd::kLightCyan, text::kSourceLines + qd::PrintNumber(state.LineCount));
  services.screen.SetColour(qd::kWhite);
}

}  // namespace

[[noreturn]] void ShowFinalMenu(AssemblerState& state, qd::Services& services) {
  PrintAt(services, 18, 31, qd::kYellow, text::kFinished);
  PrintAt(services, 19, 21, qd::kLightCyan, text::kKeyEnter);
  if (state.ErrorCount != 0) {
    Say(services, qd::kWhite, text::kViewErrors);
  } else {
    Say(services, qd::kWhite, text::kProgramWith);
    Say(services, qd::kLightCyan, state.BaseName + ".OBJ");
  }
  PrintAt(services, 20, 21, qd::kLightCyan, text::kKeyE);
  Say(services, qd::kWhite, text::kEditSource);
  PrintAt(services, 21, 20, qd::kLightCyan, text::kAnyOther);
  Say(services, qd::kWhite, text::kGotoMenuFinal);
  const std::string key = ReadKey(services);
  std::string choice;
  if (key == "E") {
    choice = "E";
  } else if (key == "\r" && state.ErrorCount > 0) {
    ShowAssemblyErrors(state, services);
  } else if (key == "\r") {
    choice = "2";
  } else {
    StartProgram(services, text::kMainProgram);
  }
  services.files.CloseAll();
  WriteHandOff(services, state.ObjPath, choice);
  StartProgram(services, text::kMainProgram);
}

// The message has rows 15 to 17, so that the final menu below it leaves it whole.
[[noreturn]] void ReportSourceTooLong(AssemblerState& state, qd::Services& services) {
  // No .OBJ is made: counted as an error, so that the final menu offers the
  // error file rather than programming the chip.
  state.ErrorCount += 1;
  services.files.Write(kErrNumber, text::kTooLong1);
  CommitOutputs(state, services);
  PrintAt(services, 15, 21, qd::kYellow, text::kTooLong1);
  PrintAt(services, 16, 21, qd::kYellow,
          text::kTooLong2 + qd::PrintNumber(kMaxLines) + text::kTooLong2End);
  PrintAt(services, 17, 21, qd::kYellow, text::kTooLong3);
  services.screen.SetColour(qd::kWhite);
  ShowFinalMenu(state, services);
}

namespace {

std::string AskSourceName(AssemblerState& state, qd::Services& services) {
  PrintAt(services, 5, 21, qd::kWhite, text::kProcessWhich);
  PrintAt(services, 6, 21, qd::kYellow, text::kDefaultIs);
  Say(services, qd::kLightCyan, state.DefaultSource + std::string(9, ' '));
  services.screen.SetColour(qd::kWhite);
  services.screen.Locate(5, 40);
  const std::string answer = Upper(Trimmed(services.console->ReadLine(services.screen)));
  // The extension is always .ASM: what the cut leaves is shown.
  const auto typed = qd::TypedFileName(answer, "");
  PrintAt(services, 5, 42, qd::kLightCyan, (typed ? typed->typed : std::string()) + "    ");
  services.screen.SetColour(qd::kWhite);
  return answer;
}

// False when the user goes back to the menu.
bool SelectAssemblySource(AssemblerState& state, qd::Services& services) {
  const std::string dir = text::kSourceDir;
  PrintAt(services, 3, 21, qd::kYellow, text::kSearched + dir + text::kUnchosen + text::kSourceExt);
  PrintAt(services, 4, 15, qd::kYellow, text::kOutputTo);
  Say(services, qd::kLightCyan, dir + text::kUnchosenObj);
  Say(services, qd::kYellow, text::kPlus);
  Say(services, qd::kLightCyan, text::kErrFile);
  Say(services, qd::kYellow, text::kAnd);
  Say(services, qd::kLightCyan, text::kLstFile);
  PrintAt(services, 19, 21, qd::kLightCyan, text::kKeyEnter);
  Say(services, qd::kWhite, text::kSelectDefault);
  PrintAt(services, 20, 21, qd::kLightCyan, text::kKeyD);
  Say(services, qd::kWhite, text::kDirectory);
  PrintAt(services, 21, 21, qd::kLightCyan, text::kKeyM);
  Say(services, qd::kWhite, text::kGotoMenu);
  services.screen.SetColour(qd::kWhite);
  while (true) {
    const std::string answer = AskSourceName(state, services);
    if (answer == "D") {
      qd::WriteHandOffRecord(services.files,
                             {text::kBrowsePattern, state.HandOff.return_program, "11"});
      StartProgram(services, text::kBrowser);
    }
    if (answer == "M" || answer == "Q") return false;
    const auto not_found = [&services](const std::string& shown) {
      services.screen.Locate(7, 21);
      services.screen.Print(text::kFileNotFound + shown + "    ", false);
      services.console->Beep();
    };
    if (answer.empty()) {
      state.SourcePath = state.DefaultSource;
    } else if (const auto typed = qd::TypedFileName(answer, dir)) {
      state.SourcePath = typed->stem + text::kSourceExt;
      PrintAt(services, 6, 21, qd::kLightGreen, text::kNewDefault + state.SourcePath + std::string(13, ' '));
    } else {
      not_found(answer);  // nothing left once cut (".ASM"): no file, and never the default
      continue;
    }
    if (SourcePresent(services, state.SourcePath)) {
      services.screen.SetColour(qd::kWhite);
      return true;
    }
    not_found(state.SourcePath);
  }
}

// The prompt for a file that is not there. The answer cannot make a work file
// appear, so the run goes on without it (its lines read as empty).
void CategoryPrompt(AssemblerState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  screen.Locate(1, 1);
  Say(services, qd::kWhite, state.LastCategory);
  Say(services, qd::kYellow, std::string(text::kCategoryNotFound) + text::kPressEnterFor);
  screen.SetColour(qd::kWhite);
  screen.Print(text::kAllFiles, true);
  PrintAt(services, 2, 1, qd::kLightGreen, text::kWhichCategory);
  screen.SetColour(qd::kWhite);
  std::string answer = Upper(services.console->ReadLine(screen));
  if (answer.empty()) answer = text::kAllFiles;
  if (answer.substr(1, 2) != ":\\") answer = text::kSourceDir + answer;
  state.LastCategory = answer;
  screen.Clear();
  state.RedrawStart = true;
}

qd::ErrorAction PrinterRetryPrompt(AssemblerState& state, qd::Services& services) {
  PrintAt(services, 23, 4, qd::kWhite, std::string(75, ' '));
  PrintAt(services, 24, 55, qd::kWhite, std::string(24, ' '));
  PrintAt(services, 23, 4, qd::kYellow, text::kPrinterNotReady);
  Say(services, qd::kLightCyan, text::kCheckPrinter);
  if (ReadKey(services) == "\r") {
    PrintAt(services, 23, 4, qd::kYellow, text::kOk + std::string(26, ' ') + std::string(47, ' '));
    state.RetryPrint = true;
    return qd::ErrorAction::kResume;
  }
  state.PrinterInUse = false;
  StartProgram(services, text::kMainProgram);
}

void PrintWithRetry(AssemblerState& state, qd::Services& services, const std::string& line) {
  do {
    state.RetryPrint = false;
    services.printer.PrintLine(line);
  } while (state.RetryPrint);
}

}  // namespace

qd::ErrorAction AssemblerErrorHandler(AssemblerState& state, qd::Services& services, int number) {
  state.ErrorNumber = number;
  if (number == qd::kDeviceFault && state.PrinterInUse) {
    return PrinterRetryPrompt(state, services);
  }
  if (number == qd::kInputPastEnd) return qd::ErrorAction::kResume;
  if (number == qd::kFileNotFound) {
    CategoryPrompt(state, services);
    return qd::ErrorAction::kResume;
  }
  return qd::ErrorAction::kUnwind;
}

void AssemblerErrorScreen(AssemblerState& state, qd::Services& services) {
  const std::string failed_file = qd::FailedFileOf(services, state.ErrorNumber);
  // The screen must offer the restart whatever goes wrong while it is drawn.
  std::vector<std::string> table;
  try {
    if (services.files.Exists(text::kErrorsFile)) table = services.files.ReadLines(text::kErrorsFile);
  } catch (const qd::RuntimeError&) {
    table.clear();
  }
  qd::DrawRunTimeErrorPage(services.screen,
                           {.Version = kVersion,
                            .Heading = text::kErrorOccurred,
                            .KeyMeaning = text::kRestart,
                            .KeyColumn = 21,
                            .Framed = true,
                            .OffersQuit = !state.StartUpComplete,
                            .FailedFile = failed_file},
                           state.ErrorNumber, table);
  const std::string key = ReadKey(services);
  if (!state.StartUpComplete && qd::TakesQuitOffer(key)) qd::QuitAfterError(services);
  services.screen.SetRows(25);
}

void PrintErrorList(AssemblerState& state, qd::Services& services) {
  state.PrinterInUse = true;
  const auto lines = services.files.ReadLines(text::kErrFile);
  const std::string header = lines.empty() ? "" : lines[0];
  PrintWithRetry(state, services, header + text::kTotal + qd::PrintNumber(state.ErrorCount));
  PrintWithRetry(state, services, lines.size() > 1 ? lines[1] : "");
  for (std::size_t i = 2; i < lines.size(); ++i) {
    PrintWithRetry(state, services, qd::PrintNumber(static_cast<double>(i - 1)) + lines[i]);
  }
  // A print command gets the list as one job; a printer not ready for it
  // offers the same retry as a line.
  do {
    state.RetryPrint = false;
    services.printer.EndJob();
  } while (state.RetryPrint);
}

// The error viewer: every line of the error file after its header, 18 to a page.
[[noreturn]] void ShowAssemblyErrors(AssemblerState& state, qd::Services& services) {
  qd::Screen& screen = services.screen;
  const auto lines = services.files.ReadLines(text::kErrFile);
  const std::string header = lines.empty() ? "" : lines[0];
  const auto page_top = [&] {
    FramedPage(services);
    ClearPanel(services);
    PrintAt(services, 2, 23, qd::kYellow, text::kShowErrors);
    PrintAt(services, 3, 3, qd::kLightCyan, header + text::kTotal + qd::PrintNumber(state.ErrorCount));
    screen.SetColour(qd::kWhite);
  };
  page_top();
  int row = 5;
  const std::size_t count = lines.size() > 2 ? lines.size() - 2 : 0;
  for (std::size_t i = 1; i <= count; ++i) {
    PrintAt(services, row, 2, qd::kWhite, qd::PrintNumber(static_cast<double>(i)) + lines[i + 1]);
    ++row;
    if (i % kErrorLinesPerPage == 0 && i < count) {
      PrintAt(services, 24, 3, qd::kWhite, text::kMoreErrors);
      screen.Locate(1, 1);
      ReadKey(services);
      row = 5;
      page_top();
    }
  }
  PrintAt(services, 23, 4, qd::kLightCyan, text::kViewerEnter);
  Say(services, qd::kWhite, text::kViewerEdit);
  Say(services, qd::kLightCyan, text::kViewerP);
  Say(services, qd::kWhite, text::kViewerPrint);
  PrintAt(services, 24, 4, qd::kLightCyan, text::kViewerOther);
  Say(services, qd::kWhite, text::kViewerMenu);
  PrintAt(services, 24, 55, qd::kYellow, text::kPrinterReady);
  screen.SetColour(qd::kWhite);
  screen.Locate(1, 1);
  const std::string key = ReadKey(services);
  if (key == "P") PrintErrorList(state, services);
  if (key != "\r" && key != "P") {
    state.PrinterInUse = false;
    StartProgram(services, text::kMainProgram);
  }
  qd::HandOffRecord record;
  qd::ReadHandOffRecord(services.files, record);
  qd::WriteHandOffRecord(services.files, {record.file, record.return_program, "E"});
  state.PrinterInUse = false;
  StartProgram(services, text::kMainProgram);
}

// One run from start-up to the hand-off.
[[noreturn]] void RunOnce(AssemblerState& state, qd::Services& services) {
  qd::Files& files = services.files;
  DrawStartScreen(services);

  qd::ReadHandOffRecord(files, state.HandOff);
  qd::ReadDefaultFiles(files, state.DefaultFiles);
  if (state.RedrawStart) DrawStartScreen(services);
  state.DefaultSource = state.DefaultFiles[12];

  LoadInstructionTable(state);
  state.StartUpComplete = true;
  if (!SelectAssemblySource(state, services)) StartProgram(services, text::kMainProgram);

  state.BaseName = state.SourcePath.substr(0, state.SourcePath.size() -
                                                  std::min<std::size_t>(4, state.SourcePath.size()));
  state.ObjPath = state.BaseName + ".OBJ";
  StageLine(services, 7, text::kStage1);
  Say(services, qd::kLightCyan, Upper(state.SourcePath));
  services.screen.SetColour(qd::kWhite);

  RunFiles run;
  run.source.Open(files, kSourceNumber, state.SourcePath);
  files.Open(kRefNumber, text::kRefFile, qd::FileMode::kOutput);
  files.Open(kErrNumber, text::kErrFile, qd::FileMode::kOutput);
  state.Assembling = true;

  AssemblyFiles dos = DosFiles(state, services, run);
  dos.write_err(text::kErrorsList + state.SourcePath + " " + services.clock->Date() + " " +
                services.clock->Time());
  dos.write_err("");
  const auto on_stage = [&services](int stage) {
    static constexpr const char* kStageTexts[] = {"", "", text::kStage2, text::kStage3,
                                                  text::kStage4, text::kStage5};
    StageLine(services, 6 + stage, kStageTexts[stage]);
  };
  if (AssembleSource(state, dos, services.errors, on_stage) == AssemblyEnd::kTooLong) {
    ReportSourceTooLong(state, services);
  }
  FinishAssembly(state, services, run);
  ShowFinalMenu(state, services);
}

void Run(qd::Services& services) {
  AssemblerState state;
  const auto handler = [&state, &services](int number) {
    return AssemblerErrorHandler(state, services, number);
  };
  services.errors.SetHandler(handler);
  struct HandlerScope {
    qd::RuntimeErrors& errors;
    ~HandlerScope() { errors.SetHandler(nullptr); }
  } scope{services.errors};
  for (bool restart = false;; restart = true) {
    if (restart) state = AssemblerState{};
    try {
      RunOnce(state, services);
    } catch (const qd::RuntimeError& error) {
      if (state.Assembling) {
        // Whatever fails while the run is put in order just unwinds.
        services.errors.SetHandler(nullptr);
        RecordStoppedAssembly(state, services, error.number);
        services.errors.SetHandler(handler);
      }
      services.files.DiscardAll();  // a half-written output must not replace the old one
      state.ErrorNumber = error.number;
      AssemblerErrorScreen(state, services);
    }
  }
}

}  // namespace qdprog
