/*
 * Records an error's number and file, then throws unless Raise's handler resumes.
 */
#include "common/dos/errors.h"

namespace qd {

void RuntimeErrors::Raise(int number, std::string_view file) {
  // Stored first, so the handler can already read Last() and LastFile().
  last_ = number;
  last_file_ = file;
  if (handler_ && handler_(number) == ErrorAction::kResume) return;
  throw RuntimeError{number};
}

void RuntimeErrors::Fail(int number, std::string_view file) {
  last_ = number;
  last_file_ = file;
  throw RuntimeError{number};
}

}  // namespace qd
