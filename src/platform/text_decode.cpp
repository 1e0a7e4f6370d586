/*
 * Three readings are tried in turn: UTF-8 when the whole text is valid, then CP932 when that
 * conversion succeeds, else UTF-8 with '?' for the bad bytes.
 */
#include "platform/text_decode.h"

#include <optional>

#include "platform/cp932.h"

namespace pm {

namespace {

// UTF-8 with every byte that starts no valid sequence replaced by '?'.
std::u32string DecodeUtf8Lenient(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t len = Utf8Sequence(text, i, cp);
    if (len == 0) {
      out.push_back(U'?');
      // Only one byte is skipped, so decoding picks up again at the next valid sequence: 'A',
      // 0xFF, 'B' gives "A?B".
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const size_t len = Utf8Sequence(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::u32string DecodeText(std::string_view text) {
  if (IsValidUtf8(text)) return DecodeUtf8Lenient(text);
  if (const std::optional<std::string> utf8 = Cp932ToUtf8(text)) return DecodeUtf8Lenient(*utf8);
  return DecodeUtf8Lenient(text);
}

}  // namespace pm
