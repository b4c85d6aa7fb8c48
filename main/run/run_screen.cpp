// The run page: gpsim runs the chip, the page redraws its pins and registers
// about 20 times a second and takes the keys in between.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include "common/console/console.h"
#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/programmer/core.h"
#include "main/programmer_names.h"
#include "common/run/listing.h"
#include "common/run/run.h"
#include "common/screen/page.h"
#include "common/text/text.h"
#include "main/program/device.h"
#include "main/program/job_screen.h"
#include "main/program/socket.h"
#include "main/qdmain02.h"
#include "main/run/run_page.h"

namespace qdmain {

namespace {

constexpr char kTitleHead[] = "******* RUN PIC";
constexpr char kTitleTail[] = " IN GPSIM *******";
constexpr char kGpsimMissing[] = "GPSIM IS NOT INSTALLED: THE PIC CANNOT BE RUN";
constexpr char kInstallWith[] = "INSTALL IT WITH:  ";
constexpr char kNoReadback[] = "THIS PORT GIVES NO READ-BACK, SO THE PIC CANNOT BE READ TO RUN IT";
constexpr char kNoReadbackHint[] =
    "SETUP'S PORT TEST (MENU Z) FINDS WHETHER THE PORT CAN READ BACK";
constexpr char kEmptySocket[] = "THE SIMULATED BOARD'S SOCKET IS EMPTY: THERE IS NO PIC TO RUN";
constexpr char kReadingTitle[] = "******* RUN THE PIC IN GPSIM *******";
constexpr int kDeviceTopRow = 4;
constexpr int kProgressRow = 16;
constexpr int kStoppedRow = 18;
constexpr char kCannotRun[] = "THE PIC CANNOT BE RUN IN GPSIM:";
constexpr char kPaused[] = "PAUSED";
constexpr char kMeasuring[] = "MEASURING";
constexpr char kBreakAt[] = "BREAK AT ";
constexpr char kListingHead[] = "LISTING ";
constexpr char kRegistersTitle[] = "GENERAL-PURPOSE FILE REGISTERS (HEX)";
constexpr char kEepromTitle[] = "DATA EEPROM (HEX)";
constexpr char kBank[] = "BANK ";
constexpr char kNamed[] = "NAMED";

// Where the package stands: the left pins' names, their states, the leads,
// the body and its pin numbers, then the right side mirrored.
constexpr int kLeftName = 3;
// Names are padded to four columns and states to five, so the left side covers columns 3 to 6 and
// 8 to 12, the right side 34 to 38 and 40 to 43. All of it stays clear of the panel at 47; a wider
// field means moving its neighbours.
constexpr int kLeftState = 8;
constexpr int kLeftLead = 14;
constexpr int kBodyLeft = 15;
constexpr int kBodyRight = 31;
constexpr int kRightLead = 32;
constexpr int kRightState = 34;
constexpr int kRightName = 40;
constexpr int kFirstPinRow = 4;
// The body's edges take one more row above and below the pins, so a 40-pin package reaches from
// row 3 to row 24.
constexpr int kPinRows = 20;  // the 40-pin package fills them

// The registers, the time, the program and the keys, right of the package.
constexpr int kPanel = 47;
constexpr int kPanelValue = 59;
constexpr int kPanelWidth = 33;  // to column 79, inside the frame
// What the program panel shows stands one column further left: "THE LISTING
// DOES NOT MATCH THE PIC" takes 34.
constexpr int kProgramColumn = kPanel - 1;
constexpr int kLegendRow = 3;
constexpr int kProgramRow = 16;   // what the program panel shows, or where it stopped
constexpr int kSourceRow = 17;    // its lines from here
constexpr int kSourceLines = 5;
constexpr int kKeysRow = 22;
// The panels of F and E: the bytes 16 to a row, the names on the right.
constexpr int kGridColumn = 3;
constexpr int kNamesColumn = 58;
constexpr int kGridTopRow = 4;
constexpr int kPanelKeysRow = 24;

// How long a frame of "as fast as it goes" keeps gpsim busy, and the cycles
// it starts with.
constexpr std::int64_t kFastWorkNs = 40'000'000;
// On the virtual clock "as fast as it goes" is a fixed hundred times real time.
constexpr int kVirtualFastFactor = 100;
// After a stall (a suspended terminal, a slow machine) the chip does not race
// to catch up: a frame runs at most this much real time's worth.
constexpr std::int64_t kLongestFrameNs = 250'000'000;
// The speed shown is measured over this much real time.
constexpr std::int64_t kSpeedWindowNs = 500'000'000;

std::string Title(const qd::pic::Device& device) {
  return std::string(kTitleHead) + std::string(device.Name) + kTitleTail;
}

// Without a device, as on a real board before one has been read, the general title stands.
// PrintCentred takes no colour, so the colour is set first.
void DrawTitle(qd::Services& services, const qd::pic::Device* device) {
  ClearPanel(services);
  services.screen.SetColour(qd::kYellow);
  PrintCentred(services, 2, device != nullptr ? Title(*device) : std::string(kReadingTitle));
}

// A page of our own that says why the chip does not run; any key goes back.
void Notice(qd::Services& services, const qd::pic::Device* device,
            const std::vector<std::string>& lines) {
  DrawTitle(services, device);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A long line, such as the text of a caught error, is cut to 76 characters, which keeps the
    // centring sum from going negative: 76 characters start at column 2.
    const std::string shown = lines[i].size() > 76 ? lines[i].substr(0, 76) : lines[i];
    PrintAt(services, 8 + static_cast<int>(i), (80 - static_cast<int>(shown.size())) / 2,
            i == 0 ? qd::kLightGreen : qd::kLightCyan, shown);
  }
  const std::string_view key = qd::kPressAnyKeyForMenu;
  PressAnyKey(services, 20, (80 - static_cast<int>(key.size())) / 2, qd::kYellow, key);
}

// Pads to the width but never cuts. The page is redrawn in place without being cleared, so this
// padding is what wipes the end of an older, longer value.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

struct PageView {
  const qd::pic::Device& device;
  long osc_hz;
  int scale;
  bool running;
  std::string speed;
  const qd::run::Listing& program;
  std::string program_note;  // above the source lines
  int cursor = -1;           // the line the cursor is on (B acts there)
  std::set<std::uint16_t> breakpoints;
  PinInputs inputs{};
  std::uint16_t config = qd::pic::kErasedWord;  // the pins' roles on a 16F62xA
};

// The package: pins 1 to n/2 down the left, the rest up the right.
void DrawPackage(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
  const std::vector<std::string_view> pins = PackagePins(view.device, view.config);
  const int rows = static_cast<int>(pins.size()) / 2;
  const int top = kFirstPinRow + (kPinRows - rows) / 2;
  const int body = kBodyRight - kBodyLeft - 1;
  const std::string line(static_cast<std::size_t>((body - 3) / 2), '\xC4');
  // The notch marks the end of pin 1.
  PrintAt(services, top - 1, kBodyLeft, qd::kWhite, "\xDA" + line + "\xBF \xDA" + line + "\xBF");
  PrintAt(services, top + rows, kBodyLeft, qd::kWhite,
          "\xC0" + std::string(static_cast<std::size_t>(body), '\xC4') + "\xD9");
  for (int i = 0; i < rows; ++i) {
    const int row = top + i;
    const int left_number = i + 1;
    const int right_number = static_cast<int>(pins.size()) - i;
    const std::string_view left = pins[static_cast<std::size_t>(left_number - 1)];
    const std::string_view right = pins[static_cast<std::size_t>(right_number - 1)];
    const PinLook left_look = LookOf(view.device, left, state, view.inputs);
    const PinLook right_look = LookOf(view.device, right, state, view.inputs);

    PrintAt(services, row, kLeftName, qd::kWhite, Padded(std::string(left), 4));
    PrintAt(services, row, kLeftState, PinColour(left_look),
            Padded(std::string(PinText(left_look)), 5));
    char numbers[40];
    std::snprintf(numbers, sizeof numbers, "\xC4\xB4%2d%*s%-2d\xC3\xC4", left_number, body - 4, "",
                  right_number);
    PrintAt(services, row, kLeftLead, qd::kWhite, numbers);
    PrintAt(services, row, kRightState, PinColour(right_look),
            Padded(std::string(PinText(right_look)), 5));
    PrintAt(services, row, kRightName, qd::kWhite, Padded(std::string(right), 4));
  }
  const std::string name = "PIC" + std::string(view.device.Name);
  PrintAt(services, top + rows / 2, kBodyLeft + 1 + (body - static_cast<int>(name.size())) / 2,
          qd::kLightCyan, name);
  static_assert(kRightLead == kBodyRight + 1 && kLeftLead == kBodyLeft - 1);
}

void PanelRow(qd::Services& services, int row, const std::string& label, const std::string& value) {
  PrintAt(services, row, kPanel, qd::kWhite, label);
  PrintAt(services, row, kPanelValue, qd::kLightCyan, Padded(value, 79 - kPanelValue));
}

// The program around the cursor: the PC's line marked, a breakpoint's line
// starred, the cursor's line in yellow.
void DrawSource(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
  PrintAt(services, kProgramRow, kProgramColumn, qd::kYellow,
          Padded(view.program_note, kPanelWidth + 1));
  const std::vector<qd::run::SourceLine>& lines = view.program.Lines;
  const int pc_line = qd::run::LineOf(view.program, state.Pc);
  const int focus = view.cursor >= 0 ? view.cursor : pc_line;
  const int count = static_cast<int>(lines.size());
  int first = std::clamp(focus - kSourceLines / 2, 0, std::max(0, count - kSourceLines));
  for (int row = 0; row < kSourceLines; ++row) {
    const int index = first + row;
    std::string text;
    int colour = qd::kLightCyan;
    if (index < count) {
      const qd::run::SourceLine& line = lines[static_cast<std::size_t>(index)];
      const bool at_pc = index == pc_line;
      const bool stop = line.Address >= 0 &&
                        view.breakpoints.count(static_cast<std::uint16_t>(line.Address)) != 0;
      text += at_pc ? '\x10' : ' ';
      text += stop ? '*' : ' ';
      text += line.Address >= 0 ? qd::HexDigits(static_cast<unsigned>(line.Address), 4)
                                : std::string(4, ' ');
      text += ' ';
      text += line.Text;
      if (at_pc) colour = qd::kLightGreen;
      if (index == view.cursor) colour = qd::kYellow;
    }
    text.resize(static_cast<std::size_t>(kPanelWidth), ' ');
    PrintAt(services, kSourceRow + row, kPanel, colour, text);
  }
}

void DrawPanel(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
  qd::PrintLegend(services.screen, kLegendRow, kPanel,
                  {{PinColour(PinLook::kOutputHigh), "OUT 1"},
                   {qd::kWhite, " HIGH  "},
                   {PinColour(PinLook::kOutputLow), "OUT 0"},
                   {qd::kWhite, " LOW  "},
                   {PinColour(PinLook::kInputLow), "IN"},
                   {qd::kWhite, " INPUT"}});
  PrintAt(services, 4, kPanel, qd::kYellow, "PORT   HEX  BINARY    TRIS");
  const int ports = qd::run::PortCount(view.device);
  for (int port = 0; port < ports; ++port) {
    const auto index = static_cast<std::size_t>(port);
    char text[40];
    std::snprintf(text, sizeof text, "%02X   %s  %02X", state.Port[index],
                  Binary(state.Port[index]).c_str(), state.Tris[index]);
    PrintAt(services, 5 + port, kPanel, qd::kWhite,
            std::string("PORT") + qd::run::PortLetter(port));
    PrintAt(services, 5 + port, kPanel + 7, qd::kLightCyan, text);
  }
  char registers[48];
  std::snprintf(registers, sizeof registers, "%02X", state.W);
  PrintAt(services, 10, kPanel, qd::kWhite, "W");
  PrintAt(services, 10, kPanel + 2, qd::kLightCyan, registers);
  std::snprintf(registers, sizeof registers, "%02X", state.Status);
  PrintAt(services, 10, kPanel + 6, qd::kWhite, "STATUS");
  PrintAt(services, 10, kPanel + 13, qd::kLightCyan, registers);
  std::snprintf(registers, sizeof registers, "%04X", state.Pc);
  PrintAt(services, 10, kPanel + 17, qd::kWhite, "PC");
  PrintAt(services, 10, kPanel + 20, qd::kLightCyan, registers);

  PanelRow(services, 11, "CYCLES", std::to_string(state.Cycles));
  PanelRow(services, 12, "TIME", SecondsText(SimulatedSeconds(state.Cycles, view.osc_hz)));
  PanelRow(services, 13, "SPEED",
           view.running ? (view.speed.empty() ? kMeasuring : view.speed) : kPaused);
  PanelRow(services, 14, "TIME SCALE", std::string(kTimeScales[view.scale].Text));
  PanelRow(services, 15, "OSCILLATOR", FrequencyText(view.osc_hz));
  DrawSource(services, view, state);

  qd::PrintLegend(services.screen, kKeysRow, kPanel,
                  {{qd::kYellow, "SPACE"},
                   {qd::kLightCyan, " RUN/PAUSE  "},
                   {qd::kYellow, "S"},
                   {qd::kLightCyan, " STEP  "},
                   {qd::kYellow, "R"},
                   {qd::kLightCyan, " RESET"}});
  qd::PrintLegend(services.screen, kKeysRow + 1, kPanel,
                  {{qd::kYellow, "0-7"},
                   {qd::kLightCyan, " RB PINS  "},
                   {qd::kYellow, "+ -"},
                   {qd::kLightCyan, " SCALE  "},
                   {qd::kYellow, "ESC"},
                   {qd::kLightCyan, " BACK"}});
  qd::PrintLegend(services.screen, kKeysRow + 2, kPanel,
                  {{qd::kYellow, "\x18\x19 B"},
                   {qd::kLightCyan, " BREAK  "},
                   {qd::kYellow, "F"},
                   {qd::kLightCyan, " REGS  "},
                   {qd::kYellow, "E"},
                   {qd::kLightCyan, " EEPROM"}});
  services.screen.Locate(1, 1);
}

// Bytes 16 to a row from `first` to `last`, the row's address first; what
// lies outside the range shows as "--".
int DrawGrid(qd::Services& services, int row, const std::vector<std::uint8_t>& bytes, int first,
             int last) {
  for (int base = first & ~0xF; base <= last; base += 16, ++row) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", base);
    std::string line = text;
    line += ' ';
    for (int i = 0; i < 16; ++i) {
      const int address = base + i;
      if (address < first || address > last || address >= static_cast<int>(bytes.size())) {
        line += " --";
      } else {
        std::snprintf(text, sizeof text, " %02X", bytes[static_cast<std::size_t>(address)]);
        line += text;
      }
    }
    PrintAt(services, row, kGridColumn, qd::kLightCyan, line);
  }
  return row;
}

