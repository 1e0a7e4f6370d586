#pragma once
// Paths to and from UTF-8 text. Every name the game prints, hands to SDL or reads from a
// command line or a file is UTF-8; a path made from a plain std::string, or turned into one with
// string(), would go through the ANSI code page on Windows, which cannot hold every name (and
// throws on what it cannot convert). On POSIX systems a name is bytes, and both directions copy
// them as they are.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace pm {

// The path UTF-8 text names. On Windows each byte that is no part of a valid sequence stands
// for U+FFFD, since no file name there can hold it.
inline std::filesystem::path PathFromUtf8(std::string_view text) {
#ifdef _WIN32
  std::wstring wide;
  wide.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = Utf8Sequence(text, i, cp);
    if (len == 0) cp = 0xFFFD;
    i += len == 0 ? 1 : len;
    if (cp >= 0x10000) {
      wide += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      wide += static_cast<wchar_t>(cp);
    }
  }
  return std::filesystem::path(wide);
#else
  return std::filesystem::path(std::string(text));
#endif
}

// The path as UTF-8 text. On Windows a UTF-16 unit without its pair comes out as U+FFFD.
inline std::string Utf8(const std::filesystem::path& path) {
#ifdef _WIN32
  const std::wstring& wide = path.native();
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<char16_t>(wide[i]);
    const bool high = cp >= 0xD800 && cp <= 0xDBFF;
    if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(wide[++i]) - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
#else
  return path.native();
#endif
}

}  // namespace pm
