#pragma once
// Turning the bytes of a text into code points for drawing.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace pm {

// Valid UTF-8 is decoded as such; anything else is read as Shift-JIS (CP932), the code page
// of the window font's character set, and bytes that fit neither come out as '?'.
std::u32string DecodeText(std::string_view text);

bool IsValidUtf8(std::string_view text);

// Calls f with each code point of DecodeText(text), without building a string when the text
// is valid UTF-8 (the common case, every frame).
template <class F>
void ForEachCodePoint(std::string_view text, F&& f) {
  if (IsValidUtf8(text)) {
    for (size_t i = 0; i < text.size();) {
      char32_t cp = static_cast<unsigned char>(text[i]);
      i += cp < 0x80 ? 1 : Utf8Sequence(text, i, cp);
      f(cp);
    }
  } else {
    for (char32_t cp : DecodeText(text)) f(cp);
  }
}

}  // namespace pm
