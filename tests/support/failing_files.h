#pragma once
// The system's files with one operation made to fail: the n-th call that reads or changes the
// disk fails with the given error, and every other goes through unchanged. Lets a test fail
// each step of a save in turn. (Looking at a name, Kind and FinalName, is never made to fail.)
#include "support/forwarding_files.h"

namespace pm::testing {

class FailingFiles final : public ForwardingFiles {
 public:
  FailingFiles(int failAt, std::errc error) : failAt_(failAt), error_(std::make_error_code(error)) {}

  int operations() const { return count_; }
  bool failed() const { return failed_; }

  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    return Fail(error) ? nullptr : ForwardingFiles::OpenForReading(file, error);
  }
  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    return !Fail(error) && ForwardingFiles::WriteNewFile(file, content, error);
  }
  bool SyncFile(const std::filesystem::path& file, std::error_code& error) override {
    return !Fail(error) && ForwardingFiles::SyncFile(file, error);
  }
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return !Fail(error) && ForwardingFiles::Replace(from, to, error);
  }
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return !Fail(error) && ForwardingFiles::Link(from, to, error);
  }
  bool Remove(const std::filesystem::path& file, std::error_code& error) override {
    return !Fail(error) && ForwardingFiles::Remove(file, error);
  }
  std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) override {
    return Fail(error) ? std::vector<std::string>{} : ForwardingFiles::List(folder, error);
  }
  bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) override {
    return !Fail(error) && ForwardingFiles::SyncFolder(folder, error);
  }
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    return Fail(error) ? nullptr : ForwardingFiles::Lock(lockFile, error);
  }

 private:
  bool Fail(std::error_code& error) {
    if (++count_ != failAt_) return false;
    failed_ = true;
    error = error_;
    return true;
  }

  int failAt_;
  std::error_code error_;
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace pm::testing
