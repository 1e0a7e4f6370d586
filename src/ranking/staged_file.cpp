/*
 * Replaces a file in two steps: Create writes the whole content under a temporary name in the
 * target's folder, and Commit renames it over the target. Until Commit succeeds the object owns
 * the temporary file, and its destructor removes it. RemoveLeftovers deletes temporaries that an
 * interrupted run left behind, recognising them by name alone.
 */
#include "ranking/staged_file.h"

#include <random>
#include <system_error>

#include "platform/files.h"

namespace pm {

namespace {

// RandomSuffix and RemoveLeftovers must agree on this length, or leftovers are no longer
// recognised.
constexpr size_t kTempSuffix = 6;
constexpr int kNameTries = 100;

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  // A bare file name has an empty parent path, so the current folder stands in for it.
  return target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
}

// Six characters that make a temporary name no other save is using.
std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  // sizeof also counts the closing zero: 63 - 2 gives 61, the index of the last of 62 characters.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string suffix;
  for (size_t i = 0; i < kTempSuffix; ++i) suffix += kChars[pick(random)];
  return suffix;
}

}  // namespace

std::string StagedFile::TempPrefix(const std::filesystem::path& target) {
  std::string prefix(1, '.');
  prefix += target.filename().string();
  prefix += ".tmp";
  return prefix;
}

void StagedFile::RemoveLeftovers(Files& files, const std::filesystem::path& target) {
  const std::filesystem::path folder = FolderOf(target);
  const std::string prefix = TempPrefix(target);
  std::error_code ec;
  for (const std::string& name : files.List(folder, ec)) {
    if (name.size() == prefix.size() + kTempSuffix && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      files.Remove(folder / name, ignored);
    }
  }
}

std::optional<StagedFile> StagedFile::Create(Files& files, const std::filesystem::path& target,
                                             std::string_view content, std::string& error) {
  const std::filesystem::path folder = FolderOf(target);
  std::error_code ec;
  for (int i = 0; i < kNameTries; ++i) {
    const std::filesystem::path temp = folder / (TempPrefix(target) + RandomSuffix());
    if (files.WriteNewFile(temp, content, ec)) return StagedFile(files, target, temp);
    // Only a name already taken is worth another try; any other error would meet the next name
    // too, and ec keeps it for the message.
    if (ec != std::errc::file_exists) break;
  }
  error = ec.message();
  return std::nullopt;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : files_(other.files_), target_(std::move(other.target_)), temp_(std::move(other.temp_)), pending_(other.pending_) {
  // Ownership moves along, otherwise the destructor of the moved-from object would delete the
  // file.
  other.pending_ = false;
}

StagedFile::~StagedFile() {
  std::error_code ignored;
  if (pending_) files_->Remove(temp_, ignored);
}

bool StagedFile::Commit(std::string& error) {
  if (!pending_) return false;
  std::error_code ec;
  // After a failed rename pending_ stays true, so the destructor still removes the temporary.
  if (!files_->Replace(temp_, target_, ec)) {
    error = ec.message();
    return false;
  }
  pending_ = false;
  // The target is already replaced here, so an error from the sync does not change the result.
  files_->SyncFolder(FolderOf(target_), ec);
  return true;
}

}  // namespace pm
