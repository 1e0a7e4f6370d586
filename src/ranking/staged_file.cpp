#include "ranking/staged_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/unique_fd.h"

namespace pm {

namespace {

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

void SyncFolder(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

namespace {
constexpr size_t kTempSuffix = 6;  // mkstemp's XXXXXX
}  // namespace

std::string StagedFile::TempPrefix(const std::filesystem::path& target) {
  std::string prefix(1, '.');
  prefix += target.filename().string();
  prefix += ".tmp";
  return prefix;
}

void StagedFile::RemoveLeftovers(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
  const std::string prefix = TempPrefix(target);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + kTempSuffix && name.compare(0, prefix.size(), prefix) == 0) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

std::optional<StagedFile> StagedFile::Create(const std::filesystem::path& target, std::string_view content,
                                             std::string& error) {
  const std::filesystem::path folder = target.parent_path();
  std::string pattern = ((folder.empty() ? std::filesystem::path(".") : folder) /
                         (TempPrefix(target) + "XXXXXX"))
                            .string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(::mkstemp(name.data()));
  if (fd.get() < 0) {
    error = std::strerror(errno);
    return std::nullopt;
  }
  const std::filesystem::path temp(name.data());
  if (!WriteAll(fd.get(), content) || ::fsync(fd.get()) != 0 || !fd.Close()) {
    error = std::strerror(errno);
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  ::chmod(temp.c_str(), 0644);  // mkstemp makes it private; the old file was readable
  return StagedFile(target, temp);
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), pending_(other.pending_) {
  other.pending_ = false;
}

StagedFile::~StagedFile() {
  if (pending_) ::unlink(temp_.c_str());
}

bool StagedFile::Commit(std::string& error) {
  if (!pending_) return false;
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  pending_ = false;
  SyncFolder(target_.parent_path());
  return true;
}

}  // namespace pm
