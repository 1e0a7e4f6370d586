#include "ranking/ranking_save.h"

#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "ranking/replay_file.h"
#include "ranking/staged_file.h"

namespace pm {

namespace {

void Remove(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::remove(file, ec);  // a position without a replay is normal
}

// Puts from's replay at to, replacing to in one rename and keeping from: at every moment
// each name holds a whole replay (for a while two names hold the same one), so a crash
// leaves no place without its file. Where hard links are not to be had, a plain rename.
void MoveDown(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  if (!std::filesystem::exists(from, ec)) {
    Remove(to);  // the entry moving down has no replay
    return;
  }
  // Named like a staged file, so that a crash here leaves nothing the next save keeps.
  const std::filesystem::path link = to.parent_path() / (StagedFile::TempPrefix(to) + "link00");
  Remove(link);
  std::filesystem::create_hard_link(from, link, ec);
  if (!ec) std::filesystem::rename(link, to, ec);
  // A rename onto another name of the same file does nothing and leaves the link.
  Remove(link);
  if (ec) std::filesystem::rename(from, to, ec);
}

}  // namespace

bool SaveRankedGame(const RankingTable& table, const Record& record, int place, const std::filesystem::path& dir) {
  StagedFile::RemoveLeftovers(dir / kRankFile);
  for (int p = 0; p < kRankPositions; ++p) StagedFile::RemoveLeftovers(dir / ReplayFileName(p));
  std::string error;
  const auto failed = [&error] { std::cerr << "pelmarrow: the ranking was not saved (" << error << ")\n"; };
  std::optional<StagedFile> replay = StagedFile::Create(dir / ReplayFileName(place), FormatReplay(record), error);
  if (!replay) {
    failed();
    return false;
  }
  std::optional<StagedFile> ranking = StagedFile::Create(dir / kRankFile, FormatRanking(table), error);
  if (!ranking) {
    failed();
    return false;
  }
  // The replays of the lower positions move down with their entries; the ninth drops out.
  // The place keeps its old replay until the new one replaces it.
  for (int i = 7; i >= place; --i) MoveDown(dir / ReplayFileName(i), dir / ReplayFileName(i + 1));
  const auto incomplete = [&error] {
    std::cerr << "pelmarrow: the ranking was not saved completely (" << error << ")\n";
    return false;
  };
  if (!ranking->Commit(error)) return incomplete();
  if (!replay->Commit(error)) {
    Remove(dir / ReplayFileName(place));  // the old game must not play for the new entry
    return incomplete();
  }
  return true;
}

}  // namespace pm
