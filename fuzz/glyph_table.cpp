// The character table loader over any bytes as QDTABLE.TXT, read both from
// memory and through the DOS files, then searched and used to read a name
// back from the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "common/dos/drive.h"
#include "common/dos/errors.h"
#include "common/dos/files.h"
#include "common/screen/screen.h"
#include "fuzz/fuzz_root.h"
#include "common/glyphs/glyphs.h"

namespace {

// A search gives 0 or an entry whose rows are the key.
void CheckFound(const qd::GlyphTable& table, std::string_view key) {
  const int found = qd::FindGlyph(table, key);
  if (found < 0 || static_cast<std::size_t>(found) > table.size()) std::abort();
  if (found > 0 && std::string_view(table[static_cast<std::size_t>(found - 1)]).substr(0, qd::kGlyphRows) != key) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qd::GlyphTable table = qd::ParseGlyphTable(bytes);
  for (const std::string& entry : table) {
    if (entry.size() != qd::kGlyphEntrySize) std::abort();
    CheckFound(table, std::string_view(entry).substr(0, qd::kGlyphRows));
  }
  if (bytes.size() >= qd::kGlyphRows) CheckFound(table, std::string_view(bytes).substr(bytes.size() - qd::kGlyphRows));

  // The same table through the file.
  std::ofstream(qdfuzz::FuzzRoot() / "C" / "PIC" / "QDTABLE.TXT", std::ios::binary | std::ios::trunc) << bytes;
  qd::RuntimeErrors errors;
  qd::Drive drive(qdfuzz::FuzzRoot(), errors);
  qd::Files files(drive, errors);
  try {
    if (qd::LoadGlyphTable(files) != table) std::abort();
  } catch (const qd::RuntimeError&) {
  }

  // A name drawn on the 43-row screen, read back with the table.
  qd::Screen screen(43);
  std::string name;
  for (std::size_t i = 0; i < bytes.size() && i < 12; ++i) {
    name += qd::kGlyphCharacters[static_cast<unsigned char>(bytes[i]) % qd::kGlyphCharacters.size()];
  }
  screen.Locate(2, 25);
  screen.Print(name, false);
  const std::string read = qd::RecogniseField(table, screen);
  if (read.size() > static_cast<std::size_t>(qd::kRecogniseFieldCells)) std::abort();
  return 0;
}
