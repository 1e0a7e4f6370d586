#include "platform/text_decode.h"

#include <SDL.h>

#include <memory>
#include <optional>
#include <type_traits>

namespace pm {

size_t Utf8Sequence(std::string_view text, size_t i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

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
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

struct IconvCloser {
  void operator()(SDL_iconv_t cd) const { SDL_iconv_close(cd); }
};

// CP932 to UTF-8 with '?' for each byte that starts no character; nothing when the system
// has no CP932 converter. (SDL_iconv_string is not used: it can leave its result unended.)
std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  SDL_iconv_t raw = SDL_iconv_open("UTF-8", "CP932");
  if (raw == reinterpret_cast<SDL_iconv_t>(-1)) return std::nullopt;
  const std::unique_ptr<std::remove_pointer_t<SDL_iconv_t>, IconvCloser> cd(raw);
  std::string out(text.size() * 3 + 16, '\0');  // no CP932 byte grows past 3 UTF-8 bytes
  const char* in = text.data();
  size_t inLeft = text.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* o = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = SDL_iconv(cd.get(), &in, &inLeft, &o, &outLeft);
    used = static_cast<size_t>(o - out.data());
    if (r == SDL_ICONV_E2BIG || used == out.size()) out.resize(out.size() * 2);
    if (r == SDL_ICONV_EILSEQ || r == SDL_ICONV_EINVAL) {  // a bad or cut-short character
      out[used++] = '?';
      ++in;
      --inLeft;
    } else if (r == SDL_ICONV_ERROR) {
      return std::nullopt;
    }
  }
  out.resize(used);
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
