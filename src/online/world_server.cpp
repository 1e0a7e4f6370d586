/*
 * Checks a server address given as text and keeps it as the base that API paths are appended to.
 * ParseWorldServer first tests the text as a whole, then splits off host and port and tests those;
 * each refusal leaves its reason in why.
 */
#include "online/world_server.h"

#include <algorithm>

namespace pm {

std::string WorldServer::Url(std::string_view path) const { return base + std::string(path); }

std::optional<WorldServer> ParseWorldServer(std::string_view text, std::string& why) {
  std::string_view rest;
  if (text.rfind("http://", 0) == 0) {
    rest = text.substr(7);
  } else if (text.rfind("https://", 0) == 0) {
    rest = text.substr(8);
  } else {
    why = "a server's address starts with http:// or https://";
    return std::nullopt;
  }
  // The cast keeps bytes of 0x80 and up from counting as control characters where char is signed.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; })) {
    why = "a server's address has no spaces or control characters";
    return std::nullopt;
  }
  if (text.find_first_of("?#") != std::string_view::npos) {
    why = "a server's address has no query or fragment";
    return std::nullopt;
  }
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  if (authority.find('@') != std::string_view::npos) {
    why = "a server's address names no user";
    return std::nullopt;
  }
  // The host is what comes before the port; an IPv6 address is written in brackets.
  std::string_view host = authority;
  std::string_view port;
  // Brackets are handled first because an IPv6 address holds colons itself: [::1]:8443 gives host
  // [::1] and port :8443, colon included.
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close == std::string_view::npos) {
      why = "an IPv6 address in a server's address ends with ]";
      return std::nullopt;
    }
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
  } else if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  if (host.empty() || host == "[]") {
    why = "a server's address names a host";
    return std::nullopt;
  }
  if (!port.empty()) {
    const std::string_view digits = port.substr(1);
    // The tests run left to right, so stoi sees only one to five digits, at most 99999, and cannot
    // throw.
    if (port.front() != ':' || digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(digits)) < 1 || std::stoi(std::string(digits)) > 65535) {
      why = "a server's port is a number from 1 to 65535";
      return std::nullopt;
    }
  }
  // The host is known not to be empty, so only slashes after it are removed.
  std::string base(text);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return WorldServer{std::move(base)};
}

}  // namespace pm
