#include "common/dos/short_names.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <system_error>

#include "common/text/text.h"

namespace fs = std::filesystem;

namespace qd {

namespace {

constexpr std::string_view kSpecial = "!#$%&'()-@^_`{}~";
constexpr std::size_t kAliasPrefix = 3;
constexpr std::size_t kAliasTag = 3;
constexpr int kLastAliasDigit = 9;

bool Allowed(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
         kSpecial.find(c) != std::string_view::npos;
}

// The characters of text that DOS allows, upper-cased, at most `most` of them.
std::string Cleaned(std::string_view text, std::size_t most) {
  std::string out;
  for (const char c : text) {
    if (out.size() == most) break;
    if (Allowed(c)) out += UpperChar(c);
  }
  return out;
}

// FNV-1a: a hash that is the same on every machine and in every run.
std::uint32_t NameHash(std::string_view text) {
  std::uint32_t hash = 2166136261u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

// The alias of a long host name with the digit given. The name's part
// before its last dot is hashed, so that MY_PROG-1.HEX and MY_PROG-1.OBJ share
// their alias's name as they share their own.
std::string Alias(std::string_view host_name, int digit) {
  const std::size_t dot = host_name.rfind('.');
  const std::string_view base = host_name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : host_name.substr(dot + 1);
  static constexpr char kTagDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string alias = Cleaned(base, kAliasPrefix);
  std::uint32_t hash = NameHash(base);
  for (std::size_t i = 0; i < kAliasTag; ++i) {
    alias += kTagDigits[hash % 36];
    hash /= 36;
  }
  alias += '~';
  alias += static_cast<char>('0' + digit);
  const std::string short_ext = Cleaned(ext, 3);
  if (!short_ext.empty()) alias.append(1, '.').append(short_ext);
  return alias;
}

}  // namespace

bool IsDosName(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(base.begin(), base.end(), Allowed) &&
         std::all_of(ext.begin(), ext.end(), Allowed);
}

std::vector<ShortName> ShortNames(const std::vector<std::string>& host_names) {
  std::vector<ShortName> names;
  std::set<std::string> taken;
  std::vector<std::string> long_names;
  for (const std::string& host : host_names) {
    if (IsDosName(host)) {
      taken.insert(Upper(host));
    } else if (!host.empty() && host.front() != '.') {
      long_names.push_back(host);
    }
  }
  std::sort(long_names.begin(), long_names.end());
  std::map<std::string, std::string> aliases;  // of each long host name
  for (const std::string& host : long_names) {
    for (int digit = 1; digit <= kLastAliasDigit; ++digit) {
      std::string alias = Alias(host, digit);
      if (taken.insert(alias).second) {
        aliases.emplace(host, std::move(alias));
        break;
      }
    }
    // Nine long names on one alias is beyond any real folder: the tenth stays hidden.
  }
  for (const std::string& host : host_names) {
    if (IsDosName(host)) {
      names.push_back({Upper(host), host});
      continue;
    }
    if (const auto found = aliases.find(host); found != aliases.end()) {
      names.push_back({found->second, host});
    }
  }
  return names;
}

std::optional<std::string> HostNameOfAlias(const fs::path& folder, std::string_view alias) {
  if (alias.find('~') == std::string_view::npos) return std::nullopt;  // no alias has none
  std::vector<std::string> host_names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    host_names.push_back(it->path().filename().string());
  }
  for (const ShortName& name : ShortNames(host_names)) {
    if (!IsDosName(name.host_name) && EqualIgnoringCase(name.dos_name, alias))
      return name.host_name;
  }
  return std::nullopt;
}

std::string KeptCopyName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  std::string kept(name.substr(0, dot));
  kept += ".~";
  if (dot != std::string_view::npos) kept += name.substr(dot + 1, 2);
  return kept;
}

}  // namespace qd
