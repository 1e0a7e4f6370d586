/*
 * Folds many Windows error codes into fewer std::errc values through one stateless switch. Callers
 * branch on the result as well as report it, so moving a code to another group changes what file
 * operations do.
 */
#include "platform/windows/windows_errors.h"

namespace pm {

std::errc ToErrc(DWORD code) {
  switch (code) {
    // Each code in this group counts as missing for IsMissing, so Remove reports success on it and
    // Kind answers Missing.
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
      return std::errc::no_such_file_or_directory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    // Lock tests for this code before converting, since here it becomes permission_denied and no
    // longer reads as busy.
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_CANNOT_MAKE:
      return std::errc::permission_denied;
    case ERROR_WRITE_PROTECT:
      return std::errc::read_only_file_system;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::errc::file_exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::errc::no_space_on_device;
    case ERROR_DIRECTORY:
      return std::errc::not_a_directory;
    case ERROR_DIR_NOT_EMPTY:
      return std::errc::directory_not_empty;
    case ERROR_FILENAME_EXCED_RANGE:
      return std::errc::filename_too_long;
    case ERROR_NOT_SAME_DEVICE:
      return std::errc::cross_device_link;
    case ERROR_TOO_MANY_LINKS:
      return std::errc::too_many_links;
    case ERROR_CANT_RESOLVE_FILENAME:
      return std::errc::too_many_symbolic_link_levels;
    case ERROR_TOO_MANY_OPEN_FILES:
      return std::errc::too_many_files_open;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return std::errc::not_enough_memory;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
      return std::errc::not_supported;
    case ERROR_INVALID_PARAMETER:
      return std::errc::invalid_argument;
    case ERROR_BUSY:
    case ERROR_DRIVE_LOCKED:
      return std::errc::device_or_resource_busy;
    // Unlisted codes land here, ERROR_SUCCESS included, so the result is never a no-error value.
    default:
      return std::errc::io_error;
  }
}

}  // namespace pm