void DrawGridHead(qd::Services& services, int row) {
  std::string head = "    ";
  for (int i = 0; i < 16; ++i) head += "  " + qd::HexDigits(static_cast<unsigned>(i), 1);
  PrintAt(services, row, kGridColumn, qd::kWhite, head);
}

// A panel over the page until Esc; `other` (when set) is a key that draws
// the panel's other half.
void PanelKeys(qd::Services& services, bool other) {
  std::vector<qd::LegendPiece> keys;
  if (other) keys = {{qd::kYellow, "F"}, {qd::kLightCyan, " OTHER BANKS  "}};
  keys.push_back({qd::kYellow, "ESC"});
  keys.push_back({qd::kLightCyan, " BACK"});
  qd::PrintLegend(services.screen, kPanelKeysRow, kGridColumn, keys);
  services.screen.Locate(1, 1);
}

// F: the general-purpose registers of every bank, with the listing's names;
// on the 8K parts banks 0 and 1, then (F again) banks 2 and 3.
void RegistersPanel(qd::Services& services, const PageView& view, qd::run::Engine& engine) {
  const std::vector<std::uint8_t> registers = engine.FileRegisters();
  std::vector<std::vector<int>> pages = {{}};
  int rows = 0;
  for (int bank = 0; bank < qd::run::kBanks; ++bank) {
    const qd::run::RegisterRange range = qd::run::GeneralRegisters(view.device, bank);
    if (range.First > range.Last) continue;
    const int bank_rows = 1 + ((range.Last | 0xF) - (range.First & ~0xF) + 1) / 16;
    if (rows + bank_rows > 19 && !pages.back().empty()) {
      pages.push_back({});
      rows = 0;
    }
    pages.back().push_back(bank);
    rows += bank_rows;
  }
  for (std::size_t page = 0;;) {
    DrawTitle(services, &view.device);
    PrintAt(services, kGridTopRow - 1, kGridColumn, qd::kYellow, kRegistersTitle);
    PrintAt(services, kGridTopRow - 1, kNamesColumn, qd::kYellow, kNamed);
    DrawGridHead(services, kGridTopRow);
    int row = kGridTopRow + 1;
    int name_row = kGridTopRow;
    for (const int bank : pages[page]) {
      const qd::run::RegisterRange range = qd::run::GeneralRegisters(view.device, bank);
      PrintAt(services, row++, kGridColumn, qd::kWhite, kBank + std::to_string(bank));
      row = DrawGrid(services, row, registers, range.First, range.Last);
      for (const auto& [address, name] : view.program.Registers) {
        if (address < range.First || address > range.Last || name_row >= kPanelKeysRow - 1) continue;
        char text[16];
        std::snprintf(text, sizeof text, "%04X %02X ", address,
                      registers[static_cast<std::size_t>(address)]);
        PrintAt(services, name_row++, kNamesColumn, qd::kLightCyan,
                (text + name).substr(0, static_cast<std::size_t>(80 - kNamesColumn)));
      }
    }
    PanelKeys(services, pages.size() > 1);
    for (;;) {
      const std::string key = ReadKey(services);
      if (key == "\x1b") return;
      if ((key == "F" || key == "f") && pages.size() > 1) break;
    }
    page = (page + 1) % pages.size();
  }
}

