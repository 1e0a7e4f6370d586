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

}  // namespace

bool SaveRankedGame(const RankingTable& table, const Record& record, int place, const std::filesystem::path& dir) {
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
  Remove(dir / ReplayFileName(8));
  for (int i = 7; i >= place; --i) {
    std::error_code ec;
    std::filesystem::rename(dir / ReplayFileName(i), dir / ReplayFileName(i + 1), ec);
  }
  Remove(dir / ReplayFileName(place));
  if (!ranking->Commit(error) || !replay->Commit(error)) {
    std::cerr << "pelmarrow: the ranking was not saved completely (" << error << ")\n";
    return false;
  }
  return true;
}

}  // namespace pm
