/*
 * Writes a one-row surface to a temporary folder as PNG, with and without the colour key, and
 * reads the files back through libpng to compare them pixel by pixel. Decoding with libpng keeps
 * the check independent of the writer's own code. Failure is checked by the returned false alone.
 */
#include "platform/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <vector>

#include "platform/colour.h"
#include "platform/surface.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

struct Decoded {
  bool hasAlpha = false;
  std::vector<png_byte> rgba;  // four bytes a pixel, alpha 255 where the file has none
};

Decoded Decode(const std::filesystem::path& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string bytes = testing::ReadBytes(file);  // libpng's own file names are ANSI on Windows
  // EXPECT rather than ASSERT, since gtest's fatal checks can only return from void functions.
  EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0) << image.message;
  Decoded d;
  // Must be read before the next line: until then format describes the file, afterwards the layout
  // libpng is asked to convert to.
  d.hasAlpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_RGBA;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr), 0) << image.message;
  return d;
}

// Black is the colour key; the near-blacks beside it must stay opaque.
constexpr std::array<Colour, 4> kPixels = {kBlack, 0x010000, 0x000001, 0x8040FF};

// Pixel x of the single row is kPixels[x], so the decoded bytes of that pixel start at x * 4.
Surface Row() {
  Surface s(static_cast<int>(kPixels.size()), 1);
  for (size_t x = 0; x < kPixels.size(); ++x) s.PutPixel(static_cast<int>(x), 0, kPixels[x]);
  return s;
}

TEST(PngWriter, PlainFilesAreOpaqueRgbAndKeyedFilesMakeOnlyBlackTransparent) {
  testing::TempFolder dir;
  ASSERT_TRUE(WritePng(Row(), dir.path() / "plain.png"));
  ASSERT_TRUE(WritePngKeyed(Row(), dir.path() / "keyed.png"));
  const Decoded plain = Decode(dir.path() / "plain.png");
  const Decoded keyed = Decode(dir.path() / "keyed.png");
  EXPECT_FALSE(plain.hasAlpha);
  EXPECT_TRUE(keyed.hasAlpha);
  for (size_t x = 0; x < kPixels.size(); ++x) {
    SCOPED_TRACE(x);
    // A Colour holds red in its lowest byte: 0x8040FF gives 255, 64, 128 in the file's order.
    const std::array<png_byte, 3> rgb = {static_cast<png_byte>(kPixels[x] & 0xFF),
                                         static_cast<png_byte>((kPixels[x] >> 8) & 0xFF),
                                         static_cast<png_byte>((kPixels[x] >> 16) & 0xFF)};
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_EQ(plain.rgba[x * 4 + c], rgb[c]);
      EXPECT_EQ(keyed.rgba[x * 4 + c], rgb[c]);
    }
    EXPECT_EQ(plain.rgba[x * 4 + 3], 255);
    EXPECT_EQ(keyed.rgba[x * 4 + 3], kPixels[x] == kBlack ? 0 : 255);
  }
}

TEST(PngWriter, EmptySurfacesAndUnwritablePathsFail) {
  testing::TempFolder dir;
  EXPECT_FALSE(WritePng(Surface(), dir.path() / "empty.png"));
  EXPECT_FALSE(WritePngKeyed(Surface(), dir.path() / "empty.png"));
  // Nothing creates the folder "missing", so the file cannot be opened there.
  EXPECT_FALSE(WritePng(Row(), dir.path() / "missing" / "a.png"));
  EXPECT_FALSE(WritePngKeyed(Row(), dir.path() / "missing" / "a.png"));
}

}  // namespace
}  // namespace pm
