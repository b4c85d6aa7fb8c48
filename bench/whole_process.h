// What the benchmarks that run whole programs share: a generated assembler
// source in either dialect, and running a program to its end.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace qdbench {

enum class Dialect { kOurs, kGpasm };

// Joins its pieces (appending keeps the compiler's overlap warnings quiet).
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string text;
  (text.append(pieces), ...);
  return text;
}

// One program, line for line, in either dialect: equates, ".ORG 4", GOTO 5,
// ".ORG 5", then instructions with comments, a label every 20 lines and as many
// jumps back to them (past 7FFh too), blank and comment lines and a define.
// Half the lines hold a word, so 16,000 lines fill most of a PIC16F877.
inline std::string GeneratedSource(int line_count, Dialect dialect) {
  const bool ours = dialect == Dialect::kOurs;
  const auto hex = [ours](int value) {
    std::ostringstream text;
    text << (ours ? "$" : "0x") << std::hex << std::uppercase << value;
    return text.str();
  };
  const std::string equ = ours ? ".EQU " : "equ ";
  std::string source;
  int lines = 0;
  const auto add = [&](const std::string& line) {
    source.append(line).append("\r\n");
    ++lines;
  };
  add("; generated benchmark source");
  for (int i = 0; i < 60; ++i) add(Cat("REG", std::to_string(i), ":  ", equ, hex(0x20 + i)));
  add(Cat("W:      ", equ, "0"));
  add(Cat("F:      ", equ, "1"));
  add(Cat("STATUS: ", equ, "3"));
  add(Cat(ours ? "#DEFINE" : "#define", " PAGE1   BSF ", hex(3), ",5"));
  add(ours ? "        .ORG 4" : "        org 4");
  add("        goto 5");
  add(ours ? "        .ORG 5" : "        org 5");
  std::mt19937 random(7);
  int label = 0;
  while (lines < line_count - 1) {
    const int reg = static_cast<int>(random() % 60);
    switch (lines % 20) {
      case 0:
        add(Cat("L", std::to_string(++label), ":   movf REG", std::to_string(reg), ",W ; load it"));
        break;
      case 7:
        add(Cat("        goto L", std::to_string(1 + random() % label)));
        break;
      case 3: case 5: case 9: case 11: case 15: case 19:
        add("");
        break;
      case 2: case 4: case 6: case 13:
        add("; a comment line, with commas, and more");
        break;
      case 17:
        add("        PAGE1");
        break;
      default:
        add(Cat("        decfsz REG", std::to_string(reg), ",F    ; count down"));
    }
  }
  add(ours ? "        .END" : "        end");
  return source;
}

// Runs a program with its standard input from a file and its output thrown
// away; the exit status, or -1.
inline int Spawn(const std::vector<std::string>& argv, const std::filesystem::path& input,
          const std::vector<std::string>& extra_env) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_text = extra_env;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  std::vector<char*> env, args;
  for (auto& text : env_text) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_text = argv;
  for (auto& text : arg_text) args.push_back(text.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qdbench
