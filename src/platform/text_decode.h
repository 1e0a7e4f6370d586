#pragma once
// Turning the bytes of a text into code points for drawing.
#include <cstddef>
#include <string>
#include <string_view>

namespace pm {

// Decodes one strict UTF-8 sequence at text[i] into cp; returns its length, 0 when the bytes
// there are not valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
size_t Utf8Sequence(std::string_view text, size_t i, char32_t& cp);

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
