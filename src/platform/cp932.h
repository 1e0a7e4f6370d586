#pragma once
// Shift-JIS (CP932, the code page of the window font's character set) to UTF-8, as each system
// converts it: through the C library's iconv, or Windows' own code page.
#include <optional>
#include <string>
#include <string_view>

namespace pm {

// text read as CP932, in UTF-8, with '?' for each byte that starts no character; nothing when
// the system has no CP932 converter.
std::optional<std::string> Cp932ToUtf8(std::string_view text);

}  // namespace pm
