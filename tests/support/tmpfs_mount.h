#pragma once
// A tmpfs of a test's own, which only root may mount, and a folder nobody may write into.
#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "support/temp_folder.h"

namespace pm::testing {

#ifdef _WIN32

inline bool IsRoot() { return false; }

// Windows has no folder that refuses new files to its owner (a folder's read-only attribute
// does not), so a test that needs one says so and skips.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::function<void(const std::filesystem::path&)>&) {}
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& path() const { return root_.path(); }
  static int WriteError() { return EACCES; }

 private:
  TempFolder root_;
  std::string problem_ = "Windows has no folder that its owner may not write into";
};

#else

inline bool IsRoot() { return ::geteuid() == 0; }

// A tmpfs mounted on a folder of its own; unmounted when the guard goes, whatever the test did.
class TmpfsMount {
 public:
  TmpfsMount(std::filesystem::path point, size_t bytes)
      : point_(std::move(point)), options_("size=" + std::to_string(bytes) + ",mode=0755") {
    std::filesystem::create_directories(point_);
    if (::mount("tmpfs", point_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = std::strerror(errno);
    }
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  ~TmpfsMount() {
    // A file left open by a failed assertion keeps the mount busy: detach it then.
    if (mounted_ && ::umount2(point_.c_str(), 0) != 0) ::umount2(point_.c_str(), MNT_DETACH);
  }

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return point_; }

  bool RemountReadOnly() {
    if (::mount("tmpfs", point_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                options_.c_str()) == 0)
      return true;
    error_ = std::strerror(errno);
    return false;
  }

 private:
  std::filesystem::path point_;
  std::string options_;
  bool mounted_ = false;
  std::string error_;
};

// A folder filled by fill and then closed to writing: as root a tmpfs of its own remounted
// read-only (root writes through permission bits), otherwise a folder without write permission.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::function<void(const std::filesystem::path&)>& fill) {
    if (IsRoot()) {
      mount_.emplace(root_.path() / "ro", 1024 * 1024);
      if (!mount_->mounted()) {
        problem_ = "cannot mount a tmpfs: " + mount_->error();
        return;
      }
      path_ = mount_->path();
      fill(path_);
      if (!mount_->RemountReadOnly()) problem_ = "cannot remount the tmpfs read-only: " + mount_->error();
    } else {
      path_ = root_.path();
      fill(path_);
      namespace fs = std::filesystem;
      fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // Empty when the folder is ready; otherwise why it could not be made.
  const std::string& problem() const { return problem_; }
  const std::filesystem::path& path() const { return path_; }
  // The error of a write into the folder.
  static int WriteError() { return IsRoot() ? EROFS : EACCES; }

 private:
  TempFolder root_;
  std::optional<TmpfsMount> mount_;  // unmounted before root_ goes
  std::filesystem::path path_;
  std::string problem_;
};

#endif

}  // namespace pm::testing
