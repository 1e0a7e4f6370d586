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

// The one spelling of a file's name, whatever the working folder and however its folder was
// reached: absolute, with the dots and symbolic links of its folder resolved as the system
// resolves them (the file itself, which may be a link or missing, is not followed).
std::filesystem::path PhysicalName(const std::filesystem::path& file);

// The journal of the steps of a save in dir; the files in dir are named without the folder,
// any other (where a link points) by its PhysicalName.
std::string FormatJournal(const std::filesystem::path& dir, const std::vector<JournalStep>& steps);
// The steps of a journal's text, read in dir; nullopt when it is not a journal this game wrote.
std::optional<std::vector<JournalStep>> ParseJournal(const std::filesystem::path& dir,
                                                     const std::vector<std::string>& lines);

// Why the steps are none a save of dir makes, or nullopt when they are: a save renames only
// its own staged files (regular files, not links, beside their targets) into "Rank.Dat" or a
// replay, or into the files their links point to, and removes only a replay. So a journal
// cannot make the game remove the ranking, touch a file elsewhere, or put a link or a folder
// in the ranking's place.
std::optional<std::string> RefusedStep(Files& files, const std::filesystem::path& dir,
                                       const std::vector<JournalStep>& steps);

// Renames the journal in dir aside, to a name of its own that no other set-aside journal
// holds, so that nothing it says is lost and it is not met again; aside is that name.
bool SetAsideJournal(Files& files, const std::filesystem::path& dir, std::filesystem::path& aside,
                     std::error_code& error);

// Carries the steps out. Each may already have been done (by a save that was cut short): a
// rename whose staged file is gone, or a removal of a name that is gone, is already done.
// Makes the touched folders durable. False, with error set, at the first step that fails.
bool CarryOut(Files& files, const std::vector<JournalStep>& steps, std::error_code& error);

}  // namespace pm
