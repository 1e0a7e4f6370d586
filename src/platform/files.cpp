/*
 * Small helpers over the Files interface: they name a path's folder, read a whole file under a
 * size cap, and supply one extra error code. Failures travel through std::error_code, so nothing
 * here throws an error of its own.
 */
#include "platform/files.h"

#include <algorithm>

namespace pm {

namespace {

class FileErrorCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "pelmarrow file"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

std::optional<std::string> ReadSmallFile(Files& files, const std::filesystem::path& file, size_t maxBytes,
                                         std::error_code& error) {
  const std::unique_ptr<InputFile> in = files.OpenForReading(file, error);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[64 * 1024];
  while (bytes.size() <= maxBytes) {
    // Asking for one byte past the limit tells a full file from an oversized one: with maxBytes
    // 10, an 11th byte ends the loop.
    const size_t want = std::min(sizeof chunk, maxBytes + 1 - bytes.size());
    const std::ptrdiff_t got = in->Read(chunk, want, error);
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  error = std::make_error_code(std::errc::file_too_large);
  return std::nullopt;
}

std::error_code NotARegularFile() {
  // Static because an error_code keeps only a pointer to its category.
  static const FileErrorCategory category;
  return std::error_code(1, category);
}

}  // namespace pm
