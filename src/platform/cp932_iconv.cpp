// CP932 through the C library's iconv(3): glibc's and the page's libc both carry the
// converter, so no other library is needed.
#include <iconv.h>

#include <cerrno>
#include <memory>
#include <type_traits>

#include "platform/cp932.h"

namespace pm {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);
constexpr size_t kIconvFailed = static_cast<size_t>(-1);

struct IconvCloser {
  void operator()(iconv_t cd) const { iconv_close(cd); }
};

}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view text) {
  iconv_t raw = iconv_open("UTF-8", "CP932");
  if (raw == kNoConverter) return std::nullopt;
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser> cd(raw);
  std::string out(text.size() * 3 + 16, '\0');  // no CP932 byte grows past 3 UTF-8 bytes
  // iconv's input is char** in glibc's declaration; the text is only read.
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  size_t used = 0;
  while (inLeft > 0) {
    char* o = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd.get(), &in, &inLeft, &o, &outLeft);
    const int error = r == kIconvFailed ? errno : 0;
    used = static_cast<size_t>(o - out.data());
    if (error == E2BIG || used == out.size()) out.resize(out.size() * 2);
    if (error == EILSEQ || error == EINVAL) {  // a bad or cut-short character
      out[used++] = '?';
      ++in;
      --inLeft;
    } else if (error != 0 && error != E2BIG) {
      return std::nullopt;
    }
  }
  out.resize(used);
  return out;
}

}  // namespace pm
