// The engine: gpsim, as Debian ships it, driven through its command line over
// a socket. Its set-up comes in a command file at start, with macros for the
// requests the runs repeat (gpsim echoes what it is sent a byte at a time, so
// a request is kept to a few bytes); each request ends in an echo of a
// marker, and the reply is everything gpsim prints up to the marker's line.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "common/run/run.h"
#include "common/text/text.h"

namespace qd::run {

namespace {

// How long a request may take before gpsim counts as not answering: this
// long, and more for its cycles at a pace far under the tens of millions a
// second gpsim keeps.
constexpr int kBaseTimeoutMs = 30'000;
constexpr std::uint64_t kCyclesPerTimeoutMs = 2'000;
// The largest cycle count one request asks for: gpsim takes numbers of this
// size whatever its build.
constexpr std::uint64_t kMaxCyclesPerRequest = 1'000'000'000;
// The outside world's drive on a pin held low or high (a closed button), and
// the resistance that leaves it open: far above the pin's own input, so that
// the pin floats as it does with nothing on it.
constexpr char kDriveOhms[] = "2000";
constexpr char kOpenOhms[] = "1e12";
// The reply's end, and the macros of the command file: the state (after a
// line of its own: a run's reply does not end its last line), a run to a
// cycle break, and a step.
constexpr char kMarker[] = "@@qd@@";
constexpr char kEndRequest[] = "echo @@qd@@\n";
constexpr char kStateMacro[] = "qds";
constexpr char kRunMacro[] = "qdr";
constexpr char kStepMacro[] = "qdt";

// The line "name = 0x1f" of a reply: its value, or -1.
long long ValueOf(const std::vector<std::string>& lines, std::string_view name) {
  const std::string head = std::string(name) + " = 0x";
  for (const std::string& line : lines) {
    if (line.rfind(head, 0) == 0) return std::strtoll(line.c_str() + head.size(), nullptr, 16);
  }
  return -1;
}

// The cycle counter's line, "1000 = 0x000003E8": its value, or -1.
long long CyclesOf(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const std::size_t equals = line.find(" = 0x");
    if (equals == 0 || equals == std::string::npos) continue;
    if (line.find_first_not_of("0123456789") != equals) continue;
    return std::strtoll(line.c_str(), nullptr, 10);
  }
  return -1;
}

// The rows of gpsim's dump, "0020:  00 01 ...": every byte by its address.
std::vector<std::uint8_t> DumpBytes(const std::vector<std::string>& lines, std::size_t size) {
  std::vector<std::uint8_t> bytes(size, 0);
  for (const std::string& line : lines) {
    if (line.size() < 6 || line[4] != ':') continue;
    if (line.substr(0, 4).find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) continue;
    std::size_t address = std::strtoul(line.substr(0, 4).c_str(), nullptr, 16);
    std::istringstream values(line.substr(5));
    for (int i = 0; i < 16; ++i, ++address) {
      std::string value;
      if (!(values >> value) || value.size() != 2) break;
      if (value != "--" && address < size)
        bytes[address] = static_cast<std::uint8_t>(std::strtoul(value.c_str(), nullptr, 16));
    }
  }
  return bytes;
}

class TempFolder {
 public:
  TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qd-run-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw EngineError(std::string("cannot make a folder for gpsim's image: ") +
                        std::strerror(errno));
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw EngineError("cannot write gpsim's file " + path);
}

class GpsimEngine final : public Engine {
 public:
  GpsimEngine(const std::string& gpsim_path, const ChipImage& image, long osc_hz)
      : device_(*image.Device) {
    // gpsim reads the image and its set-up from files, before it takes the
    // first request; they go as soon as it has answered.
    TempFolder folder;
    const std::string hex_path = folder.Path() + "/chip.hex";
    const std::string setup_path = folder.Path() + "/setup.stc";
    WriteFile(hex_path, ImageHex(image));
    // A reset (the watchdog's, say) is part of the run, not a place to halt.
    WriteFile(setup_path, "frequency " + std::to_string(osc_hz) + "\n" + ProcessorName(device_) +
                              ".BreakOnReset = false\n" + Macros(device_));
    Spawn(gpsim_path, hex_path, setup_path);
    try {
      std::vector<std::string> lines = Request(std::string(kStateMacro) + "\n", 0);
      if (ValueOf(lines, "pc") < 0 || CyclesOf(lines) < 0) {
        std::string said;
        for (const std::string& line : lines) said += line.empty() ? "" : " " + line;
        throw EngineError("gpsim did not take the chip image:" + said.substr(0, 200));
      }
      state_ = Parse(lines);
      counter_ = state_.Cycles;
    } catch (...) {
      Shutdown();
      throw;
    }
  }

  ~GpsimEngine() override { Shutdown(); }

  GpsimEngine(const GpsimEngine&) = delete;
  GpsimEngine& operator=(const GpsimEngine&) = delete;

