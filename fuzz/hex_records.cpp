// The HEX record reader over any text as the HEX file, in both of its modes:
// bit 0 of the first byte picks the mode, the rest is the file. With bit 1 set
// the rest is an .OBJ image instead: the record writer's lines for it, read
// back by the conversion, give the image again (an odd last byte with its
// low byte 0) and the CR LF that ends an .OBJ.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

#include "common/dos/errors.h"
#include "common/platform/services.h"
#include "common/platform/system.h"
#include "fuzz/fuzz_root.h"
#include "main/hex/hexconv.h"
#include "main/state.h"

namespace {

constexpr char kHexPath[] = "C:\\PIC\\IN.HEX";
constexpr char kImagePath[] = "C:\\PIC\\OUT.OBJ";

std::unique_ptr<qd::Services> services;

qd::Services& TheServices() {
  // Keys for every stop report a run may show; made anew once they run out.
  if (!services) services = qd::MakeTestServices("QDMAIN02", qdfuzz::FuzzRoot().string(), std::string(4096, ' '));
  return *services;
}

int RoundTrip(const uint8_t* data, size_t size) {
  // Locations 4 to 8191 hold the image.
  const std::size_t limit = qdmain::kHighestProgramByteAddress + 1 - 8;
  std::string image(reinterpret_cast<const char*>(data), std::min(size, limit));
  qd::Services& s = TheServices();
  std::error_code ignored;
  std::filesystem::remove(qdfuzz::FuzzRoot() / "C" / "PIC" / "OUT.OBJ", ignored);
  s.files.RewriteLines(kHexPath, qd::programmer::HexRecordLines(image));
  qdmain::MainState state;
  const qd::programmer::HexResult result = qdmain::ConvertHexRecords(state, s, kHexPath, kImagePath, qd::programmer::HexMode::kConversion);
  if (image.size() % 2 != 0) image += '\0';
  std::ifstream in(qdfuzz::FuzzRoot() / "C" / "PIC" / "OUT.OBJ", std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty image converts to nothing, and no file is written for it.
  const auto expected = image.empty() ? qd::programmer::HexOutcome::kNoProgramWords : qd::programmer::HexOutcome::kFinished;
  if (result.Outcome != expected || !result.HighAddressLine.empty() ||
      read != (image.empty() ? image : image + "\r\n")) {
    std::abort();
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 2) != 0) return RoundTrip(data + 1, size - 1);
  const auto mode = (data[0] & 1) != 0 ? qd::programmer::HexMode::kTemporaryImage : qd::programmer::HexMode::kConversion;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto pic = qdfuzz::FuzzRoot() / "C" / "PIC";
  std::ofstream(pic / "IN.HEX", std::ios::binary | std::ios::trunc) << text;

  qdmain::MainState state;
  qd::Services& s = TheServices();
  try {
    const qd::programmer::HexResult result = qdmain::ConvertHexRecords(state, s, kHexPath, kImagePath, mode);
    if (result.Outcome == qd::programmer::HexOutcome::kFinished) {
      // Every byte the counter passed is in the image, and nothing else but
      // the CR LF that ends an .OBJ.
      std::ifstream image(pic / "OUT.OBJ", std::ios::binary | std::ios::ate);
      const bool obj = mode == qd::programmer::HexMode::kConversion;
      const long start = obj ? 8 : 0;
      if (static_cast<long>(image.tellg()) != result.PositionCounter - start + (obj ? 2 : 0)) std::abort();
      // The counter stops at a word's end; the last record may start at the
      // highest address and carry up to 255 bytes.
      if (result.PositionCounter % 2 != 0 || result.PositionCounter > qdmain::kHighestProgramByteAddress + 1 + 256) {
        std::abort();
      }
    }
    if (!result.HighAddressLine.empty()) (void)qd::programmer::HighAddressText(result.HighAddressLine);
  } catch (const qd::RuntimeError&) {
    s.files.CloseAll();
  } catch (const qd::ProgramExit&) {
    services.reset();
  }
  return 0;
}
