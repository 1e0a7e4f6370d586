#include "store/ranking_save.h"

#include <array>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "platform/interruptions.h"
#include "store/kept_replay.h"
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

// Finishes the save a journal in dir describes, if there is one. A journal that cannot be
// read, is not one of a save, or names files that no save could have left there is set aside
// and said once, so that neither the next start nor the next save meets it again. A save
// that fails in carrying out (a folder that cannot be written now) keeps its journal for the
// next try. False, with the reason in error, when it is neither finished nor set aside.
bool FinishInterruptedSave(Files& files, const std::filesystem::path& dir, std::string& error) {
  const std::filesystem::path journal = JournalFile(dir);
  std::error_code ec;
  const std::optional<std::vector<std::string>> lines = ReadLines(files, journal, kJournalLines, kJournalLineBytes, ec);
  if (!lines && ec == std::errc::no_such_file_or_directory) return true;
  std::string why;
  if (!lines) {
    why = "it cannot be read (" + ec.message() + ")";
  } else if (const std::optional<std::vector<JournalStep>> steps = ParseJournal(dir, *lines); !steps) {
    why = "it is no journal of a save";
  } else if (const std::optional<std::string> refused = RefusedStep(files, dir, *steps)) {
    why = *refused;
  } else if (!CarryOut(files, *steps, ec)) {
    error = "cannot finish the last save (" + ec.message() + ")";
    return false;
  }
  if (!why.empty()) {
    std::filesystem::path aside;
    if (!SetAsideJournal(files, dir, aside, ec)) {
      error = "cannot set " + Utf8(journal) + " aside (" + ec.message() + "); " + why;
      return false;
    }
    Say("set " + Utf8(journal) + " aside as " + Utf8(aside.filename()) + ": " + why);
    return true;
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
  std::vector<std::filesystem::path> targets{JournalFile(dir), KeptReplayStagingName(dir)};
  for (const std::filesystem::path& n : OwnNames(dir)) {
    targets.push_back(n);
    std::error_code ec;
    const std::filesystem::path final = files.FinalName(n, ec);
    if (!ec && Normal(final) != Normal(n)) targets.push_back(final);
  }
  std::set<std::filesystem::path> folders;
  for (const std::filesystem::path& t : targets) folders.insert(PhysicalName(t).parent_path());
  for (const std::filesystem::path& folder : folders) {
    std::error_code ec;
    for (const std::string& name : files.List(folder, ec)) {
      for (const std::filesystem::path& t : targets) {
        if (PhysicalName(t).parent_path() != folder || !StagedFile::IsTempOf(name, t)) continue;
        std::error_code ignored;
        files.Remove(folder / name, ignored);
        break;
      }
    }
  }
}

// How long a save, or the start-up, waits for another game to let go of the folder: a save
// holds it for milliseconds, so a holder that keeps it for seconds is stopped or hung, and the
// game must not hang with it. The wait is said on standard error once it has lasted a moment.
constexpr std::chrono::milliseconds kLockPatience{5000};
constexpr std::chrono::milliseconds kLockNotice{250};
constexpr std::chrono::milliseconds kLockRetry{10};

// The requests to end the program held off, then the folder's lock, or nullptr with why in
// error. While the lock is held elsewhere it is tried again until kLockPatience has passed or
// a request to end comes, which then takes effect as soon as the hold goes. The lock goes
// first, before the requests that came meanwhile take effect.
struct Guard {
  std::optional<HeldInterruptions> held;
  std::unique_ptr<FileLock> lock;
};
std::unique_ptr<Guard> TakeFolder(Files& files, const std::filesystem::path& dir, std::string& error,
                                  std::error_code& why) {
  auto guard = std::make_unique<Guard>();
  guard->held.emplace();
  const std::filesystem::path lockFile = LockFile(dir);
  const auto start = std::chrono::steady_clock::now();
  bool told = false;
  for (;;) {
    guard->lock = files.Lock(lockFile, why);
    if (guard->lock) return guard;
    if (why != std::errc::device_or_resource_busy) {
      error = "cannot lock " + Utf8(lockFile) + " (" + why.message() + ")";
      return nullptr;
    }
    if (guard->held->Requested()) {
      error = "asked to end while waiting for another game to let go of " + Utf8(lockFile);
      return nullptr;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited >= kLockPatience) {
      error = "another game has held " + Utf8(lockFile) + " for " + std::to_string(kLockPatience.count() / 1000) +
              " seconds: it may be stopped or hung";
      return nullptr;
    }
    if (!told && waited >= kLockNotice) {
      Say("waiting up to " + std::to_string(kLockPatience.count() / 1000) + " seconds for another game to let go of " +
          Utf8(lockFile));
      told = true;
    }
    std::this_thread::sleep_for(kLockRetry);
  }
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

// Two of the folder's names that stand for one file (links to one target, however spelt):
// writing or removing through one would change what the other holds, so that one entry ends
// with another's replay, or none. Says which two, for the first pair of which this save
// changes at least one (it changes the ranking and the replays of places place..8); empty
// when there is none.
std::string SharedFile(Files& files, const std::filesystem::path& dir, int place) {
  const std::vector<std::filesystem::path> names = OwnNames(dir);
  std::vector<std::filesystem::path> finals;
  for (const std::filesystem::path& n : names) {
    std::error_code ec;
    std::filesystem::path final = files.FinalName(n, ec);
    if (ec) final = n;  // what cannot be followed is refused when the save looks at it
    const std::filesystem::path absolute = std::filesystem::absolute(final, ec);
    finals.push_back(Normal(ec ? final : absolute));
  }
  // OwnNames lists the ranking first, then the replays by place.
  const auto changed = [place](size_t i) { return i == 0 || static_cast<int>(i) - 1 >= place; };
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = i + 1; j < names.size(); ++j) {
      if ((changed(i) || changed(j)) && finals[i] == finals[j])
        return Utf8(names[i]) + " and " + Utf8(names[j]) + " are one file, " + Utf8(finals[i]);
    }
  }
  return {};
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
  error = SharedFile(files, dir, place);
  if (!error.empty()) return false;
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
  std::error_code why;
  const std::unique_ptr<Guard> guard = TakeFolder(files, dir, error, why);
  if (!guard) {
    // A folder that is missing or takes no new file takes no save either: nothing can be left
    // to finish. Anything else (another game holding the lock, junk that cannot be cleared from
    // its name) keeps a cut-short save from being finished, and is said.
    if (why == std::errc::no_such_file_or_directory || why == std::errc::read_only_file_system ||
        why == std::errc::permission_denied)
      return true;
    Say("cannot look for a save cut short in " + Utf8(dir) + " (" + error + ")");
    return false;
  }
  if (!FinishInterruptedSave(files, dir, error)) {
    Say(error);
    return false;
  }
  SweepLeftovers(files, dir);
  return true;
}

