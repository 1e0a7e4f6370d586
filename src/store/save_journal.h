#pragma once
// The journal of a ranked save: the renames and removals that turn the old ranking and its
// replays into the new ones, written down and made durable before the first of them, so that
// a save cut short at any moment is finished the next time the folder is opened.
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pm {

class Files;

struct JournalStep {
  enum class Kind { Rename, Remove };
  Kind kind = Kind::Rename;
  std::filesystem::path from;  // Rename: the staged file
  std::filesystem::path to;    // the name it lands at, or the name removed
  bool operator==(const JournalStep&) const = default;
};

// The journal file's name in a data folder.
std::filesystem::path JournalFile(const std::filesystem::path& dir);

// The journal of the steps of a save in dir; the files in dir are named without the folder.
std::string FormatJournal(const std::filesystem::path& dir, const std::vector<JournalStep>& steps);
// The steps of a journal's text, read in dir; nullopt when it is not a journal this game wrote.
std::optional<std::vector<JournalStep>> ParseJournal(const std::filesystem::path& dir,
                                                     const std::vector<std::string>& lines);

// Carries the steps out. Each may already have been done (by a save that was cut short): a
// rename whose staged file is gone, or a removal of a name that is gone, is already done.
// Makes the touched folders durable. False, with error set, at the first step that fails.
bool CarryOut(Files& files, const std::vector<JournalStep>& steps, std::error_code& error);

}  // namespace pm
