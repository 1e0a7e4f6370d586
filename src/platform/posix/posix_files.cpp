// Files on a POSIX system.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_files.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/xdg_folders.h"

namespace pm {

namespace {

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(UniqueFd fd) : fd_(std::move(fd)) {}
  std::ptrdiff_t Read(char* buffer, size_t size, std::error_code& error) override {
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, size);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      error = LastError();
      return -1;
    }
  }

 private:
  UniqueFd fd_;
};

bool WriteAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// The lock file goes with the lock, so a folder at rest holds none: removed while still
// locked, then unlocked. A process that was waiting on the removed file sees that its file is
// no longer the one at the name, and tries again.
class PosixLock final : public FileLock {
 public:
  PosixLock(UniqueFd fd, std::filesystem::path file) : fd_(std::move(fd)), file_(std::move(file)) {}
  ~PosixLock() override {
    ::unlink(file_.c_str());
    ::flock(fd_.get(), LOCK_UN);
  }

 private:
  UniqueFd fd_;
  std::filesystem::path file_;
};

class PosixFiles final : public Files {
 public:
  std::filesystem::path DataFolder(std::string& error) override { return XdgDataFolder(&std::getenv, error); }

  std::filesystem::path SettingsFolder(std::string& error) override { return XdgConfigFolder(&std::getenv, error); }

  std::filesystem::path ProgramFolder() override {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program.parent_path();
  }

  bool MakeFolder(const std::filesystem::path& folder, std::error_code& error) override {
    if (folder.empty()) {
      error = std::make_error_code(std::errc::no_such_file_or_directory);
      return false;
    }
    std::filesystem::path made;
    for (const std::filesystem::path& part : folder) {
      made /= part;
      // The root is there: emscripten's file system refuses to make it with EINVAL.
      if (made == made.root_path()) continue;
      if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
        error = LastError();
        return false;
      }
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
      error = LastError();
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      error = std::make_error_code(std::errc::not_a_directory);
      return false;
    }
    return true;
  }

  std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) override {
    // Without blocking: opening a FIFO for reading would otherwise wait for a writer.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) {
      error = LastError();
      return nullptr;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      error = LastError();
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      error = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory) : NotARegularFile();
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(std::move(fd));
  }

  bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) override {
    return WriteNew(file, content, 0644, error);
  }
  bool WriteNewPrivateFile(const std::filesystem::path& file, std::string_view content,
                           std::error_code& error) override {
    return WriteNew(file, content, 0600, error);
  }
  // The file is created with its mode, so no other user can open it at any moment.
  bool WriteNew(const std::filesystem::path& file, std::string_view content, mode_t mode, std::error_code& error) {
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      error = LastError();
      return false;
    }
    if (!WriteAll(fd.get(), content) || ::fsync(fd.get()) != 0 || !fd.Close()) {
      error = LastError();
      ::unlink(file.c_str());
      return false;
    }
    return true;
  }

  // fsync flushes the file whichever descriptor wrote it, so one opened for reading will do.
  bool SyncFile(const std::filesystem::path& file, std::error_code& error) override {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) {
      error = LastError();
      return false;
    }
    return true;
  }

  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = LastError();
    return false;
  }

  bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) override {
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    error = LastError();
    return false;
  }

  bool Remove(const std::filesystem::path& file, std::error_code& error) override {
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return true;
    error = LastError();
    return false;
  }

  std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) override {
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    return names;
  }

  bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) override {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || ::fsync(dir.get()) != 0) {
      error = LastError();
      return false;
    }
    return true;
  }

  FileKind Kind(const std::filesystem::path& file, std::error_code& error) override {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return FileKind::Missing;
      error = LastError();
      return FileKind::Other;
    }
    if (S_ISREG(st.st_mode)) return FileKind::Regular;
    return S_ISDIR(st.st_mode) ? FileKind::Directory : FileKind::Other;
  }

  std::filesystem::path FinalName(const std::filesystem::path& file, std::error_code& error) override {
    std::filesystem::path name = file;
    for (int hops = 0; hops < 40; ++hops) {
      struct stat st {};
      if (::lstat(name.c_str(), &st) != 0) {
        if (errno == ENOENT) return name;  // a link to nothing yet: its target is this name
        error = LastError();
        return {};
      }
      if (!S_ISLNK(st.st_mode)) return name;
      std::error_code ec;
      const std::filesystem::path target = std::filesystem::read_symlink(name, ec);
      if (ec) {
        error = ec;
        return {};
      }
      name = target.is_absolute() ? target : name.parent_path() / target;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
  }

  std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) override {
    // Each round either takes the lock, finds it held, or clears one piece of junk from the name
    // or sees the holder before us let go; a name that keeps changing is reported busy.
    for (int round = 0; round < 16; ++round) {
      struct stat seen {};
      if (::lstat(lockFile.c_str(), &seen) == 0 && !S_ISREG(seen.st_mode)) {
        if (!RemoveJunk(lockFile, seen, error)) return nullptr;
        continue;
      }
      // Never through a link, and without blocking on whatever may have taken the name since.
      UniqueFd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0644));
      if (fd.get() < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) continue;  // junk came meanwhile
        error = LastError();
        return nullptr;
      }
      struct stat held {}, named {};
      if (::fstat(fd.get(), &held) != 0) {
        error = LastError();
        return nullptr;
      }
      if (!S_ISREG(held.st_mode)) continue;
      while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        error = errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy) : LastError();
        return nullptr;
      }
      if (::stat(lockFile.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        return std::make_unique<PosixLock>(std::move(fd), lockFile);
      // The holder before us removed the file we opened: take the one there now.
    }
    error = std::make_error_code(std::errc::device_or_resource_busy);
    return nullptr;
  }

 private:
  // Removes what was seen at the lock's name, which no game makes: a link (itself, not what it
  // points to), a folder if it is empty, a FIFO or anything else that is not a regular file.
  // Two games clearing the same junk at once take turns on a lock of the folder itself, where
  // the system gives one, and each looks again first: neither may remove a lock file the other
  // has made meanwhile.
  static bool RemoveJunk(const std::filesystem::path& lockFile, const struct stat& seen, std::error_code& error) {
    const std::filesystem::path folder = FolderOf(lockFile);
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0 && ::flock(dir.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      error = std::make_error_code(std::errc::device_or_resource_busy);
      return false;
    }
    struct stat now {};
    if (::lstat(lockFile.c_str(), &now) != 0 || now.st_dev != seen.st_dev || now.st_ino != seen.st_ino ||
        S_ISREG(now.st_mode))
      return true;  // changed meanwhile: look again
    if ((S_ISDIR(now.st_mode) ? ::rmdir(lockFile.c_str()) : ::unlink(lockFile.c_str())) == 0 || errno == ENOENT)
      return true;
    error = errno == EEXIST ? std::make_error_code(std::errc::directory_not_empty) : LastError();
    return false;
  }
};

}  // namespace

Files& PosixSystemFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace pm
