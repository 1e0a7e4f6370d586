#include "store/kept_replay.h"

#include <optional>
#include <system_error>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "store/replay_file.h"
#include "store/staged_file.h"

namespace pm {

namespace {

// More kept games than this in one folder are not looked through: the next folder takes it.
constexpr int kKeptNames = 9999;

std::filesystem::path KeptName(const std::filesystem::path& folder, int n) {
  return folder / PathFromUtf8("Unsaved" + std::to_string(n) + ".Replay");
}

// The staged file under the first free kept name of its folder; false with why in error.
bool PutInPlace(Files& files, const StagedFile& staged, std::filesystem::path& kept, std::string& error) {
  const std::filesystem::path folder = FolderOf(staged.Final());
  for (int n = 1; n <= kKeptNames; ++n) {
    const std::filesystem::path name = KeptName(folder, n);
    std::error_code ec;
    if (files.Kind(name, ec) != FileKind::Missing || ec) continue;
    // A second name fails when the name was taken meanwhile; a file system without second
    // names takes a rename onto the name just seen free.
    if (!files.Link(staged.Temp(), name, ec)) {
      if (ec == std::errc::file_exists) continue;
      if (!files.Replace(staged.Temp(), name, ec)) {
        error = "cannot write " + Utf8(name) + " (" + ec.message() + ")";
        return false;
      }
    }
    if (!files.SyncFolder(folder, ec)) {
      error = "cannot write " + Utf8(name) + " (" + ec.message() + ")";
      return false;
    }
    kept = name;
    return true;
  }
  error = "no free name in " + Utf8(folder);
  return false;
}

}  // namespace

std::vector<std::filesystem::path> KeepFolders(Files& files, const std::filesystem::path& dataDir) {
  std::vector<std::filesystem::path> folders;
  if (!dataDir.empty()) folders.push_back(dataDir);
  std::string ignored;
  const std::filesystem::path settings = files.SettingsFolder(ignored);
  if (!settings.empty()) folders.push_back(settings);
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (!ec && !temp.empty()) folders.push_back(temp);
  return folders;
}

std::filesystem::path KeptReplayStagingName(const std::filesystem::path& folder) { return folder / "Unsaved.Replay"; }

std::filesystem::path KeepReplay(Files& files, const std::vector<std::filesystem::path>& folders, const Record& record,
                                 std::string& error) {
  const std::string content = FormatReplay(record);
  error = "no folder to keep it in";
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    if (!files.MakeFolder(folder, ec)) {
      error = "cannot use " + Utf8(folder) + " (" + ec.message() + ")";
      continue;
    }
    std::string why;
    // The staged file goes when this ends, leaving only the kept name.
    const std::optional<StagedFile> staged = StagedFile::Create(files, KeptReplayStagingName(folder), content, why);
    if (!staged) {
      error = "cannot write in " + Utf8(folder) + " (" + why + ")";
      continue;
    }
    std::filesystem::path kept;
    if (PutInPlace(files, *staged, kept, error)) {
      error.clear();
      return kept;
    }
  }
  return {};
}

}  // namespace pm
