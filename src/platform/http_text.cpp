/*
 * Checks web addresses and flattens error messages to one line, using plain string searches.
 */
#include "platform/http_text.h"

#include <algorithm>
#include <cctype>

namespace pm {

bool IsWebUrl(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return url.find("://") == scheme.size() && (scheme == "http" || scheme == "https");
}

std::string OneLine(std::string text) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  const auto first = text.find_first_not_of(' ');
  // Blank text has no last character to measure to.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace pm
