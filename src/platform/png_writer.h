#pragma once
// Pictures as PNG files, for the replay checker and the tests.
#include <filesystem>

namespace pm {

class Surface;

// Writes the surface as an 8-bit RGB PNG file; false when the file cannot be written.
bool WritePng(const Surface& surface, const std::filesystem::path& file);

}  // namespace pm
