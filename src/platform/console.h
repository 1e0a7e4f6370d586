#pragma once
// What a program asks of the system it was started from, one implementation per operating
// system: its arguments as UTF-8, output that keeps every byte, the line that says why it
// cannot go on, and standard error held shut while a library would print lines of its own.
#include <memory>
#include <string>
#include <vector>

namespace pm {

// The arguments after the program's name, as UTF-8 (Windows hands them over in UTF-16; argv
// there is in the ANSI code page). On POSIX systems they are argv's bytes as they stand.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard output and standard error write exactly the bytes they are given: Windows would
// otherwise turn each LF into CR LF.
void KeepOutputBytes();

// Writes line, why the program cannot go on, to standard error. A Windows program started
// from the desktop has no standard error: it shows the line in a message box instead.
void SayWhyItEnds(const std::string& line);

// While one lives, standard error goes nowhere.
class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;  // the descriptor standard error had, while it points elsewhere
};

}  // namespace pm
