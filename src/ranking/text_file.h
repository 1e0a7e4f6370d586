#pragma once
// Reading text files line by line with bounded memory, and replacing files atomically.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

// Reads up to maxLines lines of file; a line ends at CR LF, LF or CR, and a last line without
// an end counts. Bytes of a line beyond maxLineBytes are skipped. nullopt when the file cannot
// be opened.
std::optional<std::vector<std::string>> ReadLines(const std::filesystem::path& file, size_t maxLines,
                                                  size_t maxLineBytes);

// Writes content to a temporary file in the same folder, flushes it to disk and renames it
// over file. On failure the old file is untouched, the temporary removed, one line printed on
// standard error, and false returned.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view content);

}  // namespace pm
