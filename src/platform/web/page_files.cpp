// Files in a page: emscripten's POSIX file system, whose data folder is kept in the browser's
// storage. The folder is emscripten's IDBFS: the files live in memory and are copied to
// IndexedDB when a save makes its folder's entries durable, and copied back when the page
// starts. One copy to IndexedDB is one transaction, so the storage holds the folder as it was
// at one of those moments, as a disk does after a power cut: the save's journal finishes a
// save cut short. Pages of the same game in other tabs share the storage; a save takes the
// browser's lock for the folder and reads the storage again first, so that it places its
// entry against what the other tabs saved.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "platform/posix/posix_files.h"
#include "platform/web/page_folders.h"

namespace pm {

namespace {

// Mounts the storage at folder and copies what it holds in. 0, or 1 when the storage cannot be
// used (no IndexedDB, or a browser that refuses it to this page); the folder is there anyway.
EM_ASYNC_JS(int, pm_page_storage_mount, (const char* folder), {
  const path = UTF8ToString(folder);
  FS.mkdir(path);
  FS.mount(IDBFS, {}, path);
  return await new Promise((resolve) => FS.syncfs(true, (error) => {
    Module.pelmarrowStorageError = error ? String(error.message || error.name || error) : "";
    // Told to the page, which reads and writes the ranking's files too (under the same lock).
    Module.pelmarrowStorage = error ? "unusable" : "mounted";
    resolve(error ? 1 : 0);
  }));
});

// Copies the folder to the storage (toStorage) or back from it. 0; 1 on failure; 2 when the
// storage is full.
EM_ASYNC_JS(int, pm_page_storage_sync, (int toStorage), {
  return await new Promise((resolve) => FS.syncfs(!toStorage, (error) => {
    Module.pelmarrowStorageError = error ? String(error.message || error.name || error) : "";
    resolve(!error ? 0 : error.name === "QuotaExceededError" ? 2 : 1);
  }));
});

EM_JS(void, pm_page_storage_error, (char* out, int size), {
  stringToUTF8(Module.pelmarrowStorageError || "", out, size);
});

// Takes the browser's exclusive lock of that name, waiting while another tab holds it: the
// lock's number, or 0 where the browser has no locks.
EM_ASYNC_JS(int, pm_page_lock, (const char* name), {
  if (!navigator.locks) return 0;
  const locks = Module.pelmarrowLocks || (Module.pelmarrowLocks = { next: 1, held: new Map() });
  const id = locks.next++;
  try {
    await new Promise((taken, refused) => {
      navigator.locks.request(UTF8ToString(name), { mode: "exclusive" },
        () => new Promise((release) => { locks.held.set(id, release); taken(); })).catch(refused);
    });
  } catch (e) {
    return 0;
  }
  return id;
});

EM_JS(void, pm_page_unlock, (int id), {
  const locks = Module.pelmarrowLocks;
  const release = locks && locks.held.get(id);
  if (release) {
    locks.held.delete(id);
    release();
  }
});

std::string StorageError() {
  char text[256] = {};
  pm_page_storage_error(text, sizeof text);
  return text;
}

class PageLock final : public FileLock {
 public:
  explicit PageLock(int id) : id_(id) {}
  ~PageLock() override {
    if (id_ != 0) pm_page_unlock(id_);
  }
  PageLock(const PageLock&) = delete;
  PageLock& operator=(const PageLock&) = delete;

 private:
  int id_;
};

class PageFiles final : public Files {
 public:
  std::filesystem::path DataFolder(std::string&) override {
    if (!mounted_) {
      mounted_ = true;
      usable_ = pm_page_storage_mount(kPageDataFolder) == 0;
      if (!usable_)
        std::cerr << "pelmarrow: the browser's storage cannot be used (" << StorageError()
                  << "); the ranking lasts only while the page is open\n";
    }
    return kPageDataFolder;
  }

  std::filesystem::path SettingsFolder(std::string& error) override {
    error = "a page has no settings file";
    return {};
  }

  std::filesystem::path ProgramFolder() override { return kPageProgramFolder; }

  bool MakeFolder(const std::filesystem::path& folder, std::error_code& error) override {
    return posix_.MakeFolder(folder, error);
  }
  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    return posix_.OpenForReading(file, error);
  }
  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    return posix_.WriteNewFile(file, content, error);
  }
  // A file's contents are in memory until its folder is copied to the storage: SyncFolder does
  // that for the whole folder, and every file put in place is followed by it. Here it is only
  // told whether the file is there.
  bool SyncFile(const std::filesystem::path& file, std::error_code& error) override {
    return posix_.SyncFile(file, error);
  }
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return posix_.Replace(from, to, error);
  }
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    return posix_.Link(from, to, error);
  }
  bool Remove(const std::filesystem::path& file, std::error_code& error) override {
    return posix_.Remove(file, error);
  }
  std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) override {
    return posix_.List(folder, error);
  }
  FileKind Kind(const std::filesystem::path& file, std::error_code& error) override {
    return posix_.Kind(file, error);
  }
  std::filesystem::path FinalName(const std::filesystem::path& file, std::error_code& error) override {
    return posix_.FinalName(file, error);
  }

  // Durable in a page means in the storage: the whole folder is copied there.
  bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) override {
    if (!posix_.SyncFolder(folder, error)) return false;
    if (!usable_ || !InDataFolder(folder)) return true;
    const int result = pm_page_storage_sync(1);
    if (result == 0) return true;
    std::cerr << "pelmarrow: the browser's storage refused the data folder (" << StorageError() << ")\n";
    error = std::make_error_code(result == 2 ? std::errc::no_space_on_device : std::errc::io_error);
    return false;
  }

  // The browser's lock for the folder keeps out the other tabs (within one page nothing else
  // runs); once it is held, what they saved is read in, and no lock file is needed.
  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    auto lock = std::make_unique<PageLock>(pm_page_lock(("pelmarrow " + Utf8(lockFile)).c_str()));
    if (usable_ && InDataFolder(FolderOf(lockFile)) && pm_page_storage_sync(0) != 0) {
      std::cerr << "pelmarrow: the browser's storage could not be read (" << StorageError() << ")\n";
      error = std::make_error_code(std::errc::io_error);
      return nullptr;
    }
    return lock;
  }

 private:
  static bool InDataFolder(const std::filesystem::path& folder) {
    const std::filesystem::path relative = folder.lexically_normal().lexically_relative(kPageDataFolder);
    return !relative.empty() && *relative.begin() != "..";
  }

  Files& posix_ = PosixSystemFiles();
  bool mounted_ = false;
  bool usable_ = false;
};

}  // namespace

Files& SystemFiles() {
  static PageFiles files;
  return files;
}

}  // namespace pm
