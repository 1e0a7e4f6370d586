#include "store/ranking_save.h"

#include <array>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "platform/interruptions.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"
#include "store/save_journal.h"
#include "store/staged_file.h"
#include "store/text_file.h"

namespace pm {

namespace {

// A replay that moves down where no second name can be made is copied whole; one the game
// wrote is a few kilobytes, and a file larger than this in a replay's place is refused.
constexpr size_t kReplayCopyLimit = 1024 * 1024;
constexpr size_t kJournalLines = 2 * kRankPositions + 8;
constexpr size_t kJournalLineBytes = 16 * 1024;

std::filesystem::path LockFile(const std::filesystem::path& dir) { return dir / ".pelmarrow.lock"; }

void Say(const std::string& line) { std::cerr << "pelmarrow: " << line << '\n'; }

// The names a save may write or remove: "Rank.Dat" and the nine replays.
std::vector<std::filesystem::path> OwnNames(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> names{dir / kRankFile};
  for (int p = 0; p < kRankPositions; ++p) names.push_back(dir / ReplayFileName(p));
  return names;
}

std::filesystem::path Normal(const std::filesystem::path& p) { return p.lexically_normal(); }

// A journal step is carried out only when it names this folder's own files (or the files
// their links point to) and a staged file beside its target: a journal cannot make the game
// touch anything else.
bool StepsAreOurs(Files& files, const std::filesystem::path& dir, const std::vector<JournalStep>& steps) {
  std::set<std::filesystem::path> names, targets;
  for (const std::filesystem::path& n : OwnNames(dir)) {
    names.insert(Normal(n));
    targets.insert(Normal(n));
    std::error_code ec;
    const std::filesystem::path final = files.FinalName(n, ec);
    if (!ec) targets.insert(Normal(final));
  }
  for (const JournalStep& s : steps) {
    if (s.kind == JournalStep::Kind::Remove) {
      if (targets.count(Normal(s.to)) == 0) return false;
      continue;
    }
    if (targets.count(Normal(s.to)) == 0) return false;
    const std::string staged = Utf8(s.from.filename());
    if (Normal(FolderOf(s.from)) != Normal(FolderOf(s.to)) || !StagedFile::IsTempOf(staged, s.to)) return false;
  }
  return true;
}

// Finishes the save a journal in dir describes, if there is one. False, with the reason in
// error, when it cannot be finished; a journal that is not ours is set aside.
bool FinishInterruptedSave(Files& files, const std::filesystem::path& dir, std::string& error) {
  const std::filesystem::path journal = JournalFile(dir);
  std::error_code ec;
  const std::optional<std::vector<std::string>> lines = ReadLines(files, journal, kJournalLines, kJournalLineBytes, ec);
  if (!lines) {
    if (ec == std::errc::no_such_file_or_directory) return true;
    error = "cannot read " + Utf8(journal) + " (" + ec.message() + ")";
    return false;
  }
  const std::optional<std::vector<JournalStep>> steps = ParseJournal(dir, *lines);
  if (!steps || !StepsAreOurs(files, dir, *steps)) {
    Say("ignored " + Utf8(journal) + ", which is no journal of a save");
  } else if (!CarryOut(files, *steps, ec)) {
    error = "cannot finish the last save (" + ec.message() + ")";
    return false;
  }
  if (!files.Remove(journal, ec) || !files.SyncFolder(dir, ec)) {
    error = "cannot remove " + Utf8(journal) + " (" + ec.message() + ")";
    return false;
  }
  return true;
}

// Under the lock no save is running, so every temporary file is a leftover. Each folder that
// can hold them (this one, and those the links point into) is looked through once.
void SweepLeftovers(Files& files, const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> targets{JournalFile(dir)};
  for (const std::filesystem::path& n : OwnNames(dir)) {
    targets.push_back(n);
    std::error_code ec;
    const std::filesystem::path final = files.FinalName(n, ec);
    if (!ec && Normal(final) != Normal(n)) targets.push_back(final);
  }
  std::set<std::filesystem::path> folders;
  for (const std::filesystem::path& t : targets) folders.insert(Normal(FolderOf(t)));
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    for (const std::string& name : files.List(folder, ec)) {
      for (const std::filesystem::path& t : targets) {
        if (Normal(FolderOf(t)) != folder || !StagedFile::IsTempOf(name, t)) continue;
        std::error_code ignored;
        files.Remove(folder / name, ignored);
        break;
      }
    }
  }
}

// The folder's lock, then the requests to end the program held off (not before: waiting for
// another game's save can still be interrupted), or nullptr with why in error. The lock goes
// first, before the requests that came meanwhile take effect.
struct Guard {
  std::optional<HeldInterruptions> held;
  std::unique_ptr<FileLock> lock;
};
std::unique_ptr<Guard> TakeFolder(Files& files, const std::filesystem::path& dir, std::string& error) {
  auto guard = std::make_unique<Guard>();
  std::error_code ec;
  guard->lock = files.Lock(LockFile(dir), ec);
  if (!guard->lock) {
    error = ec.message();
    return nullptr;
  }
  guard->held.emplace();
  return guard;
}

// The new files of the save, staged beside their targets, and the steps that put them there.
struct Plan {
  std::vector<StagedFile> staged;
  std::vector<JournalStep> steps;
};

// The file a name stands for, if a save may replace it: missing or a regular file.
struct Target {
  std::filesystem::path file;
  FileKind kind = FileKind::Missing;
};
std::optional<Target> Replaceable(Files& files, const std::filesystem::path& name, std::string& error) {
  std::error_code ec;
  const std::filesystem::path final = files.FinalName(name, ec);
  FileKind kind = FileKind::Other;
  if (!ec) kind = files.Kind(final, ec);
  if (!ec && (kind == FileKind::Missing || kind == FileKind::Regular)) return Target{final, kind};
  if (!ec) ec = kind == FileKind::Directory ? std::make_error_code(std::errc::is_a_directory) : NotARegularFile();
  error = "cannot replace " + Utf8(name) + " (" + ec.message() + ")";
  return std::nullopt;
}

// Adds a staged file and the step that puts it in place; false when it could not be staged.
bool AddStaged(Plan& plan, std::optional<StagedFile> file) {
  if (!file) return false;
  plan.steps.push_back(JournalStep{JournalStep::Kind::Rename, file->Temp(), file->Final()});
  plan.staged.push_back(std::move(*file));
  return true;
}

// Checks and stages everything before the first change: the replays of places place..7 move
// down a place (the ninth drops out), the game's replay goes to place, the ranking last.
bool MakePlan(Files& files, const std::filesystem::path& dir, const RankingTable& table, const Record& record,
              int place, Plan& plan, std::string& error) {
  std::array<Target, kRankPositions> replays;
  for (int p = place; p < kRankPositions; ++p) {
    const std::optional<Target> target = Replaceable(files, dir / ReplayFileName(p), error);
    if (!target) return false;
    replays[static_cast<size_t>(p)] = *target;
  }
  const std::optional<Target> ranking = Replaceable(files, dir / kRankFile, error);
  if (!ranking) return false;

  std::string why;
  for (int i = kRankPositions - 2; i >= place; --i) {
    const Target& from = replays[static_cast<size_t>(i)];
    const std::filesystem::path& to = replays[static_cast<size_t>(i + 1)].file;
    if (from.kind == FileKind::Missing) {
      // The entry moving down has no replay: neither has its new place (a link there is
      // kept, pointing at nothing).
      plan.steps.push_back(JournalStep{JournalStep::Kind::Remove, {}, to});
      continue;
    }
    if (!AddStaged(plan, StagedFile::CopyOf(files, from.file, to, kReplayCopyLimit, why))) {
      error = "cannot stage " + Utf8(to) + " (" + why + ")";
      return false;
    }
  }
  const std::filesystem::path& own = replays[static_cast<size_t>(place)].file;
  if (!AddStaged(plan, StagedFile::Create(files, own, FormatReplay(record), why))) {
    error = "cannot stage " + Utf8(own) + " (" + why + ")";
    return false;
  }
  if (!AddStaged(plan, StagedFile::Create(files, ranking->file, FormatRanking(table), why))) {
    error = "cannot stage " + Utf8(ranking->file) + " (" + why + ")";
    return false;
  }
  // The staged names must be on the disk before a journal speaks of them.
  std::set<std::filesystem::path> folders;
  for (const StagedFile& f : plan.staged) folders.insert(FolderOf(f.Temp()));
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    if (!files.SyncFolder(folder, ec)) {
      error = ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace

bool RecoverRanking(Files& files, const std::filesystem::path& dir) {
  std::string error;
  const std::unique_ptr<Guard> guard = TakeFolder(files, dir, error);
  if (!guard) {
    // A folder that takes no lock takes no save either: nothing can be left to finish.
    return true;
  }
  if (!FinishInterruptedSave(files, dir, error)) {
    Say(error);
    return false;
  }
  SweepLeftovers(files, dir);
  return true;
}

SaveResult SaveRankedGame(Files& files, const std::filesystem::path& dir, const std::string& name, int32_t score,
                          const Record& record, std::string* why) {
  std::string error;
  const auto tell = [why](const std::string& line, SaveResult result) {
    Say(line);
    if (why != nullptr) *why = line;
    return result;
  };
  const auto failed = [&] { return tell("the ranking was not saved (" + error + ")", SaveResult::Failed); };
  const std::unique_ptr<Guard> guard = TakeFolder(files, dir, error);
  if (!guard || !FinishInterruptedSave(files, dir, error)) return failed();
  SweepLeftovers(files, dir);

  // Another game may have saved since this one's ranking was read.
  RankingTable table;
  if (const std::error_code ec = LoadRanking(files, table, dir)) {
    error = RankingReadError(dir, ec);
    return failed();
  }
  const int place = FindPlace(table, score);
  if (place < 0) {
    return tell("the ranking was not saved: a score of " + std::to_string(score) + " no longer makes the top nine",
                SaveResult::NotRanked);
  }
  InsertEntry(table, place, name, score);

  Plan plan;
  if (!MakePlan(files, dir, table, record, place, plan, error)) return failed();
  std::optional<StagedFile> journal =
      StagedFile::Create(files, JournalFile(dir), FormatJournal(dir, plan.steps), error);
  if (!journal || !journal->Commit(error)) return failed();
  // From here on the save is decided: the staged files stay for the journal, and what is not
  // done now is done at the next start.
  for (StagedFile& f : plan.staged) f.Keep();
  std::error_code ec;
  if (!files.SyncFolder(dir, ec) || !CarryOut(files, plan.steps, ec) || !files.Remove(JournalFile(dir), ec) ||
      !files.SyncFolder(dir, ec)) {
    return tell("the ranking was saved in part (" + ec.message() + "); the rest is done when the game next starts",
                SaveResult::Deferred);
  }
  return SaveResult::Saved;
}

}  // namespace pm
