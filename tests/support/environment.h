#pragma once
// Setting and clearing an environment variable of the test program, on every system.
#include <cstdlib>
#include <string>

namespace pm::testing {

inline void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
  ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 1);
#endif
}

inline void ClearEnvironment(const char* name) {
#ifdef _WIN32
  ::_putenv_s(name, "");  // an empty value removes the variable there
#else
  ::unsetenv(name);
#endif
}

}  // namespace pm::testing
