#pragma once
// Guards and probes for the fault tests: a forked child, shared memory, a
// captured standard error, a folder's bytes, and the peak memory of this process.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

#include "platform/posix/unique_fd.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace pm::testing {

using Fd = UniqueFd;

// Standard error captured for as long as the guard lives, or until Take().
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    if (!taken_) ::testing::internal::GetCapturedStderr();
  }
  std::string Take() {
    taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  bool taken_ = false;
};

// A block of memory shared with forked children, zero-filled at the start.
class SharedMemory {
 public:
  explicit SharedMemory(size_t bytes)
      : bytes_(bytes), data_(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) {}
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory() {
    if (data_ != MAP_FAILED) ::munmap(data_, bytes_);
  }
  bool ok() const { return data_ != MAP_FAILED; }
  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  size_t bytes_;
  void* data_;
};

// A forked child running body until it is killed; killed and reaped when the guard goes.
class ChildProcess {
 public:
  template <class Body>
  explicit ChildProcess(Body&& body) : pid_(::fork()) {
    if (pid_ != 0) return;
    // The child must never come back into the test program, nor outlive it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 125;
    }
    ::_exit(code);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) KillAndReap();
  }

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // SIGKILL, then the wait status of the child.
  int KillAndReap() {
    ::kill(pid_, SIGKILL);
    return Wait();
  }
  // The wait status of the child once it has ended.
  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

struct Outcome {
  int status = 0;  // the child's wait status
  std::string said;  // its standard error
  double ms = 0;
};

// Runs body in a child process and waits for its end. The child runs as an unprivileged user
// when the test runs as root (so that a file nobody may read is unreadable to it), with its
// standard error caught; a child that hangs is ended by an alarm, which the status shows.
inline Outcome RunChild(const std::function<int()>& body) {
  const TempFolder scratch;
  const std::filesystem::path errFile = scratch.path() / "stderr.txt";
  const auto t0 = std::chrono::steady_clock::now();
  Outcome o;
  {
    ChildProcess child([&] {
      Fd err(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
      ::dup2(err.get(), STDERR_FILENO);
      if (IsRoot() && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
      ::alarm(30);
      ::_exit(body());
    });
    o.status = child.Wait();
  }
  o.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  o.said = ReadBytes(errFile);
  return o;
}

// Every regular file of a folder by name, with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The same files with the same bytes; otherwise names the files that differ.
inline ::testing::AssertionResult SameFiles(const std::map<std::string, std::string>& after,
                                            const std::map<std::string, std::string>& before) {
  std::string differ;
  for (const auto& [name, bytes] : before) {
    const auto it = after.find(name);
    if (it == after.end()) differ += " " + name + " (gone)";
    else if (it->second != bytes) differ += " " + name + " (changed)";
  }
  for (const auto& [name, bytes] : after) {
    if (before.count(name) == 0) differ += " " + name + " (new)";
  }
  if (differ.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "files differ:" << differ;
}

// The peak resident memory of this process from a starting point on, in kB. /proc's peak can
// be reset, so each measurement sees only its own work.
class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    exact_ = reset.good();
    start_ = exact_ ? Status("VmRSS:") : Status("VmHWM:");
  }
  // Growth of the peak over the resident size at the start.
  long GrowthKb() const {
    const long peak = Status("VmHWM:");
    return peak > start_ ? peak - start_ : 0;
  }
  // False when the peak could not be reset: the growth is then only what exceeds earlier peaks.
  bool exact() const { return exact_; }

 private:
  static long Status(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    }
    return 0;
  }
  bool exact_ = false;
  long start_ = 0;
};

}  // namespace pm::testing
