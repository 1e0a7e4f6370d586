// Arguments, standard output and standard error on a POSIX system.
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "platform/console.h"
#include "platform/posix/unique_fd.h"

namespace pm {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void KeepOutputBytes() {}  // every byte goes out as it is

void SayWhyItEnds(const std::string& line) { std::cerr << line << '\n'; }

QuietStandardError::QuietStandardError() : saved_(::dup(STDERR_FILENO)) {
  const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (saved_ >= 0 && null.get() >= 0) ::dup2(null.get(), STDERR_FILENO);
}

QuietStandardError::~QuietStandardError() {
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace pm
