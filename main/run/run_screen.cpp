// The run page: gpsim runs the chip, the page redraws its pins and registers
// about 20 times a second and takes the keys in between.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/console/console.h"
#include "common/platform/board_lock.h"
#include "common/platform/services.h"
#include "common/programmer/core.h"
#include "main/programmer_names.h"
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

// Where the package stands: the left pins' names, their states, the leads,
// the body and its pin numbers, then the right side mirrored.
constexpr int kLeftName = 3;
constexpr int kLeftState = 8;
constexpr int kLeftLead = 14;
constexpr int kBodyLeft = 15;
constexpr int kBodyRight = 31;
constexpr int kRightLead = 32;
constexpr int kRightState = 34;
constexpr int kRightName = 40;
constexpr int kFirstPinRow = 4;
constexpr int kPinRows = 20;  // the 40-pin package fills them

// The registers, the time and the keys, right of the package.
constexpr int kPanel = 47;
constexpr int kPanelValue = 59;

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
    const std::string shown = lines[i].size() > 76 ? lines[i].substr(0, 76) : lines[i];
    PrintAt(services, 8 + static_cast<int>(i), (80 - static_cast<int>(shown.size())) / 2,
            i == 0 ? qd::kLightGreen : qd::kLightCyan, shown);
  }
  const std::string_view key = qd::kPressAnyKeyForMenu;
  PressAnyKey(services, 20, (80 - static_cast<int>(key.size())) / 2, qd::kYellow, key);
}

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
};

