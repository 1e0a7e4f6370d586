/*
 * Writes new content under a hidden temporary name in the target's own folder, then renames it
 * over the target. Create and CopyOf differ in how the temporary is made; both hand that step to
 * Stage, which picks the names. The StagedFile they return owns its temporary through pending_
 * until Commit or Keep ends that, or the destructor deletes it. RemoveStale reads the same naming
 * backwards to find temporaries whose owner never got as far as its destructor.
 */
#include "store/staged_file.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <system_error>

#include "common/utf8_path.h"
#include "platform/files.h"

namespace pm {

namespace {

constexpr size_t kTempSuffix = 6;
constexpr int kNameTries = 100;

// Six characters that make a temporary name no other save is using.
std::string RandomSuffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  // The bounds are inclusive and sizeof counts the terminating NUL, so the last index is 63 - 2 =
  // 61, the '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string suffix;
  for (size_t i = 0; i < kTempSuffix; ++i) suffix += kChars[pick(random)];
  return suffix;
}

}  // namespace

std::string StagedFile::TempPrefix(const std::filesystem::path& target) {
  std::string prefix(1, '.');
  prefix += Utf8(target.filename());
  prefix += ".tmp";
  return prefix;
}

bool StagedFile::IsTempOf(const std::string& name, const std::filesystem::path& target) {
  const std::string prefix = TempPrefix(target);
  return name.size() == prefix.size() + kTempSuffix && name.compare(0, prefix.size(), prefix) == 0;
}

void StagedFile::RemoveStale(Files& files, const std::vector<std::filesystem::path>& targets,
                             std::chrono::seconds staleAfter) {
  // The targets' names by folder, so that each folder is listed once however many targets
  // (every frame of a replay) it holds.
  std::map<std::filesystem::path, std::set<std::string>> byFolder;
  for (const std::filesystem::path& t : targets) byFolder[FolderOf(t)].insert(Utf8(t.filename()));
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& [folder, names] : byFolder) {
    std::error_code ec;
    for (const std::string& name : files.List(folder, ec)) {
      // ".NAME.tmp" and the suffix: the target's name lies between.
      constexpr size_t kTmp = 4;
      if (name.size() < 1 + kTmp + kTempSuffix + 1 || name[0] != '.') continue;
      // Cuts by length alone: ".Rank.Dat.tmpA1b2C3" has 19 characters, and 19 - 1 - 4 - 6 leaves
      // the 8 of "Rank.Dat". The size check above keeps this subtraction from wrapping, and
      // IsTempOf below confirms that ".tmp" really stands in the gap.
      const std::string target = name.substr(1, name.size() - 1 - kTmp - kTempSuffix);
      if (names.count(target) == 0 || !IsTempOf(name, folder / PathFromUtf8(target))) continue;
      // Not through the files' seam: it follows links, and a link here is not ours to remove.
      const std::filesystem::path temp = folder / PathFromUtf8(name);
      std::error_code statError;
      if (std::filesystem::symlink_status(temp, statError).type() != std::filesystem::file_type::regular) continue;
      const auto written = std::filesystem::last_write_time(temp, statError);
      // A file whose time cannot be read is kept, and so is one dated in the future, whose age
      // comes out negative.
      if (statError || now - written < staleAfter) continue;
      std::error_code ignored;
      files.Remove(temp, ignored);
    }
  }
}

std::optional<StagedFile> StagedFile::Create(Files& files, const std::filesystem::path& target,
                                             std::string_view content, std::string& error) {
  return Stage(files, target, error,
               [&](const std::filesystem::path& temp, std::error_code& ec) { return files.WriteNewFile(temp, content, ec); });
}

std::optional<StagedFile> StagedFile::CopyOf(Files& files, const std::filesystem::path& source,
                                             const std::filesystem::path& target, size_t copyLimit, std::string& error) {
  return Stage(files, target, error, [&](const std::filesystem::path& temp, std::error_code& ec) {
    if (files.Link(source, temp, ec)) return true;
    // file_exists goes back to Stage, which tries another name; with the source missing, a copy
    // would fail just as the link did.
    if (ec == std::errc::file_exists || ec == std::errc::no_such_file_or_directory) return false;
    // No second names here (another file system, or none at all): a copy instead, of the
    // whole file or none of it.
    ec.clear();
    const std::optional<std::string> bytes = ReadSmallFile(files, source, copyLimit, ec);
    if (!bytes) return false;
    return files.WriteNewFile(temp, *bytes, ec);
  });
}

template <class Make>
std::optional<StagedFile> StagedFile::Stage(Files& files, const std::filesystem::path& target, std::string& error,
                                            Make&& make) {
  const std::filesystem::path folder = FolderOf(target);
  std::error_code ec;
  for (int i = 0; i < kNameTries; ++i) {
    const std::filesystem::path temp = folder / (TempPrefix(target) + RandomSuffix());
    if (make(temp, ec)) return StagedFile(files, target, temp);
    // Only a taken name is worth another try; a full disk or a missing folder would fail the same
    // way under the next name.
    if (ec != std::errc::file_exists) break;
  }
  error = ec.message();
  return std::nullopt;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : files_(other.files_), target_(std::move(other.target_)), temp_(std::move(other.temp_)), pending_(other.pending_) {
  // Otherwise both objects would remove temp_, the moved-from one perhaps while the other still
  // needs it.
  other.pending_ = false;
}

StagedFile::~StagedFile() {
  std::error_code ignored;
  if (pending_) files_->Remove(temp_, ignored);
}

bool StagedFile::Commit(std::string& error) {
  if (!pending_) return false;
  std::error_code ec;
  if (!files_->Replace(temp_, target_, ec)) {
    error = ec.message();
    return false;
  }
  // Cleared only once the rename has succeeded: after a failed one the destructor still removes
  // the temporary, or Commit may be called again.
  pending_ = false;
  files_->SyncFolder(FolderOf(target_), ec);
  return true;
}

}  // namespace pm
