// CP932 through SDL's iconv, which hands it to the C library's converter.
#include <SDL.h>

#include <memory>
#include <type_traits>

#include "platform/cp932.h"

namespace pm {

namespace {

struct IconvCloser {
  void operator()(SDL_iconv_t cd) const { SDL_iconv_close(cd); }
};

}  // namespace

// SDL_iconv_string is not used: it can leave its result unended.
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

}  // namespace pm
