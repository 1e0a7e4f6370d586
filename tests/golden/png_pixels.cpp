// png_pixels FILE: writes the decoded pixels of a PNG file to standard output as a binary PPM
// (8-bit RGB). The golden frames are digests of this, so that another zlib or libpng, which
// may compress the same picture into other bytes, cannot change them.
#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: png_pixels FILE\n");
    return 2;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, argv[1]) == 0) {
    std::fprintf(stderr, "png_pixels: %s: %s\n", argv[1], image.message);
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    std::fprintf(stderr, "png_pixels: %s: %s\n", argv[1], image.message);
    return 1;
  }
  std::printf("P6\n%u %u\n255\n", image.width, image.height);
  return std::fwrite(pixels.data(), 1, pixels.size(), stdout) == pixels.size() ? 0 : 1;
}
