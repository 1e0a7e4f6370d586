/*
 * Asks the shell for a folder and copies its path before freeing the buffer.
 */
#include "platform/windows/known_folder.h"

namespace pm {

std::filesystem::path KnownFolder(const KNOWNFOLDERID& id) {
  wchar_t* path = nullptr;
  std::filesystem::path folder;
  if (::SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) folder = path;
  ::CoTaskMemFree(path);
  return folder;
}

}  // namespace pm
