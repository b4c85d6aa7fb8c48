// Runs a real executable of the suite headless, keys in, screen log out.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_drive_root.h"

namespace qdtest {

// One screen of the screen log.
struct Snapshot {
  int number = 0;
  std::string program;
  int rows = 0;
  int cursor_row = 0, cursor_col = 0;
  std::vector<std::string> text;     // each row as logged (UTF-8, 80 characters)
  std::vector<std::string> colours;  // each row's 80 hexadecimal digits

  // len characters of a row from a column (both from 1); characters above 127
  // come back as their UTF-8 form.
  std::string Text(int row, int col, int len) const;
  // The colour of a cell (row and column from 1), -1 outside the screen.
  int Colour(int row, int col) const;
  // The whole row with its trailing blanks removed.
  std::string Row(int row) const;
};

struct ScenarioOptions {
  std::string program = "qd";  // file name in the build's bin folder
  std::vector<std::string> args;
  std::string keys;            // key notation, on standard input
  // The drive root; empty: a fresh temporary one, kept in the result.
  std::string root;
  // Added to (or, with an empty value, removed from) the environment, after the
  // scenario's own settings: headless, virtual clock, simulated board.
  std::map<std::string, std::string> env;
  int timeout_seconds = 60;
  // The largest file the program may write (RLIMIT_FSIZE, as ulimit -f sets
  // it), in bytes; 0 for no limit.
  long long file_size_limit = 0;
};

struct ScenarioResult {
  int status = -1;         // exit status, 128 + signal when killed
  bool timed_out = false;  // killed after the timeout (the test has failed already)
  std::string out;         // standard output
  std::string err;         // standard error
  std::vector<Snapshot> snapshots;
  std::string root;        // the drive root used
  std::shared_ptr<TempDriveRoot> temp_root;  // the fresh root, when one was made

  const Snapshot& Last() const;
};

ScenarioResult RunScenario(const ScenarioOptions& options);

// The snapshots of a screen log's text.
std::vector<Snapshot> ParseScreenLog(const std::string& log);

}  // namespace qdtest
