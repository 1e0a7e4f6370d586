#pragma once
#include <filesystem>

namespace pm {

class Surface;

// Writes the surface as an 8-bit RGB PNG file; false when the file cannot be written.
bool WritePng(const Surface& surface, const std::filesystem::path& file);

}  // namespace pm