  // Nothing of gpsim's is kept, so it is not asked to quit and wound down:
  // its whole process group goes at once (gpsim leads its own), so that
  // nothing it started stays behind either.
  void Shutdown() {
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

  ChipState Advance(std::uint64_t cycles) override {
    // `counter_` is gpsim's cycle counter. It is one ahead of the count shown
    // when a single cycle was asked for before a two-cycle instruction: a
    // cycle break cannot be set on the present cycle, so that cycle is a
    // step, and the chip shows what the instruction's first cycle did.
    const std::uint64_t target = state_.Cycles + cycles;
    bool broke = false;
    while (counter_ < target && !broke) {
      const std::uint64_t left = std::min(target - counter_, kMaxCyclesPerRequest);
      const std::uint64_t before = counter_;
      std::vector<std::string> lines;
      if (left == 1) {
        lines = Request(std::string(kStepMacro) + "\n", 1);
      } else {
        // A cycle break halts after the cycle it names, so it is set one
        // short. It is always ahead of the counter the last reply gave, so
        // gpsim never passes over it (it would run on until the request's
        // time is up). One left by an earlier run that a breakpoint ended
        // may halt this one early: the loop goes on from there.
        lines = Request(std::string(kRunMacro) + " " + std::to_string(before + left - 1) + "\n", left);
        for (const std::string& line : lines) {
          if (line.find("ignored") != std::string::npos)
            throw EngineError("gpsim refused a cycle break: " + line);
          if (line.find("Execution at") != std::string::npos && !breakpoints_.empty())
            broke = true;
        }
      }
      state_ = Parse(lines);
      counter_ = state_.Cycles;
      if (counter_ <= before) throw EngineError("gpsim stopped running the chip");
    }
    if (!broke) state_.Cycles = target;
    state_.AtBreakpoint = broke;
    return state_;
  }

  ChipState Step() override {
    // Inside a two-cycle instruction, its second cycle is already in gpsim's
    // counter: the step is done.
    if (counter_ > state_.Cycles) {
      state_.Cycles = counter_;
    } else {
      state_ = Parse(Request(std::string(kStepMacro) + "\n", 2));
      counter_ = state_.Cycles;
    }
    state_.AtBreakpoint = false;
    return state_;
  }

  ChipState Reset() override {
    state_ = Parse(Request("reset\n" + std::string(kStateMacro) + "\n", 0));
    counter_ = state_.Cycles;
    return state_;
  }

  void SetInput(Pin pin, Level level) override {
    const auto index = static_cast<std::size_t>(pin.Port * 8 + pin.Bit);
    // A pin that nothing has touched stays unconnected in gpsim.
    if (level == Level::kOpen && !attached_[index]) return;
    std::string commands;
    if (!modules_loaded_) commands += "module library libgpsim_modules.so\n";
    modules_loaded_ = true;
    if (!attached_[index]) commands += AttachCommands(pin);
    attached_[index] = true;
    const std::string name = LevelName(pin);
    commands += name + ".voltage = " + (level == Level::kHigh ? "5.0" : "0.0") + "\n" + name +
                ".resistance = " + (level == Level::kOpen ? kOpenOhms : kDriveOhms) + "\n";
    const std::uint64_t shown = state_.Cycles;
    state_ = Parse(Request(commands + kStateMacro + "\n", 0));
    state_.Cycles = shown;
  }

  void SetBreakpoint(std::uint16_t address, bool on) override {
    const auto found = breakpoints_.find(address);
    if (on == (found != breakpoints_.end())) return;
    if (!on) {
      Request("clear " + std::to_string(found->second) + "\n" + kEndRequest, 0);
      breakpoints_.erase(found);
      return;
    }
    // gpsim numbers its breakpoints; the listing says which is this one.
    char hex[16];
    std::snprintf(hex, sizeof hex, "(0x%x)", address);
    const std::vector<std::string> lines =
        Request("break e " + std::to_string(address) + "\nbreak\n" + kEndRequest, 0);
    int number = -1;
    for (const std::string& line : lines) {
      if (line.find("Execution at") == std::string::npos || line.find(hex) == std::string::npos)
        continue;
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos && colon > 0 &&
          line.find_first_not_of(" 0123456789") == colon)
        number = std::atoi(line.c_str());
    }
    if (number < 0) throw EngineError("gpsim did not take a breakpoint at " + std::to_string(address));
    breakpoints_[address] = number;
  }

  ChipState State() override { return state_; }

  std::vector<std::uint8_t> FileRegisters() override {
    return DumpBytes(Request(std::string("dump\n") + kEndRequest, 0), kFileRegisterCount);
  }

  std::vector<std::uint8_t> Eeprom() override {
    return DumpBytes(Request(std::string("dump e\n") + kEndRequest, 0),
                     static_cast<std::size_t>(device_.EepromBytes));
  }

