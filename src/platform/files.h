#pragma once
// Files as the game uses them, one implementation per operating system: where the data folder
// is, reading a file, writing a new one, replacing one file by another in one step, and making
// a file's contents and a folder's entries durable. Errors come back as error codes of the generic category, so
// their messages read the same on every system.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace pm {

// A file open for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to size bytes into buffer: the number read, 0 at the end of the file, or -1 with
  // error set.
  virtual std::ptrdiff_t Read(char* buffer, size_t size, std::error_code& error) = 0;
};

// Held for as long as it lives: an exclusive lock.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class FileKind { Missing, Regular, Directory, Other };

class Files {
 public:
  virtual ~Files() = default;

  // The folder that holds "Rank.Dat" and the replay files when the command line chooses
  // none; empty, with the reason in error, when there is none to be had.
  virtual std::filesystem::path DataFolder(std::string& error) = 0;
  // The folder of the settings file; empty, with the reason in error, when there is none.
  virtual std::filesystem::path SettingsFolder(std::string& error) = 0;
  // The folder the running program's file is in; empty when it cannot be told.
  virtual std::filesystem::path ProgramFolder() = 0;
  // Makes folder, and the folders above it that are missing, open to their owner alone. True
  // when folder is there as a folder; a file in its place gives std::errc::not_a_directory.
  virtual bool MakeFolder(const std::filesystem::path& folder, std::error_code& error) = 0;

  // Opens file for reading; nullptr with error set when it cannot be opened (a missing file
  // gives std::errc::no_such_file_or_directory).
  virtual std::unique_ptr<InputFile> OpenForReading(const std::filesystem::path& file, std::error_code& error) = 0;

  // Creates file, which must not exist yet (std::errc::file_exists), with content, and flushes
  // it to the disk. On failure the file is not left behind.
  virtual bool WriteNewFile(const std::filesystem::path& file, std::string_view content, std::error_code& error) = 0;
  // WriteNewFile for a file only its owner may read (a secret such as a player's token): on
  // POSIX systems it is made with mode 0600 from the start, never widened and narrowed after.
  // Elsewhere it is WriteNewFile, the folders being private already: Windows' data folder is
  // under the user's own %APPDATA%, and a page's files are in its own storage.
  virtual bool WriteNewPrivateFile(const std::filesystem::path& file, std::string_view content,
                                   std::error_code& error) {
    return WriteNewFile(file, content, error);
  }

  // Flushes what has been written to file, through any name or handle, to the disk: for a file
  // another library wrote by its name, before it is put in place.
  virtual bool SyncFile(const std::filesystem::path& file, std::error_code& error) = 0;

  // Puts from in the place of to in one step, replacing to if it exists.
  virtual bool Replace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) = 0;

  // Gives the file `from` (followed through symbolic links) the second name `to`, which must
  // not exist yet.
  virtual bool Link(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) = 0;

  // Removes file; true when it is gone, whether or not it was there.
  virtual bool Remove(const std::filesystem::path& file, std::error_code& error) = 0;

  // The names of the entries of folder.
  virtual std::vector<std::string> List(const std::filesystem::path& folder, std::error_code& error) = 0;

  // Makes the names in folder (new files, renames, removals) durable.
  virtual bool SyncFolder(const std::filesystem::path& folder, std::error_code& error) = 0;

  // What file is, followed through symbolic links; Missing also for a link to nothing.
  // Other failures (a folder on the way that cannot be searched) set error.
  virtual FileKind Kind(const std::filesystem::path& file, std::error_code& error) = 0;

  // The name file stands for once its symbolic links are followed: file itself when it is no
  // link, else its target's name, which need not exist.
  virtual std::filesystem::path FinalName(const std::filesystem::path& file, std::error_code& error) = 0;

  // Takes an exclusive lock on lockFile, which is made for it and removed again when the lock
  // goes; nullptr with error set when it cannot be had. It does not wait while another process
  // holds it (std::errc::device_or_resource_busy then), so that the caller bounds the wait and
  // can give it up; only a page's lock waits for another tab, which the browser never stops.
  // The name is the lock's own: anything but a regular file there (a symbolic link, an empty
  // folder, a FIFO) is removed and made anew, never followed; what cannot be removed (a folder
  // with files in it) gives its error.
  virtual std::unique_ptr<FileLock> Lock(const std::filesystem::path& lockFile, std::error_code& error) = 0;
};

// The folder file is in: its parent, or "." for a bare name.
std::filesystem::path FolderOf(const std::filesystem::path& file);

// Reads the whole of a file of at most maxBytes; a longer one gives nullopt with
// std::errc::file_too_large, having read no more than maxBytes + 1 bytes of it.
std::optional<std::string> ReadSmallFile(Files& files, const std::filesystem::path& file, size_t maxBytes,
                                         std::error_code& error);

// The error of a file that exists but is not a regular file (a folder gives
// std::errc::is_a_directory instead): "not a regular file".
std::error_code NotARegularFile();

// This operating system's files.
Files& SystemFiles();

}  // namespace pm