bool ReadRecovered(Files& files, const std::filesystem::path& dir, const std::function<void()>& read,
                   std::string& error) {
  std::error_code why;
  const std::unique_ptr<Guard> guard = TakeFolder(files, dir, error, why);
  if (!guard) {
    // Another game holds the folder past the wait, or the program was asked to end: what it
    // would read may be changing under it.
    if (why == std::errc::device_or_resource_busy) return false;
    std::error_code ec;
    if (files.Kind(JournalFile(dir), ec) != FileKind::Missing && !ec) {
      error = "a save cut short in " + Utf8(dir) + " cannot be finished (cannot lock the folder: " + error + ")";
      return false;
    }
    error.clear();
    read();
    return true;
  }
  if (!FinishInterruptedSave(files, dir, error)) return false;
  SweepLeftovers(files, dir);
  guard->held.reset();  // reading may be cut short; only the lock is kept
  read();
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
  std::error_code lockError;
  const std::unique_ptr<Guard> guard = TakeFolder(files, dir, error, lockError);
  if (!guard || !FinishInterruptedSave(files, dir, error)) return failed();
  SweepLeftovers(files, dir);

  // Another game may have saved since this one's ranking was read.
  RankingTable table;
  std::string damage;
  if (const std::error_code ec = LoadRanking(files, table, dir, &damage)) {
    error = RankingReadError(dir, ec);
    return failed();
  }
  // Written back, a line the table does not hold whole would be lost with all after it.
  if (!damage.empty()) {
    error = damage + "; it is left as it is";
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