// E: the data EEPROM.
void EepromPanel(qd::Services& services, const PageView& view, qd::run::Engine& engine) {
  const std::vector<std::uint8_t> bytes = engine.Eeprom();
  DrawTitle(services, &view.device);
  PrintAt(services, kGridTopRow - 1, kGridColumn, qd::kYellow, kEepromTitle);
  DrawGridHead(services, kGridTopRow);
  DrawGrid(services, kGridTopRow + 1, bytes, 0, static_cast<int>(bytes.size()) - 1);
  PanelKeys(services, false);
  while (ReadKey(services) != "\x1b") {
  }
}

void Draw(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
  DrawPackage(services, view, state);
  DrawPanel(services, view, state);
  services.screen.SetColour(qd::kWhite);
}

bool OnVirtualClock(const qd::Settings& settings) {
  // A match at position 0 only, so this tests how the setting starts: "virtual" with anything
  // after it counts too.
  return settings.clock.rfind("virtual", 0) == 0;
}

long OscillatorHz() {
  const char* text = std::getenv(qd::run::kOscVariable);
  // Unset, empty and unparsable values all give the default, so a bad setting does not keep the
  // page from running.
  if (text == nullptr || *text == '\0') return qd::run::kDefaultOscHz;
  return qd::run::ParseOscHz(text).value_or(qd::run::kDefaultOscHz);
}

