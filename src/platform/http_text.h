#pragma once
// What every HTTP backend shares: the addresses a request may go to and the one-line messages
// its errors are told in.
#include <string>

namespace pm {

// Whether url is an http:// or https:// address (the scheme in any case).
bool IsWebUrl(const std::string& url);

// A message on one line: line breaks become spaces, and the ends are trimmed.
std::string OneLine(std::string text);

}  // namespace pm
