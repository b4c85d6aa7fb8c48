// The screen log's snapshot of a screen, and the framebuffer as a PNG picture.
#ifndef QD_PNG_LINKED
#include <dlfcn.h>
#endif
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

#include "common/console/console.h"
#include "common/screen/screen.h"

namespace qd {

// Turns a screen into two records: a text dump of its character cells and an RGB picture of its
// pixels. The text form walks the cells twice, once for characters and once for colours, and
// returns a string. The picture form maps the pixels through the display palette and passes the
// rows to libpng through a table of calls, which is filled by the linker or by loading the library
// at the first picture. Without that table no file is opened and the caller gets false.
std::string FormatSnapshot(const Screen& screen, int number, const std::string& program) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  const int rows = screen.Rows();
  std::string out = "@@ screen " + std::to_string(number) + " " + program +
                    " rows=" + std::to_string(rows) +
                    " cursor=" + std::to_string(screen.CursorRow()) + "," +
                    std::to_string(screen.CursorColumn()) + "\n";
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const std::uint8_t ch = screen.CellAt(row, column).ch;
      // Code 0 marks an empty cell and becomes a space, so that later columns keep their place.
      if (ch == 0) {
        out.push_back(' ');
      } else if (ch >= 32 && ch < 127) {
        out.push_back(static_cast<char>(ch));
      } else {
        AppendUtf8(out, Cp437ToUnicode(ch));
      }
    }
    out.push_back('\n');
  }
  out += "@@ colours\n";
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Screen::Cell& cell = screen.CellAt(row, column);
      // One digit for each cell, in line with the text above: colour 14 gives E. An empty cell
      // gives 0 whatever colour it holds, and the mask keeps the index within the 16 digits.
      out.push_back(kHexDigits[cell.ch == 0 ? 0 : cell.colour & 15]);
    }
    out.push_back('\n');
  }
  return out;
}

namespace {

// Where the programs are linked with shared libraries, libpng is loaded when
// the first picture is written, not at every start: only runs with PNG
// snapshots asked for need it.
struct PngLibrary {
  // Taking each type from png.h keeps the pointers in step with the header's prototypes.
  decltype(&png_create_write_struct) create_write_struct = nullptr;
  decltype(&png_create_info_struct) create_info_struct = nullptr;
  decltype(&png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&png_init_io) init_io = nullptr;
  decltype(&png_set_IHDR) set_IHDR = nullptr;
  decltype(&png_write_info) write_info = nullptr;
  decltype(&png_write_image) write_image = nullptr;
  decltype(&png_write_end) write_end = nullptr;
};

#ifdef QD_PNG_LINKED
// Linked in: the library's own calls.
const PngLibrary* Png() {
  // Filled by position, so this order must match the order of the fields.
  static const PngLibrary png{&png_create_write_struct, &png_create_info_struct,
                              &png_destroy_write_struct, &png_set_longjmp_fn, &png_init_io,
                              &png_set_IHDR, &png_write_info, &png_write_image, &png_write_end};
  return &png;
}
#else
#define QD_PNG_TEXT(x) #x
// The extra step expands the version macro before # quotes it; quoting directly would put the
// macro's name into the file name.
#define QD_PNG_NUMBER(x) QD_PNG_TEXT(x)
// The name follows the header compiled against: with both numbers 16 it is libpng16.so.16.
constexpr char kPngLibrary[] =
    "libpng" QD_PNG_NUMBER(PNG_LIBPNG_VER_DLLNUM) ".so." QD_PNG_NUMBER(PNG_LIBPNG_VER_SONUM);

// The library's calls, or null when it cannot be loaded.
const PngLibrary* Png() {
  // Runs once, and a failure is remembered too: later pictures get null without another attempt to
  // load.
  static const PngLibrary* const loaded = []() -> const PngLibrary* {
    void* handle = ::dlopen(kPngLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      // Said once; each picture not written is reported by its caller.
      const char* why = ::dlerror();
      std::fprintf(stderr, "PNG snapshots need %s: %s\n", kPngLibrary, why != nullptr ? why : "not found");
      return nullptr;
    }
    // Static, because the returned pointer outlives this lambda.
    static PngLibrary png;
    bool found = true;
    // Casts each symbol to its field's own type; one missing symbol leaves found false for good.
    const auto take = [handle, &found](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(handle, name));
      found = found && call != nullptr;
    };
    take(png.create_write_struct, "png_create_write_struct");
    take(png.create_info_struct, "png_create_info_struct");
    take(png.destroy_write_struct, "png_destroy_write_struct");
    take(png.set_longjmp_fn, "png_set_longjmp_fn");
    take(png.init_io, "png_init_io");
    take(png.set_IHDR, "png_set_IHDR");
    take(png.write_info, "png_write_info");
    take(png.write_image, "png_write_image");
    take(png.write_end, "png_write_end");
    return found ? &png : nullptr;
  }();
  return loaded;
}
#endif

}  // namespace

bool WriteScreenPng(const Screen& screen, const std::string& path) {
  const PngLibrary* lib = Png();
  if (lib == nullptr) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  // Gives null when the loaded library's version does not suit the header's. With no handlers
  // passed, errors take libpng's default path, which ends in the jump set up below.
  png_structp png = lib->create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = lib->create_info_struct(png);
  if (info == nullptr) {
    lib->destroy_write_struct(&png, nullptr);
    return false;
  }

  const auto& palette = DisplayPalette();
  const std::vector<std::uint8_t>& pixels = screen.Pixels();
  std::vector<png_byte> rgb(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3);
  // Stops at the shorter of the two buffers; pixels not supplied stay black from the zeroed
  // vector.
  for (std::size_t i = 0; i < rgb.size() / 3 && i < pixels.size(); ++i) {
    const auto& colour = palette[pixels[i] & 15];
    rgb[i * 3] = colour[0];
    rgb[i * 3 + 1] = colour[1];
    rgb[i * 3 + 2] = colour[2];
  }
  // These point into rgb, which must not be resized until the image is written.
  std::vector<png_bytep> row_pointers(Screen::kHeight);
  for (int y = 0; y < Screen::kHeight; ++y) {
    row_pointers[static_cast<std::size_t>(y)] =
        rgb.data() + static_cast<std::size_t>(y) * Screen::kWidth * 3;
  }

  // libpng reports its failures by jumping back here; nothing above owns
  // anything that the jump would leak but the png structures themselves.
  // (png_jmpbuf, through the loaded library.)
  if (setjmp(*lib->set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
    // png and info are not changed after setjmp, so their values still hold here; the file closes
    // itself on return.
    lib->destroy_write_struct(&png, &info);
    return false;
  }
  lib->init_io(png, file.get());
  lib->set_IHDR(png, info, Screen::kWidth, Screen::kHeight, 8, PNG_COLOR_TYPE_RGB,
                PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  lib->write_info(png, info);
  lib->write_image(png, row_pointers.data());
  lib->write_end(png, nullptr);
  lib->destroy_write_struct(&png, &info);
  // Buffered bytes may fail only now, on a full disk for example, and the closing deleter discards
  // the result of fclose.
  return std::fflush(file.get()) == 0;
}

}  // namespace qd
