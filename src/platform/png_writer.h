#pragma once
// Pictures as PNG files, for the replay checker, the icon tool and the tests.
#include <filesystem>
#include <string>

namespace pm {

class Surface;

// The bytes of an 8-bit RGB PNG file of the surface, for a caller that puts them in place
// itself; empty when the surface is empty or cannot be encoded.
std::string PngBytes(const Surface& surface);

// Writes the surface as an 8-bit RGB PNG file; false when the file cannot be written.
bool WritePng(const Surface& surface, const std::filesystem::path& file);

// Writes the surface as an 8-bit RGBA PNG file in which the pixels of the colour key (black,
// which colour-keyed copies skip) are fully transparent and every other pixel is opaque; false
// when the file cannot be written.
bool WritePngKeyed(const Surface& surface, const std::filesystem::path& file);

}  // namespace pm
