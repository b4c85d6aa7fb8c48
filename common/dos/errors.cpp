#include "common/dos/errors.h"

namespace qd {

void RuntimeErrors::Raise(int number) {
  last_ = number;
  if (handler_ && handler_(number) == ErrorAction::kResume) return;
  throw RuntimeError{number};
}

void RuntimeErrors::Fail(int number) {
  last_ = number;
  throw RuntimeError{number};
}

}  // namespace qd
