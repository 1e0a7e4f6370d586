/*
 * Makes a randomly named directory under the system's temporary path and deletes the whole tree in
 * the destructor.
 */
#pragma once
// A fresh, empty folder for a test, removed with everything in it afterwards.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace pm::testing {

class TempFolder {
 public:
  TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("pelmarrow-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  // A copy would remove the folder while the other still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    // Errors land here unread, since a throw from a destructor would end the test program.
    std::error_code ec;
    // ReadOnlyFolder takes write permission off this folder, and without it the entries inside
    // could not be deleted; subfolders keep their permissions.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pm::testing
