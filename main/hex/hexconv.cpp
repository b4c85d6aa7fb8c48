#include "main/hex/hexconv.h"

#include <algorithm>
#include <cstdint>

#include "common/dos/files.h"
#include "common/dos/numbers.h"
#include "common/pic/devices.h"
#include "common/pic/intel_hex.h"
#include "common/programmer/obj.h"
#include "common/platform/services.h"
#include "common/text/text.h"
#include "common/workfiles/workfiles.h"
#include "main/program/device.h"
#include "main/qdmain02.h"
#include "main/select.h"

namespace qdmain {

namespace {

constexpr int kHexFileNumber = 1;
constexpr int kImageFileNumber = 2;

constexpr int kMessageWidth = 76;  // columns 3 to 78

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text.substr(0, width);
}

// A conversion that wrote nothing: its "OUTPUT TO" line is hidden in the
// background colour.
void HideOutputLine(qd::Services& services, const std::string& output_path) {
  PrintAt(services, 13, 21, qd::kBlue, "OUTPUT TO " + output_path);
}

// What the file holds besides the program, which the .OBJ leaves out.
void ShowLeftOut(qd::Services& services, const HexExtras& extras) {
  if (extras.Any()) PrintAt(services, 18, 7, qd::kLightGreen, "Left out of the OBJ file: " + ExtrasText(extras));
}

}  // namespace

