#pragma once
// The folders Windows knows by an id (the roaming application data, the fonts, ...).
#include <windows.h>
#include <shlobj.h>

#include <filesystem>

namespace pm {

// The folder of id; empty when the system names none.
std::filesystem::path KnownFolder(const KNOWNFOLDERID& id);

}  // namespace pm
