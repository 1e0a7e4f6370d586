#pragma once
// What the fault tests need of a POSIX system: a forked child, memory shared with it, file
// descriptors.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "fault_support.h"
#include "platform/posix/unique_fd.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace pm::testing {

using Fd = UniqueFd;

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
    if (pid_ <= 0) return -1;  // never started: no status that could read as a clean exit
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

// A copy of a program in a folder of its own that every user may enter, for a child that runs
// as an unprivileged user: the build folder may lie in a folder closed to everyone else (a
// clone in root's home, for one).
class ReachableProgram {
 public:
  explicit ReachableProgram(const std::filesystem::path& program) : path_(folder_.path() / program.filename()) {
    namespace fs = std::filesystem;
    fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    fs::copy_file(program, path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  TempFolder folder_;
  std::filesystem::path path_;
};

// Runs body in a child process and waits for its end. The child runs as an unprivileged user
// when the test runs as root (so that a file nobody may read is unreadable to it), from the
// root folder, as the test's own working folder may be closed to that user; its standard
// error is caught, and a child that hangs is ended by an alarm, which the status shows.
inline Outcome RunChild(const std::function<int()>& body) {
  const TempFolder scratch;
  const std::filesystem::path errFile = scratch.path() / "stderr.txt";
  const auto t0 = std::chrono::steady_clock::now();
  Outcome o;
  {
    ChildProcess child([&] {
      Fd err(::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
      ::dup2(err.get(), STDERR_FILENO);
      if (IsRoot() && (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::chdir("/") != 0)) ::_exit(120);
      ::alarm(30);
      ::_exit(body());
    });
    o.status = child.Wait();
  }
  o.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  o.said = ReadBytes(errFile);
  return o;
}

}  // namespace pm::testing
