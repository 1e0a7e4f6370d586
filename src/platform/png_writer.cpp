#include "platform/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "platform/surface.h"

namespace pm {

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng reports errors by longjmp; this keeps the write struct's clean-up in one place.
struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWrite() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  PngWrite(const PngWrite&) = delete;
  PngWrite& operator=(const PngWrite&) = delete;
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};
}  // namespace

bool WritePng(const Surface& surface, const std::filesystem::path& file) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "wb"));
  if (!f || surface.Empty()) return false;
  const int w = surface.Width(), h = surface.Height();
  std::vector<png_byte> rows(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Colour c = surface.Pixel(x, y);  // 0x00BBGGRR
      png_byte* p = &rows[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<png_byte>(c & 0xFF);
      p[1] = static_cast<png_byte>((c >> 8) & 0xFF);
      p[2] = static_cast<png_byte>((c >> 16) & 0xFF);
    }
  }
  std::vector<png_bytep> rowPointers(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rowPointers[static_cast<size_t>(y)] = &rows[static_cast<size_t>(y) * w * 3];

  PngWrite write;
  if (write.png == nullptr || write.info == nullptr) return false;
  if (setjmp(png_jmpbuf(write.png))) return false;
  png_init_io(write.png, f.get());
  png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write.png, write.info);
  png_write_image(write.png, rowPointers.data());
  png_write_end(write.png, write.info);
  return std::fflush(f.get()) == 0;
}

}  // namespace pm
