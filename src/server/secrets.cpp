#include "server/secrets.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace pm::server {
namespace {

// Fills buffer from the system's secure random source, waiting for it to be seeded if it is
// not yet; a read cut short by a signal goes on.
void RandomBytes(unsigned char* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(buffer + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    got += static_cast<size_t>(n);
  }
}

}  // namespace

std::string NewToken() {
  unsigned char bytes[kTokenDigits / 2];
  RandomBytes(bytes, sizeof bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kTokenDigits);
  for (const unsigned char b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

uint64_t NewSeed() {
  unsigned char bytes[8];
  RandomBytes(bytes, sizeof bytes);
  uint64_t seed = 0;
  for (const unsigned char b : bytes) seed = seed << 8 | b;
  return seed;
}

bool LooksLikeToken(std::string_view text) {
  if (text.size() != kTokenDigits) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace pm::server
