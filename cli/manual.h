// The manual page qd(1) and the bash completion of qd, both made from the
// option and command tables of commands.h at build time, so that neither can
// differ from `qd --help`.
#pragma once

#include <string>
#include <string_view>

namespace qdcli {

// qd.1 in the man macros.
std::string ManPage();

// A bash script defining the completion of qd; it needs no bash-completion
// package.
std::string BashCompletion();

// Text made safe for troff: backslashes, hyphens (as \-, so that options
// can be copied from the page) and a leading dot or quote.
std::string TroffText(std::string_view text);

}  // namespace qdcli
