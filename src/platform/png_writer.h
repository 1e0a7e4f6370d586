#pragma once
// Pictures as PNG files, for the replay checker, the icon tool and the tests.
#include <filesystem>

namespace pm {

class Surface;

// Writes the surface as an 8-bit RGB PNG file; false when the file cannot be written.
bool WritePng(const Surface& surface, const std::filesystem::path& file);

// Writes the surface as an 8-bit RGBA PNG file in which the pixels of the colour key (black,
// which colour-keyed copies skip) are fully transparent and every other pixel is opaque; false
// when the file cannot be written.
bool WritePngKeyed(const Surface& surface, const std::filesystem::path& file);

}  // namespace pm
