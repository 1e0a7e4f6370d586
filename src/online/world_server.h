#pragma once
// The address of a world ranking server as the player gives it (on the command line or in the
// settings file), and the API's addresses under it.
#include <optional>
#include <string>
#include <string_view>

namespace pm {

// A server's address: http:// or https://, a host, an optional port and an optional path the
// server's site lives under, kept without the slash that ends it.
struct WorldServer {
  std::string base;  // "https://ranking.example:8443/pelmarrow"
  // The address of a path of the server's ("/api/v1/top?period=day"), which starts with '/'.
  std::string Url(std::string_view path) const;
};

// The server text names; nullopt with one line in why when it is not an http or https address
// of a host (no user, query or fragment, no spaces or control characters).
std::optional<WorldServer> ParseWorldServer(std::string_view text, std::string& why);

}  // namespace pm
