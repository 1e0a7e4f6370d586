/*
 * Hands each Files operation to the object that SystemFiles() returns, with the same arguments, so
 * results and error codes come back as that object gave them. A derived class overrides the calls
 * it wants to change and reaches the real one through the base method, as FailingFiles does. Only
 * SettingsFolder may answer by itself, from the public settingsFolder field.
 */
#pragma once
// The system's files, every call passed on: a base for tests that change one or two calls. A
// settings folder of the test's own, when set, stands for the player's (where a game that
// cannot be saved in its data folder is kept).
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace pm::testing {

class ForwardingFiles : public Files {
 public:
  std::filesystem::path DataFolder(std::string& error) override { return real_.DataFolder(error); }
  // With a folder set, the system is not asked and error stays as the caller passed it; the path
  // is neither created nor checked here.
  std::filesystem::path SettingsFolder(std::string& error) override {
    return settingsFolder.empty() ? real_.SettingsFolder(error) : settingsFolder;
  }
  std::filesystem::path ProgramFolder() override { return real_.ProgramFolder(); }
  bool MakeFolder(const std::filesystem::path& folder, std::error_code& error) override {
    return real_.MakeFolder(folder, error);
  }
  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    return real_.OpenForReading(file, error);
  }
  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    return real_.WriteNewFile(file, content, error);
  }
  // Forwarded apart from WriteNewFile, so overriding that one leaves private writes unchanged; a
  // test that must catch both overrides both.
  bool WriteNewPrivateFile(const std::filesystem::path& file, std::string_view content,
                           std::error_code& error) override {
    return real_.WriteNewPrivateFile(file, content, error);
  }
  bool SyncFile(const std::filesystem::path& file, std::error_code& error) override {
    return real_.SyncFile(file, error);
  }
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return real_.Replace(from, to, error);
  }
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return real_.Link(from, to, error);
  }
  bool Remove(const std::filesystem::path& file, std::error_code& error) override { return real_.Remove(file, error); }
  std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) override {
    return real_.List(folder, error);
  }
  bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) override {
    return real_.SyncFolder(folder, error);
  }
  FileKind Kind(const std::filesystem::path& file, std::error_code& error) override { return real_.Kind(file, error); }
  std::filesystem::path FinalName(const std::filesystem::path& file, std::error_code& error) override {
    return real_.FinalName(file, error);
  }
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    return real_.Lock(lockFile, error);
  }

  // Read at each call, so a test can set or change it at any time before the folder is asked for.
  std::filesystem::path settingsFolder;

 private:
  // Not owned. A call that the real object makes on itself stays inside it and does not reach the
  // overrides of a derived class.
  Files& real_ = SystemFiles();
};

}  // namespace pm::testing
