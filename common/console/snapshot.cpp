// The screen log's snapshot of a screen, and the framebuffer as a PNG picture.
#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "common/console/console.h"
#include "common/screen/screen.h"

namespace qd {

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
      out.push_back(kHexDigits[cell.ch == 0 ? 0 : cell.colour & 15]);
    }
    out.push_back('\n');
  }
  return out;
}

bool WriteScreenPng(const Screen& screen, const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"),
                                                       &std::fclose);
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }

  const auto& palette = DisplayPalette();
  const std::vector<std::uint8_t>& pixels = screen.Pixels();
  std::vector<png_byte> rgb(static_cast<std::size_t>(Screen::kWidth) * Screen::kHeight * 3);
  for (std::size_t i = 0; i < rgb.size() / 3 && i < pixels.size(); ++i) {
    const auto& colour = palette[pixels[i] & 15];
    rgb[i * 3] = colour[0];
    rgb[i * 3 + 1] = colour[1];
    rgb[i * 3 + 2] = colour[2];
  }
  std::vector<png_bytep> row_pointers(Screen::kHeight);
  for (int y = 0; y < Screen::kHeight; ++y) {
    row_pointers[static_cast<std::size_t>(y)] =
        rgb.data() + static_cast<std::size_t>(y) * Screen::kWidth * 3;
  }

  // libpng reports its failures by jumping back here; nothing above owns
  // anything that the jump would leak but the png structures themselves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, Screen::kWidth, Screen::kHeight, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, row_pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file.get()) == 0;
}

}  // namespace qd