// The package: pins 1 to n/2 down the left, the rest up the right.
void DrawPackage(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
  const std::vector<std::string_view> pins = PackagePins(view.device);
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
    const PinLook left_look = LookOf(view.device, left, state);
    const PinLook right_look = LookOf(view.device, right, state);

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

void DrawPanel(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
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
  PrintAt(services, 11, kPanel, qd::kWhite, "W");
  PrintAt(services, 11, kPanel + 2, qd::kLightCyan, registers);
  std::snprintf(registers, sizeof registers, "%02X", state.Status);
  PrintAt(services, 11, kPanel + 6, qd::kWhite, "STATUS");
  PrintAt(services, 11, kPanel + 13, qd::kLightCyan, registers);
  std::snprintf(registers, sizeof registers, "%04X", state.Pc);
  PrintAt(services, 11, kPanel + 17, qd::kWhite, "PC");
  PrintAt(services, 11, kPanel + 20, qd::kLightCyan, registers);

  PanelRow(services, 13, "CYCLES", std::to_string(state.Cycles));
  PanelRow(services, 14, "TIME", SecondsText(SimulatedSeconds(state.Cycles, view.osc_hz)));
  PanelRow(services, 15, "SPEED",
           view.running ? (view.speed.empty() ? kMeasuring : view.speed) : kPaused);
  PanelRow(services, 16, "TIME SCALE", std::string(kTimeScales[view.scale].Text));
  PanelRow(services, 17, "OSCILLATOR", FrequencyText(view.osc_hz));

  qd::PrintLegend(services.screen, 19, kPanel,
                  {{PinColour(PinLook::kOutputHigh), "OUT 1"},
                   {qd::kWhite, " HIGH  "},
                   {PinColour(PinLook::kOutputLow), "OUT 0"},
                   {qd::kWhite, " LOW  "},
                   {PinColour(PinLook::kInputLow), "IN"},
                   {qd::kWhite, " INPUT"}});
  qd::PrintLegend(services.screen, 21, kPanel,
                  {{qd::kYellow, "SPACE"},
                   {qd::kLightCyan, " RUN/PAUSE  "},
                   {qd::kYellow, "S"},
                   {qd::kLightCyan, " STEP  "},
                   {qd::kYellow, "R"},
                   {qd::kLightCyan, " RESET"}});
  qd::PrintLegend(services.screen, 22, kPanel,
                  {{qd::kYellow, "0-7"}, {qd::kLightCyan, " RB0-RB7 INPUT LEVEL"}});
  qd::PrintLegend(services.screen, 23, kPanel,
                  {{qd::kYellow, "+ -"},
                   {qd::kLightCyan, " TIME SCALE  "},
                   {qd::kYellow, "ESC Q"},
                   {qd::kLightCyan, " BACK"}});
  services.screen.Locate(1, 1);
}

void Draw(qd::Services& services, const PageView& view, const qd::run::ChipState& state) {
  DrawPackage(services, view, state);
  DrawPanel(services, view, state);
  services.screen.SetColour(qd::kWhite);
}

bool OnVirtualClock(const qd::Settings& settings) {
  return settings.clock.rfind("virtual", 0) == 0;
}

long OscillatorHz() {
  const char* text = std::getenv(qd::run::kOscVariable);
  if (text == nullptr || *text == '\0') return qd::run::kDefaultOscHz;
  return qd::run::ParseOscHz(text).value_or(qd::run::kDefaultOscHz);
}

// The key as the page takes it: upper case, "" when none came.
std::string Upper(std::string key) {
  return key.size() == 1 ? qd::Upper(key) : key;
}

void RunLoop(qd::Services& services, const qd::pic::Device& device, qd::run::Engine& engine,
             long osc_hz) {
  qd::Clock& clock = *services.clock;
  const bool virtual_clock = OnVirtualClock(services.settings);
  // Headless, or on the virtual clock, every redraw waits for a key (a test
  // script's keys are its frames); in real time the keys are polled between
  // redraws.
  const bool key_per_redraw = virtual_clock || services.settings.Headless();
  PageView view{device, osc_hz, kRealTimeScale, true, ""};
  qd::run::ChipState state = engine.State();

  std::int64_t last_ns = clock.MonotonicNs();
  std::int64_t next_redraw = last_ns + kRedrawNs;
  std::int64_t window_ns = last_ns;
  std::uint64_t window_cycles = state.Cycles;
  std::uint64_t fast_cycles = CyclesIn(kRedrawNs, osc_hz, kTimeScales[kRealTimeScale]) + 1;
  std::array<bool, 8> buttons{};  // every input starts low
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
      if (view.running) resume();
    } else if (key == "S") {
      view.running = false;
      state = engine.Step();
    } else if (key == "R") {
      state = engine.Reset();
    } else if (key == "+" || key == "=") {
      view.scale = std::min(view.scale + 1, kTimeScaleCount - 1);
      if (view.running) resume();
    } else if (key == "-") {
      view.scale = std::max(view.scale - 1, 0);
      if (view.running) resume();
    } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '7') {
      // A button on an RB pin: it counts only while the pin is an input.
      const qd::run::Pin pin{1, key[0] - '0'};
      if ((state.Tris[1] >> pin.Bit & 1) != 0) {
        bool& pressed = buttons[static_cast<std::size_t>(pin.Bit)];
        pressed = !pressed;
        engine.SetInput(pin, pressed);
        state = engine.State();
      }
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
  try {
    qd::run::ChipImage image;
    if (simulated) {
      image =
          qd::run::SimChipImage((std::filesystem::path(settings.root) / "board").string(), *device);
    } else {
      const auto read = ReadBoardChip(state, services);
      if (!read) return;
      image = *read;
      device = image.Device;
    }
    DrawTitle(services, device);
    const auto engine = qd::run::StartGpsim(gpsim, image, osc_hz);
    RunLoop(services, *device, *engine, osc_hz);
  } catch (const qd::BoardRefused&) {
    throw;  // the menu's board-in-use page says so
  } catch (const std::runtime_error& error) {
    Notice(services, device, {kCannotRun, error.what()});
  }
}

void RunPageWithoutReadback(MainState&, qd::Services& services) {
  Notice(services, nullptr, {kNoReadback, kNoReadbackHint});
}

}  // namespace qdmain
