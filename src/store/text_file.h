#pragma once
// The one line reader for every text file the game reads, with bounded time and memory, and
// replacing a file atomically.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pm {

class Files;

// Reads up to maxLines lines of file and stops reading there; a line ends at CR LF, LF or CR,
// and a last line without an end counts. Bytes of a line beyond maxLineBytes are skipped, and
// no more than maxLines * (maxLineBytes + 2) bytes of the file are read, so time and memory
// are bounded whatever the file holds. nullopt, with error set, when the file cannot be
// opened or read.
std::optional<std::vector<std::string>> ReadLines(Files& files, const std::filesystem::path& file, size_t maxLines,
                                                  size_t maxLineBytes, std::error_code& error);

// Splits bytes already in memory (an answer from a server, say) into lines as ReadLines splits
// a file, with the same bounds: at most maxLines lines of at most maxLineBytes each.
std::vector<std::string> SplitLines(std::string_view bytes, size_t maxLines, size_t maxLineBytes);

// Writes content to a temporary file in the same folder, flushes it to disk and renames it
// over file. On failure the old file is untouched, the temporary removed, one line printed on
// standard error, and false returned.
bool WriteFileAtomically(Files& files, const std::filesystem::path& file, std::string_view content);

}  // namespace pm
