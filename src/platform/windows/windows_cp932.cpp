// CP932 through Windows' own code page 932, one character at a time, so that a byte that
// starts no character becomes '?' and the next byte is read afresh, as iconv does elsewhere.
#include <windows.h>

#include "common/utf8.h"
#include "platform/cp932.h"

namespace pm {

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  constexpr UINT kCp932 = 932;
  std::string out;
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size();) {
    const size_t length = ::IsDBCSLeadByteEx(kCp932, static_cast<BYTE>(text[i])) ? 2 : 1;
    wchar_t wide[2];
    int n = 0;
    if (i + length <= text.size())
      n = ::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, text.data() + i, static_cast<int>(length), wide, 2);
    if (n <= 0) {
      out += '?';
      ++i;
      continue;
    }
    for (int k = 0; k < n; ++k) AppendUtf8(out, static_cast<char16_t>(wide[k]));  // CP932 lies in the BMP
    i += length;
  }
  return out;
}

}  // namespace pm
