#pragma once
// Random values from the system's secure source (getrandom), for players' tokens and games'
// seeds, and the hexadecimal form tokens travel in.
#include <cstdint>
#include <string>
#include <string_view>

namespace pm::server {

// The digits of a token: 256 random bits.
constexpr size_t kTokenDigits = 64;

// A new token: 64 lower-case hexadecimal digits. Throws std::system_error when the system
// gives no random bytes.
std::string NewToken();
// A new seed for a game. Throws std::system_error likewise.
uint64_t NewSeed();
// True when text has the form of a token (64 lower-case hexadecimal digits).
bool LooksLikeToken(std::string_view text);

}  // namespace pm::server
