// The listing on the screen, apart from the file services so that programs
// and tests that never list need no screen.
#include <algorithm>
#include <string>
#include <vector>

#include "common/dos/files.h"
#include "common/screen/screen.h"

namespace qd {

namespace {

constexpr std::size_t kListingColumns = 4;
constexpr std::size_t kListingField = 18;
constexpr char kBytesFree[] = " Bytes free";

}  // namespace

bool Files::PrintListing(std::string_view pattern, Screen& screen, std::size_t most_entries) {
  std::string dos_folder;
  unsigned long long bytes_free = 0;
  std::vector<std::string> fields = Listing(pattern, &dos_folder, &bytes_free);
  if (fields.empty()) return false;
  const bool cut = fields.size() > most_entries;
  if (cut) fields.resize(most_entries);
  screen.Print(dos_folder);
  for (std::size_t n = 0; n < fields.size(); ++n) {
    std::string field = fields[n];
    field.resize(std::max(field.size(), kListingField), ' ');
    screen.Print(field, false);
    if (n % kListingColumns == kListingColumns - 1) screen.Print("");
  }
  if (fields.size() % kListingColumns != 0) screen.Print("");
  std::string free_row(1, ' ');
  free_row.append(std::to_string(bytes_free)).append(kBytesFree);
  screen.Print(free_row);
  return cut;
}

}  // namespace qd
