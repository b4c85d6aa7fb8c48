#include "common/platform/folder_sweep.h"

#include <filesystem>
#include <vector>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/platform/keys_files.h"
#include "common/workfiles/workfiles.h"

namespace qd {

void SweepFoldersWritten(const Settings& settings) {
  RuntimeErrors quiet;  // no handler: what cannot be read is passed over
  Drive drive(settings.root, quiet);
  Files files(drive, quiet);
  std::vector<std::filesystem::path> folders = FoldersWritten(files);
  folders.push_back(std::filesystem::path(settings.root) / "board");
  for (const auto& folder : folders) RemoveStrayTemporaries(folder);
  RemoveStrayKeysFiles(settings.root);
}

}  // namespace qd
