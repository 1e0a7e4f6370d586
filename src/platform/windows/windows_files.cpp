// Files on Windows. Names are wide-character paths throughout. A file is read with all three
// share modes, so that the reader stands in the way of no removal and of no replacement it does
// not outlast; a replacement is MoveFileExW, which (unlike std::rename there) puts a file in
// the place of an existing one, in one step, and on the disk before it returns.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "platform/windows/known_folder.h"
#include "platform/windows/windows_errors.h"

namespace pm {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most ReadFile and WriteFile are asked for at once.
constexpr size_t kLargestTransfer = size_t{1} << 30;

// Owns a file handle.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(std::exchange(other.h_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&&) = delete;
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() {
    if (valid()) ::CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  // Closes now, reporting whether the close succeeded.
  bool Close() { return ::CloseHandle(std::exchange(h_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE h_;
};

bool IsMissing(DWORD code) { return ToErrc(code) == std::errc::no_such_file_or_directory; }

class WindowsInputFile final : public InputFile {
 public:
  explicit WindowsInputFile(UniqueHandle h) : h_(std::move(h)) {}
  std::ptrdiff_t Read(char* buffer, size_t size, std::error_code& error) override {
    DWORD got = 0;
    if (::ReadFile(h_.get(), buffer, static_cast<DWORD>(std::min(size, kLargestTransfer)), &got, nullptr)) return got;
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    error = LastError();
    return -1;
  }

 private:
  UniqueHandle h_;
};

bool WriteAll(HANDLE h, std::string_view content) {
  while (!content.empty()) {
    DWORD wrote = 0;
    if (!::WriteFile(h, content.data(), static_cast<DWORD>(std::min(content.size(), kLargestTransfer)), &wrote,
                     nullptr))
      return false;
    content.remove_prefix(wrote);
  }
  return true;
}

// The lock is released and its file goes when the handle does: the handle was opened to be
// deleted with the last handle of the file, so a folder at rest holds none.
class WindowsLock final : public FileLock {
 public:
  explicit WindowsLock(UniqueHandle h) : h_(std::move(h)) {}
  ~WindowsLock() override {
    OVERLAPPED whole{};
    ::UnlockFileEx(h_.get(), 0, MAXDWORD, MAXDWORD, &whole);
  }

 private:
  UniqueHandle h_;
};

// The file name behind the handle, as the folders lead to it.
std::filesystem::path NameOf(HANDLE h, std::error_code& error) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, name.data(), static_cast<DWORD>(name.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      error = LastError();
      return {};
    }
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    name.resize(n);
  }
  // The answer is in the long form, "\\?\C:\..." or "\\?\UNC\server\...": back to the usual one.
  constexpr std::wstring_view kUnc = L"\\\\?\\UNC\\", kLong = L"\\\\?\\";
  if (name.starts_with(kUnc)) return L"\\\\" + name.substr(kUnc.size());
  if (name.starts_with(kLong)) return name.substr(kLong.size());
  return name;
}

// Whether folder is there and is a folder; else false, with why.
bool IsFolder(const std::filesystem::path& folder, std::error_code& error) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = LastError();
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

class WindowsFiles final : public Files {
 public:
  // %APPDATA%\Pelmarrow, where a Windows game keeps what it remembers.
  std::filesystem::path DataFolder(std::string& error) override {
    const std::filesystem::path appData = KnownFolder(FOLDERID_RoamingAppData);
    if (appData.empty()) {
      error = "Windows names no application data folder";
      return {};
    }
    return appData / "Pelmarrow";
  }

  // The settings are kept beside the ranking.
  std::filesystem::path SettingsFolder(std::string& error) override { return DataFolder(error); }

  std::filesystem::path ProgramFolder() override {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
      if (n == 0) return {};
      if (n < name.size()) {
        name.resize(n);
        return std::filesystem::path(name).parent_path();
      }
      name.resize(name.size() * 2);
    }
  }

  bool MakeFolder(const std::filesystem::path& folder, std::error_code& error) override {
    if (folder.empty()) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
      return false;
    }
    DWORD code = ERROR_SUCCESS;
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
      code = ::GetLastError();
      const std::filesystem::path parent = folder.parent_path();
      // A folder above is missing: make it first, then this one.
      if (code == ERROR_PATH_NOT_FOUND && !parent.empty() && parent != folder) {
        if (!MakeFolder(parent, error)) return false;
        if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
          error = LastError();
          return false;
        }
      } else if (code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) {
        // A drive's root refuses to be made with "access denied": whether it is there is
        // told below.
        error = std::make_error_code(ToErrc(code));
        return false;
      }
    }
    // Refused, and not there: the refusal is the reason (a drive's root is there).
    if (!IsFolder(folder, error)) {
      if (code == ERROR_ACCESS_DENIED && error == std::errc::no_such_file_or_directory)
        error = std::make_error_code(std::errc::permission_denied);
      return false;
    }
    return true;
  }

  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    UniqueHandle h(::CreateFileW(file.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h.valid()) {
      const DWORD code = ::GetLastError();
      // A folder cannot be opened as a file at all; say what it is.
      const DWORD attributes = ::GetFileAttributesW(file.c_str());
      if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        error = std::make_error_code(std::errc::is_a_directory);
      else
        error = std::make_error_code(ToErrc(code));
      return nullptr;
    }
    // Devices (NUL, CON, COM1 in any folder) and pipes are no files to read.
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) {
      error = NotARegularFile();
      return nullptr;
    }
    return std::make_unique<WindowsInputFile>(std::move(h));
  }

  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    UniqueHandle h(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) {
      error = LastError();
      return false;
    }
    if (!WriteAll(h.get(), content) || !::FlushFileBuffers(h.get()) || !h.Close()) {
      error = LastError();
      if (h.valid()) h.Close();
      ::DeleteFileW(file.c_str());
      return false;
    }
    return true;
  }

  // FlushFileBuffers takes only a handle open for writing; it flushes what every handle of the
  // file wrote. Opened with all three share modes, so it stands in no other handle's way.
  bool SyncFile(const std::filesystem::path& file, std::error_code& error) override {
    UniqueHandle h(
        ::CreateFileW(file.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid() || !::FlushFileBuffers(h.get())) {
      error = LastError();
      return false;
    }
    return true;
  }

  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    // Another program that has the target open (a second copy of the game reading it this
    // moment, a virus scanner looking at a new file) makes the replacement fail for as long
    // as it holds it: try again for a second before giving up.
    for (int tries = 0;; ++tries) {
      if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
      const DWORD code = ::GetLastError();
      if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || tries == 40) {
        error = std::make_error_code(ToErrc(code));
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
  }

  bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    const std::filesystem::path target = FinalName(from, error);
    if (error) return false;
    if (::CreateHardLinkW(to.c_str(), target.c_str(), nullptr)) return true;
    error = LastError();
    return false;
  }

  bool Remove(const std::filesystem::path& file, std::error_code& error) override {
    if (::DeleteFileW(file.c_str())) return true;
    const DWORD code = ::GetLastError();
    if (IsMissing(code)) return true;
    error = std::make_error_code(ToErrc(code));
    return false;
  }

  std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE find = ::FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
      // An empty drive's root has no entries at all, not even "." and "..".
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) error = LastError();
      return names;
    }
    do {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(Utf8(std::filesystem::path(name)));
    } while (::FindNextFileW(find, &entry));
    if (::GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
    ::FindClose(find);
    return names;
  }

  // Windows has no call that makes a folder's entries durable, and needs none: NTFS keeps them
  // in its journal, a file flushed with FlushFileBuffers takes its name to the disk with it,
  // and MOVEFILE_WRITE_THROUGH has a replacement on the disk before it returns. What is left is
  // to say whether the folder is there.
  bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) override {
    return IsFolder(folder.empty() ? std::filesystem::path(L".") : folder, error);
  }

  FileKind Kind(const std::filesystem::path& file, std::error_code& error) override {
    // Opened for no access at all (which no share mode refuses), following links.
    UniqueHandle h(::CreateFileW(file.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
      const DWORD code = ::GetLastError();
      if (IsMissing(code)) return FileKind::Missing;
      error = std::make_error_code(ToErrc(code));
      return FileKind::Other;
    }
    if (::GetFileType(h.get()) != FILE_TYPE_DISK) return FileKind::Other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h.get(), &info)) {
      error = LastError();
      return FileKind::Other;
    }
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory : FileKind::Regular;
  }

  // A symbolic link is told by its attributes; the system follows it to its final file, whose
  // name it then gives. A link to nothing stands for itself.
  std::filesystem::path FinalName(const std::filesystem::path& file, std::error_code& error) override {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = ::GetLastError();
      if (IsMissing(code)) return file;
      error = std::make_error_code(ToErrc(code));
      return {};
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return file;
    UniqueHandle h(::CreateFileW(file.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) {
      const DWORD code = ::GetLastError();
      if (IsMissing(code)) return file;
      error = std::make_error_code(ToErrc(code));
      return {};
    }
    return NameOf(h.get(), error);
  }

  // Without waiting: a lock another handle holds, in this process or another, is busy, and so
  // is the file its last holder has let go of while it waits to be deleted with the last
  // handle of it (until then it can be neither opened nor made anew); the caller tries again.
  // A link at the name is opened as itself, never followed, and goes with the handle; a folder
  // there, or a link to one, is removed when it is empty.
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
    for (int round = 0; round < 4; ++round) {
      UniqueHandle h(::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
      if (h.valid()) {
        OVERLAPPED whole{};
        if (!::LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                          &whole)) {
          const DWORD code = ::GetLastError();
          error = code == ERROR_LOCK_VIOLATION ? busy : std::make_error_code(ToErrc(code));
          return nullptr;
        }
        return std::make_unique<WindowsLock>(std::move(h));
      }
      const DWORD code = ::GetLastError();
      const DWORD attributes = ::GetFileAttributesW(lockFile.c_str());
      if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (::RemoveDirectoryW(lockFile.c_str())) continue;  // a link to a folder goes itself
        error = std::make_error_code(ToErrc(::GetLastError()));
        return nullptr;
      }
      const bool pending = attributes != INVALID_FILE_ATTRIBUTES || ::GetLastError() == ERROR_ACCESS_DENIED;
      error = code == ERROR_ACCESS_DENIED && pending ? busy : std::make_error_code(ToErrc(code));
      return nullptr;
    }
    error = busy;
    return nullptr;
  }
};

}  // namespace

Files& SystemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace pm
