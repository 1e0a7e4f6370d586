// Arguments, standard output and standard error on Windows.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/console.h"

namespace pm {

namespace {

std::string Utf8FromWide(const wchar_t* text) {
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.pop_back();  // the terminating NUL
  return out;
}

struct LocalFreer {
  void operator()(wchar_t** p) const { ::LocalFree(p); }
};

}  // namespace

// The command line as the system keeps it, in UTF-16, split by the same rules as argv.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  const std::unique_ptr<wchar_t*, LocalFreer> words(::CommandLineToArgvW(::GetCommandLineW(), &count));
  std::vector<std::string> args;
  for (int i = 1; words && i < count; ++i) args.push_back(Utf8FromWide(words.get()[i]));
  return args;
}

void KeepOutputBytes() {
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
}

void SayWhyItEnds(const std::string& line) {
  const HANDLE standardError = ::GetStdHandle(STD_ERROR_HANDLE);
  if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE) {
    std::cerr << line << '\n';
    return;
  }
  // No console and nothing redirected: a box is the one thing the player sees.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, nullptr, 0);
  std::wstring text(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, text.data(), n);
  ::MessageBoxW(nullptr, text.c_str(), L"Pelmarrow", MB_OK | MB_ICONERROR);
}

// Windows' sound drivers print nothing of their own: there is nothing to hold shut.
QuietStandardError::QuietStandardError() = default;
QuietStandardError::~QuietStandardError() = default;

}  // namespace pm
