// The programs' application manifest, linked into this program as into the game and the replay
// checker: Windows reads it when it starts the program, and the process is then aware of each
// display's own DPI, so that window sizes and display areas are real pixels and nothing is
// stretched.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// A setting of the process's own manifest, as the loader read it from the program's resources;
// empty when the manifest has none (or the program has no manifest).
std::wstring ManifestSetting(const wchar_t* space, const wchar_t* name) {
  wchar_t value[256] = {};
  SIZE_T written = 0;
  if (!::QueryActCtxSettingsW(0, nullptr, space, name, value, std::size(value), &written)) return {};
  return value;
}

}  // namespace

TEST(WindowsManifest, TheProcessIsAwareOfEachDisplaysDpi) {
  // What the manifest asks for, read back through the loader (wine treats every process as
  // aware, so on wine this is what shows that the manifest is the program's).
  EXPECT_EQ(ManifestSetting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(ManifestSetting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"), L"true/pm");
  // And what the system made of it.
  EXPECT_TRUE(::IsProcessDPIAware());
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}
