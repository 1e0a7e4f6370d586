#pragma once
// A file written in full beside its target, flushed to disk, and put in place by one rename,
// so a crash leaves either the old file or the new one, never part of one.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pm {

class Files;

class StagedFile {
 public:
  // Writes content to a new temporary file in target's folder. nullopt (and error set) when
  // that fails; nothing is left behind then.
  static std::optional<StagedFile> Create(Files& files, const std::filesystem::path& target, std::string_view content,
                                          std::string& error);
  // A temporary file in target's folder holding what source holds: a second name of source
  // where the file system allows it, else a copy of it; a source longer than copyLimit bytes
  // is not copied (std::errc::file_too_large).
  static std::optional<StagedFile> CopyOf(Files& files, const std::filesystem::path& source,
                                          const std::filesystem::path& target, size_t copyLimit, std::string& error);

  // Temporary files of target are named this and six more characters.
  static std::string TempPrefix(const std::filesystem::path& target);
  // Whether name (a file name in target's folder) is one of target's temporary files.
  static bool IsTempOf(const std::string& name, const std::filesystem::path& target);

  // A temporary file that has not been written to for this long was left by a process that
  // died: one that lives keeps writing its own (a video's grows by the second) or puts it in
  // place within moments.
  static constexpr std::chrono::minutes kStaleAfter{10};
  // Removes the temporary files of the targets that a killed process left behind: those of
  // their naming in their folders that are regular files (no link, whatever it points to),
  // untouched for staleAfter. For a program that writes its files without a lock to wait for;
  // under a lock every temporary file is a leftover.
  static void RemoveStale(Files& files, const std::vector<std::filesystem::path>& targets,
                          std::chrono::seconds staleAfter = kStaleAfter);

  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Removes the temporary file unless it was committed.
  ~StagedFile();

  // Renames the temporary over the target and makes the rename durable.
  bool Commit(std::string& error);

  const std::filesystem::path& Temp() const { return temp_; }
  const std::filesystem::path& Final() const { return target_; }
  // Leaves the temporary file in place when this goes: a journal will put it where it belongs.
  void Keep() { pending_ = false; }

 private:
  // Tries fresh temporary names beside target until make(temp, error) makes one.
  template <class Make>
  static std::optional<StagedFile> Stage(Files& files, const std::filesystem::path& target, std::string& error,
                                         Make&& make);
  StagedFile(Files& files, std::filesystem::path target, std::filesystem::path temp)
      : files_(&files), target_(std::move(target)), temp_(std::move(temp)) {}
  Files* files_;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool pending_ = true;
};

}  // namespace pm
