#pragma once
// Guards and probes for the fault tests on every system: a captured standard error, a folder's
// bytes, a sparse file, and the peak memory of this process.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#include <psapi.h>
// windows.h makes DrawText a macro for its own DrawTextA or DrawTextW, which would rename the
// game's Surface::DrawText in every test that includes this after it.
#undef DrawText
#endif

#include <gtest/gtest.h>

#include "common/utf8_path.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace pm::testing {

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

// Every regular file of a folder by name, with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[Utf8(e.path().filename())] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// A file of bytes zeros that takes no room on the disk: its size set without a byte written
// (on Windows marked sparse first, as NTFS would otherwise reserve the room).
inline ::testing::AssertionResult MakeSparseFile(const std::filesystem::path& file, uintmax_t bytes) {
  std::filesystem::remove(file);
#ifdef _WIN32
  const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::testing::AssertionFailure() << "cannot create " << file;
  DWORD unused = 0;
  ::DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
  ::CloseHandle(h);
#else
  WriteBytes(file, "");
#endif
  std::error_code ec;
  std::filesystem::resize_file(file, bytes, ec);
  if (ec) return ::testing::AssertionFailure() << "cannot grow " << file << ": " << ec.message();
  return ::testing::AssertionSuccess();
}

// The peak memory of this process from a starting point on, in kB. Linux's peak can be reset,
// so each measurement sees only its own work; elsewhere it counts only what exceeds the
// earlier peaks.
class PeakMemory {
 public:
  PeakMemory() {
#ifdef _WIN32
    start_ = Peak();
#else
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    reset.close();
    exact_ = reset.good();
    start_ = exact_ ? Status("VmRSS:") : Status("VmHWM:");
#endif
  }
  // Growth of the peak over the resident size at the start.
  long GrowthKb() const {
    const long peak = Peak();
    return peak > start_ ? peak - start_ : 0;
  }
  // False when the peak could not be reset: the growth is then only what exceeds earlier peaks.
  bool exact() const { return exact_; }

 private:
#ifdef _WIN32
  static long Peak() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
  }
#else
  static long Peak() { return Status("VmHWM:"); }
  static long Status(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
    }
    return 0;
  }
#endif
  bool exact_ = false;
  long start_ = 0;
};

}  // namespace pm::testing
