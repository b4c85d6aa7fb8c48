// The readers of the work files the programs hand each other, over any bytes
// as the file: the first byte picks the file (and, in bit 3, whether run-time
// errors resume or unwind), the rest is written as that file in C:\PIC.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/workfiles/workfiles.h"
#include "fuzz/fuzz_root.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr std::array<const char*, 6> kNames = {"QDFILE.TXT", "QDDEFALT.TXT", "QDFACTS.TXT",
                                                        "QDSETUP.TXT", "QDREG.TXT", "QDAUTHOR.TXT"};
  const int which = (data[0] & 7) % static_cast<int>(kNames.size());
  std::ofstream(qdfuzz::FuzzRoot() / "C" / "PIC" / kNames[static_cast<std::size_t>(which)],
                std::ios::binary | std::ios::trunc)
      << std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

  qd::RuntimeErrors errors;
  if ((data[0] & 8) != 0) errors.SetHandler([](int) { return qd::ErrorAction::kResume; });
  qd::Drive drive(qdfuzz::FuzzRoot(), errors);
  qd::Files files(drive, errors);
  try {
    switch (which) {
      case 0: {
        qd::HandOffRecord record;
        qd::ReadHandOffRecord(files, record);
        break;
      }
      case 1: {
        qd::DefaultFileTable defaults;
        qd::ReadDefaultFiles(files, defaults);
        break;
      }
      case 2:
      case 5: {
        qd::FunctionFacts facts;
        qd::LinkSettingValues settings;
        qd::ReadFactsFile(files, which == 2 ? qd::kFactsFile : qd::kAuthorFile, facts, settings);
        break;
      }
      case 3: {
        qd::SetupTables tables;
        qd::ReadSetupTables(files, tables);
        for (const std::string& entry : tables.DecodeTable) {
          if (entry.size() != 9) std::abort();
        }
        break;
      }
      default: {
        qd::RegisterNameTables tables;
        qd::ReadRegisterNames(files, tables);
        // Past the names the file gives, every register has its filler name.
        for (std::size_t i = 12; i < tables.RegisterNames84.size(); ++i) {
          if (tables.RegisterNames84[i].empty()) std::abort();
        }
        for (std::size_t i = 32; i < tables.RegisterNames87.size(); ++i) {
          if (tables.RegisterNames87[i].empty()) std::abort();
        }
        break;
      }
    }
  } catch (const qd::RuntimeError&) {
    files.CloseAll();
  }
  return 0;
}
