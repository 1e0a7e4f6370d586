#pragma once
// Files through the POSIX calls: this system's files on Linux, and what a page's files are
// built on (emscripten gives a page a POSIX file system of its own).
#include "platform/files.h"

namespace pm {

// The POSIX implementation of Files, one for the whole program.
Files& PosixSystemFiles();

}  // namespace pm