// The key as the page takes it: upper case, "" when none came.
std::string Upper(std::string key) {
  // Strings longer than one character pass unchanged. The qualified name matters: a plain Upper
  // here would call this function again.
  return key.size() == 1 ? qd::Upper(key) : key;
}

bool IsCursorKey(const std::string& key, char which) {
  return key.size() == 2 && key[0] == '\0' && key[1] == which;
}

// The cursor one line with a program word up or down from `from`; `from`
// when there is none.
int MoveCursor(const qd::run::Listing& program, int from, int step) {
  for (int at = from + step; at >= 0 && at < static_cast<int>(program.Lines.size()); at += step) {
    if (program.Lines[static_cast<std::size_t>(at)].Address >= 0) return at;
  }
  return from;
}

// "BREAK AT 0012 LOOP"
std::string BreakText(const qd::run::Listing& program, std::uint16_t pc) {
  std::string said = kBreakAt;
  said += qd::HexDigits(pc, 4);
  if (const auto label = program.Labels.find(pc); label != program.Labels.end()) {
    said += ' ';
    said += qd::Upper(label->second);
  }
  return said.substr(0, static_cast<std::size_t>(kPanelWidth + 1));
}

void RunLoop(qd::Services& services, PageView& view, qd::run::Engine& engine) {
  const long osc_hz = view.osc_hz;
  const std::string program_note = view.program_note;
  qd::Clock& clock = *services.clock;
  const bool virtual_clock = OnVirtualClock(services.settings);
  // Headless, or on the virtual clock, every redraw waits for a key (a test
  // script's keys are its frames); in real time the keys are polled between
  // redraws.
  const bool key_per_redraw = virtual_clock || services.settings.Headless();
  qd::run::ChipState state = engine.State();

  std::int64_t last_ns = clock.MonotonicNs();
  std::int64_t next_redraw = last_ns + kRedrawNs;
  std::int64_t window_ns = last_ns;
  std::uint64_t window_cycles = state.Cycles;
  std::uint64_t fast_cycles = CyclesIn(kRedrawNs, osc_hz, kTimeScales[kRealTimeScale]) + 1;
  bool first = true;
  for (;;) {
    const std::int64_t now = clock.MonotonicNs();
    if (view.running && !first) {
      const TimeScale& scale = kTimeScales[view.scale];
      std::uint64_t cycles = 0;
      if (scale.Denominator != 0) {
        cycles = CyclesIn(std::min(now - last_ns, kLongestFrameNs), osc_hz, scale);
      } else if (virtual_clock) {
        cycles = CyclesIn(kRedrawNs, osc_hz, kTimeScales[kRealTimeScale]) * kVirtualFastFactor;
      } else {
        cycles = fast_cycles;
      }
      const std::int64_t started = clock.MonotonicNs();
      const std::uint64_t before = state.Cycles;
      state = engine.Advance(cycles);
      if (scale.Denominator == 0 && !virtual_clock) {
        // The next frame's share: what keeps gpsim busy for kFastWorkNs.
        const std::int64_t took = std::max<std::int64_t>(clock.MonotonicNs() - started, 1'000'000);
        fast_cycles = std::clamp<std::uint64_t>(
            static_cast<std::uint64_t>(static_cast<double>(cycles) * kFastWorkNs /
                                       static_cast<double>(took)),
            1000, 200'000'000);
      }
      if (now - window_ns >= kSpeedWindowNs) {
        view.speed = SpeedText(SimulatedSeconds(state.Cycles - window_cycles, osc_hz),
                               static_cast<double>(now - window_ns) / 1e9);
        window_ns = now;
        window_cycles = state.Cycles;
      }
      // Space runs until a breakpoint is reached: there the page pauses (a
      // frame that ran nothing has not left the one it stands at).
      if (state.Cycles != before &&
          (state.AtBreakpoint || view.breakpoints.count(state.Pc) != 0)) {
        view.running = false;
        view.program_note = BreakText(view.program, state.Pc);
      }
      view.cursor = -1;
    }
    first = false;
    last_ns = now;
    Draw(services, view, state);

    std::string key;
    if (!view.running) {
      key = ReadKey(services);
    } else if (key_per_redraw) {
      clock.SleepUntilNs(next_redraw);
      key = ReadKey(services);
    } else {
      services.console->Refresh();
      while (key.empty()) {
        key = Upper(services.console->ReadKeyNow());
        const std::int64_t at = clock.MonotonicNs();
        if (!key.empty() || at >= next_redraw) break;
        clock.SleepUntilNs(std::min(next_redraw, at + 5'000'000));
      }
    }
    next_redraw += kRedrawNs;
    const std::int64_t after = clock.MonotonicNs();
    if (next_redraw <= after) next_redraw = after + (key_per_redraw ? kRedrawNs : 0);
    if (key.empty()) continue;

    const auto resume = [&] {
      // Time spent paused is not the chip's: the next frame starts now.
      last_ns = window_ns = clock.MonotonicNs();
      window_cycles = state.Cycles;
      view.speed.clear();
      next_redraw = last_ns + kRedrawNs;
    };
    if (key == "\x1b" || key == "Q") return;
    if (key == " ") {
      view.running = !view.running;
      if (view.running) {
        view.program_note = program_note;
        resume();
      }
    } else if (key == "S") {
      view.running = false;
      view.program_note = program_note;
      view.cursor = -1;
      state = engine.Step();
    } else if (key == "R") {
      view.program_note = program_note;
      view.cursor = -1;
      state = engine.Reset();
    } else if (key == "+" || key == "=") {
      view.scale = std::min(view.scale + 1, kTimeScaleCount - 1);
      if (view.running) resume();
    } else if (key == "-") {
      view.scale = std::max(view.scale - 1, 0);
      if (view.running) resume();
    } else if (IsCursorKey(key, 'H') || IsCursorKey(key, 'P')) {
      const int from = view.cursor >= 0 ? view.cursor : qd::run::LineOf(view.program, state.Pc);
      view.cursor = MoveCursor(view.program, from, IsCursorKey(key, 'H') ? -1 : 1);
    } else if (key == "B") {
      const int at = view.cursor >= 0 ? view.cursor : qd::run::LineOf(view.program, state.Pc);
      if (at >= 0) {
        const auto address =
            static_cast<std::uint16_t>(view.program.Lines[static_cast<std::size_t>(at)].Address);
        const bool on = view.breakpoints.count(address) == 0;
        engine.SetBreakpoint(address, on);
        if (on) {
          view.breakpoints.insert(address);
        } else {
          view.breakpoints.erase(address);
        }
      }
    } else if (key == "F" || key == "E") {
      // A panel over the page; the chip waits meanwhile.
      if (key == "F") {
        RegistersPanel(services, view, engine);
      } else {
        EepromPanel(services, view, engine);
      }
      DrawTitle(services, &view.device);
      if (view.running) resume();
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '7') {
      // RB0 to RB7: open, held low, held high, open again. What the outside
      // world does shows while the pin is an input.
      const qd::run::Pin pin{1, key[0] - '0'};
      qd::run::Level& level = view.inputs[static_cast<std::size_t>(8 + pin.Bit)];
      level = NextLevel(level);
      engine.SetInput(pin, level);
      state = engine.State();
    }
  }
}

