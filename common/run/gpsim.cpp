// The engine: gpsim, as Debian ships it, driven through its command line over
// a socket. Each request is a few commands followed by an echo of a marker;
// the reply is everything gpsim prints up to the marker's line.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/run/run.h"
#include "common/text/text.h"

namespace qd::run {

namespace {

// gpsim's name for a processor: "p16f84", ...
std::string ProcessorName(const pic::Device& device) { return std::string(device.GpsimName); }

// How long a request may take before gpsim counts as not answering: this
// long, and more for its cycles at a pace far under the tens of millions a
// second gpsim keeps.
constexpr int kBaseTimeoutMs = 30'000;
constexpr std::uint64_t kCyclesPerTimeoutMs = 2'000;
// The largest cycle count one request asks for: gpsim takes numbers of this
// size whatever its build.
constexpr std::uint64_t kMaxCyclesPerRequest = 1'000'000'000;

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

class GpsimEngine final : public Engine {
 public:
  GpsimEngine(const std::string& gpsim_path, const ChipImage& image, long osc_hz)
      : device_(*image.Device), query_(StateQuery(device_)) {
    // gpsim reads the image from a file; it goes as soon as gpsim has it.
    TempFolder folder;
    const std::string hex_path = folder.Path() + "/chip.hex";
    {
      std::ofstream out(hex_path, std::ios::binary);
      out << ImageHex(image);
      if (!out) throw EngineError("cannot write gpsim's image " + hex_path);
    }
    Spawn(gpsim_path, hex_path);
    try {
      Start(osc_hz);
    } catch (...) {
      Shutdown();
      throw;
    }
  }

  ~GpsimEngine() override { Shutdown(); }

  GpsimEngine(const GpsimEngine&) = delete;
  GpsimEngine& operator=(const GpsimEngine&) = delete;

  void Start(long osc_hz) {
    // A reset (the watchdog's, say) is part of the run, not a place to halt.
    std::string setup = "frequency " + std::to_string(osc_hz) + "\n" + ProcessorName(device_) +
                        ".BreakOnReset = false\nmodule library libgpsim_modules.so\n";
    // A button on each of RB0-RB7, open: the pin held low while it is an input.
    for (int bit = 0; bit < 8; ++bit) setup += AttachCommands({1, bit});
    std::vector<std::string> lines = Request(setup + query_, 0);
    if (ValueOf(lines, "pc") < 0 || CyclesOf(lines) < 0) {
      std::string said;
      for (const std::string& line : lines) said += line.empty() ? "" : " " + line;
      throw EngineError("gpsim did not take the chip image:" + said.substr(0, 200));
    }
    state_ = Parse(lines);
  }

  void Shutdown() {
    if (fd_ >= 0) {
      static const char quit[] = "quit\n";
      (void)::send(fd_, quit, sizeof quit - 1, MSG_NOSIGNAL);
      ::close(fd_);
      fd_ = -1;
    }
    if (pid_ > 0) {
      // A gpsim that does not quit at once is stopped: it never leaves a
      // processor busy behind the workbench.
      for (int tries = 0; tries < 100; ++tries) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  ChipState Advance(std::uint64_t cycles) override {
    const std::uint64_t target = state_.Cycles + cycles;
    while (state_.Cycles < target) {
      const std::uint64_t left = std::min(target - state_.Cycles, kMaxCyclesPerRequest);
      const std::uint64_t before = state_.Cycles;
      // A cycle break halts after the cycle it names, so it is set one short;
      // a single cycle is a step, since a break on the present cycle never comes.
      std::vector<std::string> lines;
      if (left == 1) {
        lines = Request("step 1\n" + query_, 1);
      } else {
        // One request: the break is always ahead of the cycle the last reply
        // gave, so gpsim never passes over it (it would run on until the
        // request's time is up).
        lines = Request("break c " + std::to_string(before + left - 1) + "\nrun\n" + query_, left);
        for (const std::string& line : lines) {
          if (line.find("ignored") != std::string::npos)
            throw EngineError("gpsim refused a cycle break: " + line);
        }
      }
      state_ = Parse(lines);
      if (state_.Cycles <= before) throw EngineError("gpsim stopped running the chip");
    }
    return state_;
  }

  ChipState Step() override {
    state_ = Parse(Request("step 1\n" + query_, 2));
    return state_;
  }

  ChipState Reset() override {
    state_ = Parse(Request("reset\n" + query_, 0));
    return state_;
  }

  void SetInput(Pin pin, bool high) override {
    std::string commands;
    if (pin.Port != 1) {
      const int index = pin.Port * 8 + pin.Bit;
      if (!attached_[static_cast<std::size_t>(index)]) commands += AttachCommands(pin);
      attached_[static_cast<std::size_t>(index)] = true;
    }
    commands += LevelName(pin) + ".voltage = " + (high ? "5.0" : "0.0") + "\n";
    state_ = Parse(Request(commands + query_, 0));
  }

  ChipState State() override { return state_; }

 private:
  // What every request ends with: the registers the page and the state line
  // show, those of the chip's own ports only.
  static std::string StateQuery(const pic::Device& device) {
    std::string query = "cycles\npc\nW\nstatus\n";
    for (const char* name : {"port", "tris"}) {
      for (int port = 0; port < PortCount(device); ++port)
        query += name + std::string(1, static_cast<char>('a' + port)) + "\n";
    }
    return query;
  }

  static std::string LevelName(Pin pin) { return "qd_" + Lower(PinName(pin)); }

  // A resistor to a settable voltage on the pin: the outside world's level,
  // which the chip's own output overrides while the pin is an output.
  static std::string AttachCommands(Pin pin) {
    const std::string level = LevelName(pin);
    const std::string node = level + "_node";
    std::string pin_name = "port";
    pin_name += static_cast<char>('a' + pin.Port);
    pin_name += static_cast<char>('0' + pin.Bit);
    return "module load pullup " + level + "\n" + level + ".voltage = 0.0\nnode " + node +
           "\nattach " + node + " " + pin_name + " " + level + ".pin\n";
  }

  void Spawn(const std::string& gpsim_path, const std::string& hex_path) {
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
      ::execl(gpsim_path.c_str(), "gpsim", "-i", "-p", processor.c_str(), hex_path.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(sockets[1]);
    fd_ = sockets[0];
    pid_ = pid;
  }

  // Sends the commands, then a marker; returns the lines gpsim printed before
  // the marker's line. `cycles` is what the commands run, for the time allowed.
  std::vector<std::string> Request(const std::string& commands, std::uint64_t cycles) {
    const std::string marker = "@@qd " + std::to_string(++requests_) + "@@";
    const std::string text = commands + "echo " + marker + "\n";
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EngineError("gpsim has ended");
      sent += static_cast<std::size_t>(n);
    }
    const std::string end = "\n" + marker + "\n";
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
      char chunk[8192];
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
  const std::string query_;
  int fd_ = -1;
  pid_t pid_ = -1;
  std::string buffer_;
  std::uint64_t requests_ = 0;
  ChipState state_;
  std::array<bool, kMaxPorts * 8> attached_{};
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
