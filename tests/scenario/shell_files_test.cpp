// qd at home in the shell: installed under a prefix, its manual page and its
// bash completion, and the manual page holding every help text.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scenario.h"
#include "tests/support/temp_drive_root.h"

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = fs::path(QD_TEST_BIN_DIR).parent_path();

struct Shell {
  int status = -1;
  std::string out;
};

// Runs a shell line, its standard output kept (standard error too).
Shell Sh(const std::string& line) {
  Shell result;
  std::FILE* pipe = ::popen((line + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 4096> buffer{};
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
    result.out.append(buffer.data(), got);
  }
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const fs::path& path) {
  std::string quoted = "'";
  return quoted.append(path.string()).append("'");
}

bool HaveMan() { return Sh("command -v man >/dev/null && command -v groff >/dev/null").status == 0; }

// The page as man shows it, in plain ASCII on one line: blanks collapsed, lower case.
std::string Rendered(const fs::path& page) {
  const Shell man = Sh("LC_ALL=C MANWIDTH=200 MAN_KEEP_FORMATTING= man -l " + Quote(page) + " | col -b");
  EXPECT_EQ(man.status, 0) << man.out;
  return man.out;
}

std::string Normal(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  return out;
}

// The completion of a line in plain bash (no rc files, no bash-completion).
std::string Complete(const fs::path& script, const std::string& line, const fs::path& folder) {
  const Shell bash = Sh("cd " + Quote(folder) + " && env -i PATH=/usr/bin:/bin bash --norc --noprofile -c '" +
                         "source \"$0\"; read -ra COMP_WORDS <<< \"$1\"; [[ $1 == *\" \" ]] && COMP_WORDS+=(\"\"); "
                         "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _qd; printf \"%s\\n\" \"${COMPREPLY[@]}\"' " +
                         Quote(script) + " '" + line + "'");
  EXPECT_EQ(bash.status, 0) << bash.out;
  return bash.out;
}

TEST(ShellFiles, InstalledUnderAPrefixQdRunsAndShowsItsPageAndCompletes) {
  qdtest::TempDriveRoot scratch;
  const fs::path prefix = scratch.Path() / "prefix";
  const Shell install = Sh("cmake --install " + Quote(kBuild) + " --prefix " + Quote(prefix));
  ASSERT_EQ(install.status, 0) << install.out;
  for (const char* program : {"qd", "qdmain02", "qdprog02", "qdset06", "qddir03"}) {
    EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;
  }
  const Shell version = Sh("env -i PATH=" + Quote(prefix / "bin") + ":/usr/bin:/bin qd --version");
  EXPECT_EQ(version.status, 0) << version.out;
  EXPECT_EQ(version.out.rfind("qd (Quarden) ", 0), 0u) << version.out;
  EXPECT_NE(version.out.find("devices: 16C84 16F84 16F873 16F874 16F876 16F877"), std::string::npos) << version.out;

  const fs::path page = prefix / "share/man/man1/qd.1";
  ASSERT_TRUE(fs::exists(page));
  if (HaveMan()) {
    const std::string shown = Rendered(page);
    EXPECT_NE(shown.find("EXIT STATUS"), std::string::npos);
    EXPECT_NE(shown.find("qd program build/main.hex --chip 16F877 --keep-eeprom"), std::string::npos) << shown;
  }
  const fs::path completion = prefix / "share/bash-completion/completions/qd";
  ASSERT_TRUE(fs::exists(completion));
  fs::create_directories(scratch.Path() / "work" / "sub");
  for (const char* name : {"a.hex", "B.HEX", "c.obj", "notes.txt"}) std::ofstream(scratch.Path() / "work" / name);
  const fs::path work = scratch.Path() / "work";
  EXPECT_EQ(Complete(completion, "qd pro", work), "program\n");
  EXPECT_EQ(Complete(completion, "qd --chip 16F87", work), "16F873\n16F874\n16F876\n16F877\n16F873A\n16F874A\n16F876A\n16F877A\n");
  EXPECT_EQ(Complete(completion, "qd --socket n", work), "none\n");
  EXPECT_EQ(Complete(completion, "qd --pace chip er", work), "erase\n");
  // Files by the command: images for program and verify, HEX for read; folders on the way.
  std::string files = Complete(completion, "qd program ", work);
  for (const char* name : {"a.hex\n", "B.HEX\n", "c.obj\n", "sub\n"}) EXPECT_NE(files.find(name), std::string::npos) << files;
  EXPECT_EQ(files.find("notes.txt"), std::string::npos) << files;
  files = Complete(completion, "qd --root /tmp read ", work);
  EXPECT_NE(files.find("a.hex"), std::string::npos) << files;
  EXPECT_EQ(files.find("c.obj"), std::string::npos) << files;
  const std::string options = Complete(completion, "qd program a.hex --k", work);
  EXPECT_EQ(options, "--keep-eeprom\n");
  EXPECT_EQ(Complete(completion, "qd verify a.hex --k", work), "\n");  // nothing
}

// Every text `qd --help` and `qd COMMAND --help` give stands in the manual page.
TEST(ShellFiles, TheManualPageHoldsEveryHelpText) {
  const fs::path page = kBuild / "share/man/man1/qd.1";
  ASSERT_TRUE(fs::exists(page));
  if (!HaveMan()) GTEST_SKIP() << "man or groff is not installed";
  const std::string shown = Normal(Rendered(page));
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  for (const char* command : {"program", "verify", "read", "erase", "run"}) helps.push_back({command, "--help"});
  for (const auto& args : helps) {
    qdtest::ScenarioOptions options;
    options.args = args;
    const auto help = qdtest::RunScenario(options);
    ASSERT_EQ(help.status, 0);
    // Paragraphs: the texts under an option's line (indented six), and the
    // blocks between blank lines; option lines and usage lines are the tags.
    std::vector<std::string> paragraphs(1);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      const bool tag = line.rfind("  -", 0) == 0 || line.rfind("usage:", 0) == 0 || line.rfind("       qd", 0) == 0 ||
                       line == "Options:" || line.rfind("        ", 0) == 0 || (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ');
      if (line.empty() || tag) {
        paragraphs.emplace_back();
        // "--pace seed|chip      with qd program and qd erase": the text after the tag.
        const std::size_t with = line.find(" with qd ");
        if (tag && with != std::string::npos && line.rfind("  -", 0) == 0) paragraphs.back() = line.substr(with);
        continue;
      }
      if (line.rfind(" ", 0) != 0 && !paragraphs.back().empty() && paragraphs.back().rfind(" with", 0) == 0) {
        paragraphs.emplace_back();
      }
      paragraphs.back() += " " + line;
    }
    for (std::string paragraph : paragraphs) {
      paragraph = Normal(paragraph);
      if (paragraph.empty() || paragraph.find("qd command --help says more") != std::string::npos ||
          paragraph.find("test hook") != std::string::npos || paragraph.rfind("runs the quarden workbench", 0) == 0) {
        continue;
      }
      if (paragraph.rfind("exit status: ", 0) == 0) {
        // In the page a table: each status's meaning on its own.
        std::istringstream statuses(paragraph.substr(13));
        for (std::string status; std::getline(statuses, status, ';');) {
          status = Normal(status);
          while (!status.empty() && status.front() == ' ') status.erase(0, 1);
          status = status.substr(status.find(' ') + 1);
          EXPECT_NE(shown.find(status), std::string::npos) << args[0] << ": " << status;
        }
        continue;
      }
      EXPECT_NE(shown.find(paragraph), std::string::npos) << args[0] << ": " << paragraph;
    }
  }
}

}  // namespace
