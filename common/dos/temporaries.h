// The hidden temporaries outputs are written to before they replace their
// targets: their names, their making, and the sweep of those a killed
// process left behind.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace qd {

// Outputs are written to hidden temporaries beside their targets
// (".NAME.qd-PID-N"). A process killed during a rewrite leaves its temporary
// behind: this removes those of `folder` whose process is gone, or is the one
// calling (meant for a program's start, when it has none of its own yet: a
// program before it in the same process closed all of its files). Links so
// named go too; folders stay. The number removed.
std::size_t RemoveStrayTemporaries(const std::filesystem::path& folder);

// Creates a new file for writing beside `target` under such a temporary name
// of this process, exclusively: a name that is taken, by a link too, is never
// opened but passed over. Null (errno set) when none can be made.
std::FILE* CreateTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& temporary);

}  // namespace qd