// A real board: the device chosen, then the chip read back with the progress
// line, which Esc stops. Nothing when the user left or stopped.
std::optional<qd::run::ChipImage> ReadBoardChip(MainState& state, qd::Services& services) {
  DrawTitle(services, nullptr);
  if (SelectDevice(state, services, kDeviceTopRow) == 0) return std::nullopt;
  const qd::pic::Device& device = ChosenDevice(state);
  ChipReading reading;
  JobLine progress(services, kProgressRow);
  RunJob(progress, [&](const JobControl& control) {
    reading = ReadChip(state.link, services, device.ProgramWords, device.EepromBytes, control);
  });
  if (reading.Outcome.Stopped) {
    ShowStopped(state.link, services, kStoppedRow, reading.Outcome.At, false);
    return std::nullopt;
  }
  SwitchBoardOff(state.link, services);
  return qd::run::ReadBackImage(device, reading.Words, reading.ConfigWord, reading.Eeprom);
}

}  // namespace

void RunChipPage(MainState& state, qd::Services& services) {
  const qd::Settings& settings = services.settings;
  const bool simulated = settings.board.empty() || settings.board == "sim";
  const std::string chip = settings.sim_chip.empty() ? std::string(qd::pic::kDefaultDeviceName) : settings.sim_chip;
  const qd::pic::Device* device = simulated ? qd::pic::FindDevice(chip) : nullptr;
  if (simulated && device == nullptr) {
    Notice(services, nullptr, {kEmptySocket});
    return;
  }
  const std::string gpsim = qd::run::FindGpsim();
  if (gpsim.empty()) {
    Notice(services, device, {kGpsimMissing, std::string(kInstallWith) + qd::run::kInstallGpsim});
    return;
  }
  const long osc_hz = OscillatorHz();
  // The board is held for the run, as every job on the chip holds it: the
  // simulated chip's file is never half-written by a job in another terminal.
  struct BoardHold {
    qd::Services& services;
    ~BoardHold() { qd::ReleaseBoard(services); }
  };
  try {
    qd::run::ChipImage image;
    if (simulated) {
      qd::TakeBoard(services, state.link.PortBase);
      image =
          qd::run::SimChipImage((std::filesystem::path(settings.root) / "board").string(), *device);
    } else {
      const auto read = ReadBoardChip(state, services);
      if (!read) return;
      image = *read;
      device = image.Device;
      qd::TakeBoard(services, state.link.PortBase);
    }
    BoardHold hold{services};
    const char* named = std::getenv(qd::run::kListingVariable);
    const qd::run::ChipProgram program =
        qd::run::ProgramOfChip(settings.root, image, named != nullptr ? named : "");
    DrawTitle(services, device);
    const auto engine = qd::run::StartGpsim(gpsim, image, osc_hz);
    PageView view{*device, osc_hz, kRealTimeScale, true, "", program.Program,
                  program.Note.empty() ? kListingHead + program.From : program.Note, -1, {}, {}, image.Config};
    RunLoop(services, view, *engine);
  } catch (const qd::BoardRefused&) {
    throw;  // the menu's board-in-use page says who holds it
  } catch (const std::runtime_error& error) {
    Notice(services, device, {kCannotRun, error.what()});
  }
}

void RunPageWithoutReadback(MainState&, qd::Services& services) {
  Notice(services, nullptr, {kNoReadback, kNoReadbackHint});
}

}  // namespace qdmain
