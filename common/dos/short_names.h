// The names DOS shows: short (8.3) names, the aliases of longer host names,
// and the name a replaced file is kept under.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qd {

// Whether DOS can show a host name as it stands (in any case): 1-8
// characters, optionally a dot and 1-3 more, of the characters DOS allows.
bool IsDosName(std::string_view name);

// A folder entry as DOS shows it.
struct ShortName {
  std::string dos_name;   // upper case: "QDTEST1.ASM", or an alias "MY_7QK~1.HEX"
  std::string host_name;  // as it stands on the disk
};

// What DOS shows of a folder's host names, in their order: a DOS name as it
// stands, upper-cased; a longer one (MY_PROG-1.HEX) as an alias of the first
// three characters of its name that DOS allows, three characters of a hash of
// the name, "~1" and the first three characters of its extension
// (MY_7QK~1.HEX). The alias comes from the host name alone, so it names the
// same file from run to run whatever else the folder holds; only when it
// would be the name of another entry does the digit count on (~2, ~3, ...,
// in the order of the host names). Hidden names (a leading ".") are left out.
std::vector<ShortName> ShortNames(const std::vector<std::string>& host_names);

// The host name of the entry of `folder` that DOS shows as `alias` (in any
// case), when that is an alias of a longer name.
std::optional<std::string> HostNameOfAlias(const std::filesystem::path& folder,
                                           std::string_view alias);

// The name an output's replaced file is kept under: "~" and the first two
// letters of the extension (FULL84.HEX as FULL84.~HE, QDTEST1.TXT as QDTEST1.~TX).
std::string KeptCopyName(std::string_view name);

}  // namespace qd
