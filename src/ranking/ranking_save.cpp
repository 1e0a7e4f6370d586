#include "ranking/ranking_save.h"

#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "ranking/replay_file.h"
#include "ranking/staged_file.h"

namespace pm {

namespace {

void Remove(Files& files, const std::filesystem::path& file) {
  std::error_code ignored;
  files.Remove(file, ignored);  // a position without a replay is normal
}

// Puts from's replay at to, replacing to in one rename and keeping from: at every moment
// each name holds a whole replay (for a while two names hold the same one), so a crash
// leaves no place without its file. Where hard links are not to be had, a plain rename.
void MoveDown(Files& files, const std::filesystem::path& from, const std::filesystem::path& to) {
  // Named like a staged file, so that a crash here leaves nothing the next save keeps.
  const std::filesystem::path link = to.parent_path() / (StagedFile::TempPrefix(to) + "link00");
  Remove(files, link);
  std::error_code ec;
  if (!files.Link(from, link, ec)) {
    if (ec == std::errc::no_such_file_or_directory) {
      Remove(files, to);  // the entry moving down has no replay
      return;
    }
    files.Replace(from, to, ec);  // where hard links are not to be had
    return;
  }
  const bool moved = files.Replace(link, to, ec);
  // A rename onto another name of the same file does nothing and leaves the link.
  Remove(files, link);
  if (!moved) files.Replace(from, to, ec);
}

}  // namespace

bool SaveRankedGame(Files& files, const RankingTable& table, const Record& record, int place,
                    const std::filesystem::path& dir) {
  StagedFile::RemoveLeftovers(files, dir / kRankFile);
  for (int p = 0; p < kRankPositions; ++p) StagedFile::RemoveLeftovers(files, dir / ReplayFileName(p));
  std::string error;
  const auto failed = [&error] { std::cerr << "pelmarrow: the ranking was not saved (" << error << ")\n"; };
  std::optional<StagedFile> replay = StagedFile::Create(files, dir / ReplayFileName(place), FormatReplay(record), error);
  if (!replay) {
    failed();
    return false;
  }
  std::optional<StagedFile> ranking = StagedFile::Create(files, dir / kRankFile, FormatRanking(table), error);
  if (!ranking) {
    failed();
    return false;
  }
  // The replays of the lower positions move down with their entries; the ninth drops out.
  // The place keeps its old replay until the new one replaces it.
  for (int i = 7; i >= place; --i) MoveDown(files, dir / ReplayFileName(i), dir / ReplayFileName(i + 1));
  const auto incomplete = [&error] {
    std::cerr << "pelmarrow: the ranking was not saved completely (" << error << ")\n";
    return false;
  };
  if (!ranking->Commit(error)) return incomplete();
  if (!replay->Commit(error)) {
    Remove(files, dir / ReplayFileName(place));  // the old game must not play for the new entry
    return incomplete();
  }
  return true;
}

}  // namespace pm
