// core_only_replay FILE: prints the end state line of a replay file, as the replay checker
// does, from a program linked with the verification core alone.
#include <iostream>
#include <optional>
#include <string>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "verify/replay_check.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: core_only_replay FILE\n";
    return 2;
  }
  std::string why;
  const std::optional<std::string> json = pm::ReplayFileEndState(pm::SystemFiles(), pm::PathFromUtf8(argv[1]), why);
  if (!json) {
    std::cerr << "core_only_replay: " << why << "\n";
    return 2;
  }
  std::cout << *json << '\n';
  return std::cout.good() ? 0 : 1;
}
