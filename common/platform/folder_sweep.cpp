#include "common/platform/folder_sweep.h"

#include <filesystem>
#include <vector>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/platform/keys_files.h"
#include "common/platform/port_factory.h"
#include "common/workfiles/workfiles.h"

namespace qd {

void SweepFoldersWritten(const Settings& settings, bool temporaries) {
  RuntimeErrors quiet;  // no handler: what cannot be read is passed over
  Drive drive(settings.root, quiet);
  Files files(drive, quiet);
  std::vector<std::filesystem::path> folders = FoldersWritten(files);
  for (const auto& folder : folders) FinishInterruptedSets(folder);
  if (!temporaries) return;
  // A board folder linked out of the root is no folder of ours to sweep.
  if (BoardFolderProblem(settings.root).empty()) folders.push_back(std::filesystem::path(settings.root) / "board");
  for (const auto& folder : folders) RemoveStrayTemporaries(folder);
  RemoveStrayKeysFiles(settings.root);
}

}  // namespace qd
