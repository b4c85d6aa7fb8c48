/*
 * Splits a typed path into its folder part and last name, cuts the name at its first dot, and
 * builds the stem from whatever drive or folder the answer leaves out.
 */
#include "common/dos/typed_name.h"

#include <cctype>

namespace qd {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

std::optional<TypedFile> TypedFileName(std::string_view answer, std::string_view folder) {
  // The last name starts after the last separator, or after a drive's colon (C:TEST).
  std::size_t start = answer.find_last_of("\\/");
  start = start == std::string_view::npos ? (HasDrive(answer) ? 2 : 0) : start + 1;
  std::string_view name = answer.substr(start);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return std::nullopt;

  TypedFile file;
  file.typed = std::string(answer.substr(0, start)).append(name);
  file.name = name;
  if (HasDrive(answer)) {
    file.stem = file.typed;
  } else if (!answer.empty() && IsSeparator(answer.front())) {
    file.stem =
        std::string(HasDrive(folder) ? folder.substr(0, 2) : std::string_view()) + file.typed;
  } else {
    // Joined with no separator added, so the folder must bring its own.
    file.stem = std::string(folder) + file.typed;
  }
  return file;
}

}  // namespace qd
