#pragma once
// A shell command run to its end: what it printed on the pipe and its exit status. The caller
// says which streams go to the pipe (2>&1 where standard error should be read too).
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace pm::testing {

struct CommandOutcome {
  int status = -1;  // -1 when the shell could not be started or said no status
  std::string out;
};

inline CommandOutcome RunCommand(const std::string& command) {
  CommandOutcome r;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen((command + "; echo \"status $?\"").c_str(), "r"),
                                                       pclose);
  std::array<char, 4096> buffer;
  for (size_t n; pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
    r.out.append(buffer.data(), n);
  const size_t at = r.out.rfind("status ");
  if (at != std::string::npos) {
    r.status = std::stoi(r.out.substr(at + 7));
    r.out.erase(at);
  }
  return r;
}

}  // namespace pm::testing