namespace {

// Data in locations 0-3 other than the start words: the stop report. The
// output is thrown away, so that an earlier file of its name stays as it was.
HexResult StopForLowLocations(qd::Services& services, HexImageReader& reader,
                              const std::string& output_path) {
  services.files.DiscardAll();
  HideOutputLine(services, output_path);
  PrintAt(services, 20, 3, qd::kLightGreen,
          "This code contains data in locations 0-3 which is unsuitable for TASM use as");
  PrintAt(services, 21, 3, qd::kLightGreen,
          "an OBJ file, as variously discussed in ZUM. The conversion cannot continue.");
  PrintAt(services, 24, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
  services.screen.Locate(1, 1);
  ReadKey(services);
  return reader.Result();
}

// Records may come in any order, so the first line after which the image is
// longer than a chip's memory is the first whose record reaches past it.
void NoteLineBeyond(HexImageReader& reader, const std::string& line, int line_number) {
  std::vector<HexLineBeyond>& beyond = reader.Result().LinesBeyond;
  for (const qd::pic::Device& device : qd::pic::kDevices) {
    const int words = device.ProgramWords;
    if (static_cast<long>(reader.Image().size()) <= 2L * words) continue;
    if (std::any_of(beyond.begin(), beyond.end(), [words](const HexLineBeyond& b) { return b.Words == words; })) {
      continue;
    }
    beyond.push_back({words, line_number, line});
  }
}

}  // namespace

HexResult ConvertHexRecords(MainState&, qd::Services& services, const std::string& hex_path,
                            const std::string& output_path, HexMode mode) {
  qd::Files& files = services.files;
  HexImageReader reader(mode);
  files.Open(kHexFileNumber, hex_path, qd::FileMode::kInput);
  files.Open(kImageFileNumber, output_path, qd::FileMode::kOutput);
  if (mode == HexMode::kConversion) {
    PrintAt(services, 13, 21, services.screen.Colour(), "OUTPUT TO " + output_path);
  }

  int line_number = 0;
  bool ended_early = false;  // a damaged line or a high address
  // A file that vanished after it was chosen fails to open with an error the
  // program lets pass; the end test of a file never opened is never true, so
  // such a file is read as the empty file it now is.
  bool at_end_mark = files.Length(kHexFileNumber) == 0;
  while (!at_end_mark && !files.AtEnd(kHexFileNumber)) {
    std::string line = files.ReadLine(kHexFileNumber);
    ++line_number;
    // A DOS end-of-file mark ends the file wherever it stands.
    if (const std::size_t mark = line.find('\x1A'); mark != std::string::npos) {
      line.erase(mark);
      at_end_mark = true;
      if (line.empty()) break;
    }
    HexImageReader::Step step = reader.Take(line, line_number);
    NoteLineBeyond(reader, line, line_number);
    if (step == HexImageReader::Step::kStartRecordDropped) {
      PrintAt(services, 20, 3, qd::kLightGreen,
              "Code equivalent to GOTO 5, NOP, NOP, NOP for locations 0-3 has been dropped.");
      PrintAt(services, 21, 3, qd::kLightGreen,
              "It will be re-added when the OBJ file is sent to the PIC. This action has");
      PrintAt(services, 22, 3, qd::kLightGreen,
              "been taken to suit TASM OBJ programmers as variously discussed in ZUM.");
      services.screen.Locate(1, 1);
    }
    if (step == HexImageReader::Step::kLowLocations) return StopForLowLocations(services, reader, output_path);
    if (step == HexImageReader::Step::kEnd) break;
    if (step == HexImageReader::Step::kStop) {
      ended_early = true;
      break;
    }
  }
  if (!ended_early && reader.Finish() == HexImageReader::Step::kLowLocations) {
    return StopForLowLocations(services, reader, output_path);
  }
  if (reader.Result().Outcome == HexOutcome::kDamagedRecord) {
    // Nothing read from a damaged file may stand as a sound image: the output
    // is thrown away, and an earlier file of that name stays as it was.
    files.DiscardAll();
    return reader.Result();
  }
  if (mode == HexMode::kConversion && !reader.AnyWord()) {
    // Nothing to convert: no empty .OBJ replaces an earlier one.
    files.DiscardAll();
    reader.Result().Outcome = HexOutcome::kNoProgramWords;
    return reader.Result();
  }
  // The whole image at once: records placed out of order are in it too. An
  // .OBJ ends in CR LF, as the assembler's does, since options 2 and 5 take a
  // final CR LF for that line end: a last word of 0D0Ah then stays a word.
  // The temporary image is only ever read whole.
  if (!reader.Image().empty()) files.Write(kImageFileNumber, reader.Image(), mode == HexMode::kConversion);
  files.Close(kHexFileNumber);
  files.Close(kImageFileNumber);
  reader.Result().PlacedBytes = reader.Placed();
  return reader.Result();
}

void ReportDamagedRecord(qd::Services& services, const HexResult& result,
                         const std::string& consequence) {
  PrintAt(services, 20, 3, qd::kLightGreen,
          Padded("HEX code line" + qd::NumText(result.DamagedLineNumber) +
                     (result.DamagedReason.empty()
                          ? std::string(" is damaged: it is not a record whose checksum matches.")
                          : " " + result.DamagedReason),
                 kMessageWidth));
  PrintAt(services, 21, 3, qd::kYellow, Padded(result.DamagedLine, kMessageWidth));
  PrintAt(services, 22, 3, qd::kLightGreen, Padded(consequence, kMessageWidth));
  services.console->Beep();
  PrintAt(services, 24, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
  services.screen.Locate(1, 1);
  ReadKey(services);
}

void ConvertHexToObj(MainState& state, qd::Services& services) {
  constexpr int kOption = 4;
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const SourceRequest request =
      FileRequest(state, kOption, "    ********* CONVERT MPASM HEX CODE TO TASM BINARY FILE ********");

  const SourceChoice choice = SelectSourceFile(state, services, request);
  if (choice.ChosenFile.empty() || choice.ChosenFile == kMenuChoice) return;
  const std::string output_path =
      facts.DestDir[kOption] + choice.SourceBaseName + facts.DestExt[kOption];
  services.files.CloseAll();
  services.screen.SetColour(qd::kYellow);

  // The HEX file is this option's default whatever comes of it; the output
  // becomes option 2's (and the assembler's hand-off file) only once it is
  // whole and in its place, so that a conversion that stops, fails or is
  // killed never leaves option 2 pointing at a file it did not make.
  state.DefaultFiles[4] = choice.ChosenFile;
  SaveDefaults(state, services);

  const HexResult result =
      ConvertHexRecords(state, services, choice.ChosenFile, output_path, HexMode::kConversion);
  services.files.CloseAll();
  if (result.Outcome == HexOutcome::kFinished) {
    state.DefaultFiles[2] = output_path;
    SaveDefaults(state, services);
    state.HandOffFile = output_path;
  }
  if (result.Outcome == HexOutcome::kLowLocations) return;
  if (result.Outcome == HexOutcome::kDamagedRecord) {
    HideOutputLine(services, output_path);
    ReportDamagedRecord(services, result, "The conversion cannot continue.");
    return;
  }
  if (result.Outcome == HexOutcome::kNoProgramWords) {
    HideOutputLine(services, output_path);
    PrintAt(services, 17, 21, qd::kYellow, "THE FILE HOLDS NO PROGRAM WORDS: NOTHING CONVERTED");
    ShowLeftOut(services, result.Extras);
    PrintAt(services, 19, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
    ReadKey(services);
    return;
  }

  ShowLoadStats(services, choice.ChosenFile, result.PositionCounter / 2, 9);
  PrintAt(services, 23, 17, services.screen.Colour(), std::string(46, ' '));
  PrintAt(services, 17, 21, qd::kYellow, "FINISHED CONVERSION");
  PrintAt(services, 19, 21, qd::kWhite, qd::kPressAnyKeyForMenu);
  ShowLeftOut(services, result.Extras);
  if (!result.HighAddressLine.empty()) {
    PrintAt(services, 20, 7, qd::kLightGreen, HighAddressText(result.HighAddressLine));
    PrintAt(services, 21, 21, qd::kYellow, result.HighAddressLine);
    services.console->Beep();
    PrintAt(services, 22, 5, qd::kLightGreen,
            "Code still been converted. It may only be an embedded MPASM Config value.");
    services.screen.SetColour(qd::kYellow);
  }
  ReadKey(services);
}

void ConvertObjToHex(MainState& state, qd::Services& services) {
  constexpr int kOption = 5;
  const qd::FunctionFacts& facts = state.FunctionFacts;
  const SourceRequest request =
      FileRequest(state, kOption, "    ********* CONVERT TASM BINARY FILE TO MPASM HEX CODE ********");

  const SourceChoice choice = SelectSourceFile(state, services, request);
  if (choice.ChosenFile == kMenuChoice) return;
  const std::string image = ObjImage(choice.LoadedText);
  const auto words = static_cast<int>(image.size() / 2);

  PrintAt(services, 7, 21, qd::kYellow,
          choice.ChosenFile + qd::PrintNumber(words) + "BYTES LOADED" + std::string(14, ' '));
  PrintAt(services, 8, 21, qd::kYellow, std::string(45, ' '));

  const std::string output_path =
      facts.DestDir[kOption] + choice.SourceBaseName + facts.DestExt[kOption];
  // The .OBJ is this option's default whatever comes of it; the HEX file
  // becomes option 4's and option 3's only once it is whole and in its place.
  state.DefaultFiles[5] = choice.ChosenFile;
  SaveDefaults(state, services);

  // No chip holds more than the program area: words past it would land on
  // the ID, configuration and EEPROM addresses of the HEX file.
  const std::size_t sent_words = (StartWords.size() + image.size() + 1) / 2;
  if (sent_words > qd::pic::kConfigArea) {
    PrintAt(services, 9, 6, qd::kLightGreen,
            "THE PROGRAM'S " + std::to_string(sent_words) + " WORDS ARE MORE THAN A PIC'S " +
                std::to_string(qd::pic::kConfigArea) + ": NOTHING CONVERTED");
    services.console->Beep();
    PrintAt(services, 23, 17, qd::kWhite, std::string(46, ' '));
    PrintAt(services, 13, 22, qd::kWhite, qd::kPressAnyKeyForMenu);
    ReadKey(services);
    return;
  }

  PrintAt(services, 9, 6, qd::kLightCyan, "CONVERTING TASM " + choice.ChosenFile + " TO MPASM " + output_path);
  services.files.KeepReplaced(output_path);  // it may be the HEX the .OBJ came from
  services.files.RewriteLines(output_path, HexRecordLines(image));
  services.files.CloseAll();
  state.DefaultFiles[4] = output_path;
  state.DefaultFiles[3] = output_path;
  SaveDefaults(state, services);
  ShowKeptCopies(services, 5, 21);
  PrintAt(services, 24, 3, qd::kLightGreen,
          "Code equiv to GOTO 5, NOP, NOP, NOP has been added to Hex file locations 0-3");
  services.screen.Locate(1, 1);

  PrintAt(services, 11, 16, qd::kYellow, "FINISHED CONVERTING TASM BINARY TO MPASM HEX");
  PrintAt(services, 23, 17, qd::kWhite, std::string(46, ' '));
  PrintAt(services, 13, 22, qd::kWhite, qd::kPressAnyKeyForMenu);
  ReadKey(services);
}

}  // namespace qdmain
