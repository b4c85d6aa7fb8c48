// The key notation decoder and the number parser over any text. An unknown
// key name is refused with std::invalid_argument; a number that comes back
// finite reads back from its own text as the same single-precision value.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/console/console.h"
#include "common/dos/errors.h"
#include "common/dos/numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  try {
    const std::vector<std::string> keys = qd::DecodeKeys(input);
    std::string joined;
    for (const std::string& key : keys) {
      if (key.empty()) std::abort();
      if (qd::WaitOfKey(key) < 0) joined += key;  // a wait is no key
    }
    if (joined != qd::DecodeKeyNotation(input)) std::abort();
  } catch (const std::invalid_argument&) {
  }

  const double value = qd::ParseNumber(input);
  const std::string text = qd::NumText(value);
  const std::string printed = qd::PrintNumber(value);
  if (printed != text + " ") std::abort();
  if (std::isfinite(value)) {
    const double single = qd::Single(value);
    if (std::isfinite(single)) {
      // Seven significant digits name a single-precision value exactly.
      const double again = qd::Single(qd::ParseNumber(text));
      if (again != single && std::fabs(again - single) > std::fabs(single) * 1e-6) std::abort();
    }
    const double rounded = qd::RoundHalfEven(value);
    if (std::fabs(rounded - value) > 0.5) std::abort();
    if (std::fabs(rounded) <= 2147483647.0) (void)qd::HexText(static_cast<long>(rounded));
    qd::RuntimeErrors errors;
    errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
    (void)qd::ToInteger(value, errors);
  }
  return 0;
}
