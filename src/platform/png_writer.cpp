/*
 * Encodes a surface as PNG in memory with libpng, then writes the finished bytes to a file. The
 * public functions turn away an empty surface before encoding. An empty string means a failed
 * encoding throughout, so WriteFile returns before it opens, and thereby truncates, a file already
 * there.
 */
#include "platform/png_writer.h"

#include <png.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace pm {

namespace {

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
  // Runs on every way out of EncodePng, also when one or both structs could not be made; libpng
  // accepts the nulls.
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

// Called by libpng for each piece of output; the io pointer is the string given to
// png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// Passed although it does nothing: for a null flush function libpng uses its own, which takes the
// io pointer for a FILE.
void Flush(png_structp) {}

// The PNG file's bytes for the surface, RGB or, with keyed, RGBA with the colour key
// transparent; empty when libpng fails.
std::string EncodePng(const Surface& surface, bool keyed) {
  const int w = surface.Width(), h = surface.Height();
  const size_t channels = keyed ? 4 : 3;
  const size_t stride = static_cast<size_t>(w) * channels;
  std::vector<png_byte> rows(stride * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Colour c = surface.Pixel(x, y);  // 0x00BBGGRR
      png_byte* p = &rows[static_cast<size_t>(y) * stride + x * channels];
      // Red is the lowest byte: 0x00112233 is stored as 33, 22, 11.
      p[0] = static_cast<png_byte>(c & 0xFF);
      p[1] = static_cast<png_byte>((c >> 8) & 0xFF);
      p[2] = static_cast<png_byte>((c >> 16) & 0xFF);
      if (keyed) p[3] = c == kBlack ? 0 : 0xFF;
    }
  }
  std::vector<png_bytep> rowPointers(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rowPointers[static_cast<size_t>(y)] = &rows[static_cast<size_t>(y) * stride];

  std::string bytes;
  PngWrite write;
  if (write.png == nullptr || write.info == nullptr) return {};
  // A libpng error in the calls below jumps back to here. The vectors, the string and the write
  // struct are made before this line, so the jump skips no destructor and the return cleans them
  // up.
  if (setjmp(png_jmpbuf(write.png))) return {};
  png_set_write_fn(write.png, &bytes, &Append, &Flush);
  png_set_IHDR(write.png, write.info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               keyed ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(write.png, write.info);
  png_write_image(write.png, rowPointers.data());
  png_write_end(write.png, write.info);
  return bytes;
}

bool WriteFile(const std::string& bytes, const std::filesystem::path& file) {
  if (bytes.empty()) return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test, because buffered bytes may be written only now and a full disk would
  // show here.
  out.close();
  if (!out.fail()) return true;
  std::error_code ignored;  // no part of a picture is left behind
  std::filesystem::remove(file, ignored);
  return false;
}

}  // namespace

std::string PngBytes(const Surface& surface) { return surface.Empty() ? std::string() : EncodePng(surface, false); }

bool WritePng(const Surface& surface, const std::filesystem::path& file) {
  return !surface.Empty() && WriteFile(EncodePng(surface, false), file);
}

bool WritePngKeyed(const Surface& surface, const std::filesystem::path& file) {
  return !surface.Empty() && WriteFile(EncodePng(surface, true), file);
}

}  // namespace pm
