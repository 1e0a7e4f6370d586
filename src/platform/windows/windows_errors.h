#pragma once
// Windows' error codes as the generic error codes the game speaks, so that its messages read
// the same on every system.
#include <windows.h>

#include <system_error>

namespace pm {

// The std::errc nearest to a Windows error code; io_error for one without a counterpart.
std::errc ToErrc(DWORD code);

// GetLastError() as a generic error code.
inline std::error_code LastError() { return std::make_error_code(ToErrc(::GetLastError())); }

}  // namespace pm