 private:
  // The macros: the state is the registers the page and the state line
  // show, those of the chip's own ports only.
  static std::string Macros(const pic::Device& device) {
    std::string macros = std::string(kStateMacro) + " macro\necho\ncycles\npc\nW\nstatus\n";
    for (const char* name : {"port", "tris"}) {
      for (int port = 0; port < PortCount(device); ++port)
        macros += name + std::string(1, static_cast<char>('a' + port)) + "\n";
    }
    macros += std::string(kEndRequest) + "endm\n";
    macros += std::string(kRunMacro) + " macro n\nbreak c n\nrun\n" + kStateMacro + "\nendm\n";
    macros += std::string(kStepMacro) + " macro\nstep 1\n" + kStateMacro + "\nendm\n";
    return macros;
  }

  static std::string LevelName(Pin pin) { return "qd_" + Lower(PinName(pin)); }

  // A resistor to a settable voltage on the pin: the outside world, which the
  // chip's own output overrides while the pin is an output.
  static std::string AttachCommands(Pin pin) {
    const std::string level = LevelName(pin);
    const std::string node = level + "_node";
    std::string pin_name = "port";
    pin_name += static_cast<char>('a' + pin.Port);
    pin_name += static_cast<char>('0' + pin.Bit);
    return "module load pullup " + level + "\n" + level + ".voltage = 0.0\n" + level +
           ".resistance = " + kOpenOhms + "\nnode " + node + "\nattach " + node + " " + pin_name +
           " " + level + ".pin\n";
  }

  void Spawn(const std::string& gpsim_path, const std::string& hex_path,
             const std::string& setup_path) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
      throw EngineError(std::string("cannot talk to gpsim: ") + std::strerror(errno));
    }
    const std::string processor = ProcessorName(device_);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(sockets[0]);
      ::close(sockets[1]);
      throw EngineError(std::string("cannot start gpsim: ") + std::strerror(errno));
    }
    if (pid == 0) {
      // gpsim keeps running when its input ends: it goes with the program
      // that started it, however that ends, and takes no Ctrl-C of its own.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::setpgid(0, 0);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::dup2(sockets[1], STDIN_FILENO);
      ::dup2(sockets[1], STDOUT_FILENO);
      ::dup2(sockets[1], STDERR_FILENO);
      ::execl(gpsim_path.c_str(), "gpsim", "-i", "-p", processor.c_str(), "-c",
              setup_path.c_str(), hex_path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Set here as well, so that the group exists before gpsim runs.
    ::setpgid(pid, pid);
    ::close(sockets[1]);
    fd_ = sockets[0];
    pid_ = pid;
  }

  // Sends the commands, which end in the marker's echo (kEndRequest, or a
  // macro's); returns the lines gpsim printed before the marker's line.
  // `cycles` is what the commands run, for the time allowed.
  std::vector<std::string> Request(const std::string& text, std::uint64_t cycles) {
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EngineError("gpsim has ended");
      sent += static_cast<std::size_t>(n);
    }
    const std::string end = std::string("\n") + kMarker + "\n";
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kBaseTimeoutMs + cycles / kCyclesPerTimeoutMs);
    std::size_t found;
    while ((found = buffer_.find(end)) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw EngineError("gpsim does not answer");
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
      if (ready < 0 && errno != EINTR) throw EngineError("gpsim does not answer");
      if (ready <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EngineError("gpsim has ended");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::vector<std::string> lines;
    std::istringstream reply(buffer_.substr(0, found));
    for (std::string line; std::getline(reply, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    buffer_.erase(0, found + end.size());
    return lines;
  }

  ChipState Parse(const std::vector<std::string>& lines) const {
    ChipState state;
    const long long cycles = CyclesOf(lines);
    if (cycles < 0) throw EngineError("gpsim gave no cycle count");
    state.Cycles = static_cast<std::uint64_t>(cycles);
    state.Pc = static_cast<std::uint16_t>(std::max(0LL, ValueOf(lines, "pc")));
    state.W = static_cast<std::uint8_t>(std::max(0LL, ValueOf(lines, "W")));
    state.Status = static_cast<std::uint8_t>(std::max(0LL, ValueOf(lines, "status")));
    for (int port = 0; port < PortCount(device_); ++port) {
      const char letter = static_cast<char>('a' + port);
      const std::uint8_t pins = PortPins(device_, port);
      const auto index = static_cast<std::size_t>(port);
      state.Port[index] = static_cast<std::uint8_t>(
          std::max(0LL, ValueOf(lines, std::string("port") + letter)) & pins);
      state.Tris[index] = static_cast<std::uint8_t>(
          std::max(0LL, ValueOf(lines, std::string("tris") + letter)) & pins);
    }
    return state;
  }

  const pic::Device& device_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string buffer_;
  ChipState state_;
  std::uint64_t counter_ = 0;  // gpsim's cycle counter
  std::array<bool, kMaxPorts * 8> attached_{};
  bool modules_loaded_ = false;
  std::map<std::uint16_t, int> breakpoints_;  // address -> gpsim's number
};

}  // namespace

std::string FindGpsim() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const std::string candidate = folder + "/gpsim";
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

std::unique_ptr<Engine> StartGpsim(const std::string& gpsim_path, const ChipImage& image,
                                   long osc_hz) {
  return std::make_unique<GpsimEngine>(gpsim_path, image, osc_hz);
}

}  // namespace qd::run
