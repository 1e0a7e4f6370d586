#pragma once
// The system's files with one operation made to fail: the n-th operation that changes the
// disk or reads it fails with the given error, and every other goes through unchanged. Lets a
// test fail each step of a save in turn.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace pm::testing {

class FailingFiles final : public Files {
 public:
  FailingFiles(int failAt, std::errc error) : failAt_(failAt), error_(std::make_error_code(error)) {}

  int operations() const { return count_; }
  bool failed() const { return failed_; }

  std::filesystem::path DataFolder() override { return real_.DataFolder(); }
  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    if (Fail(error)) return nullptr;
    return real_.OpenForReading(file, error);
  }
  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    return !Fail(error) && real_.WriteNewFile(file, content, error);
  }
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return !Fail(error) && real_.Replace(from, to, error);
  }
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return !Fail(error) && real_.Link(from, to, error);
  }
  bool Remove(const std::filesystem::path& file, std::error_code& error) override {
    return !Fail(error) && real_.Remove(file, error);
  }
  std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) override {
    if (Fail(error)) return {};
    return real_.List(folder, error);
  }
  bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) override {
    return !Fail(error) && real_.SyncFolder(folder, error);
  }
  FileKind Kind(const std::filesystem::path& file, std::error_code& error) override {
    return real_.Kind(file, error);  // looking changes nothing: never made to fail
  }
  std::filesystem::path FinalName(const std::filesystem::path& file, std::error_code& error) override {
    return real_.FinalName(file, error);
  }
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    if (Fail(error)) return nullptr;
    return real_.Lock(lockFile, error);
  }

 private:
  bool Fail(std::error_code& error) {
    if (++count_ != failAt_) return false;
    failed_ = true;
    error = error_;
    return true;
  }

  Files& real_ = SystemFiles();
  int failAt_;
  std::error_code error_;
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace pm::testing
