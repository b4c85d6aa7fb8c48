// What the file prompts take from a typed answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qd {

// A typed file, as a prompt whose functions bring their own extension takes it.
struct TypedFile {
  std::string typed;  // the answer after the cut: "C:\ASMCNV\BIG877", "WORK\TEST"
  std::string stem;   // the file's path without extension: "C:\PIC\WORK\TEST"
  std::string name;   // its last name after the cut: "TEST"
};

// The answer (upper-cased by the prompt) is cut at the first "." of its last
// name, so that D:\MY.DIR\X keeps its folder and TEST.ASM gives TEST. A path
// with a drive (C:\ASMCNV\BIG877) stands as typed, one from a drive's root
// (\ASMCNV\BIG877) is on the folder's drive, any other is taken inside
// `folder` (the function's source directory, ending in a backslash). nullopt
// when the cut leaves no name ("..\", ".HEX"): such an answer names no file,
// and never the default, which only an empty answer means.
std::optional<TypedFile> TypedFileName(std::string_view answer, std::string_view folder);

}  // namespace qd
