// This system's files are the POSIX ones.
#include "platform/files.h"
#include "platform/posix/posix_files.h"

namespace pm {

Files& SystemFiles() { return PosixSystemFiles(); }

}  // namespace pm
