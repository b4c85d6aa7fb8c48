// Run-time errors with their classic numbers, and the one handler per program
// that decides, number by number, what happens when a service fails.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qd {

// The classic run-time error numbers the programs act on.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kDivisionByZero = 11,
  kTypeMismatch = 13,
  kDeviceFault = 25,
  kOutOfPaper = 27,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// What a program's handler decides for one error.
enum class ErrorAction {
  kResume,  // go on with the next statement; the failing service has no effect
  kUnwind,  // leave the current statement: RuntimeError is thrown to the program's top
};

// Thrown when the handler does not resume. A program's top level catches it and
// does what its handler chose (show its error screen, start another program).
struct RuntimeError {
  int number;
};

class RuntimeErrors {
 public:
  using Handler = std::function<ErrorAction(int number)>;

  // Installs the program's handler; without one every error unwinds.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }

  // Reports a failing service. Returns when the handler resumes (the caller then
  // returns its no-effect value: an empty line, a zero, nothing written);
  // throws RuntimeError otherwise.
  void Raise(int number) { Raise(number, {}); }
  // The same for a service that knows the file it failed on (a DOS path).
  void Raise(int number, std::string_view file);
  // Reports a failure that no handler may pass over (an output that cannot be
  // opened: going on would claim a file that was never written); always throws.
  [[noreturn]] void Fail(int number, std::string_view file = {});

  // The number of the last error raised (0 before any).
  int Last() const { return last_; }
  // The file the last error was raised on; "" when its service named none.
  const std::string& LastFile() const { return last_file_; }

 private:
  Handler handler_;
  int last_ = 0;
  std::string last_file_;
};

}  // namespace qd
