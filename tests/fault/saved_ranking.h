#pragma once
// Rankings made of real games, and the checks that a folder holds one of them whole: every
// entry with its own replay, nothing left over, and every entry verified by playback.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "platform/files.h"
#include "screens/name_entry.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"
#include "store/save_journal.h"
#include "support/file_bytes.h"
#include "support/recorded_games.h"
#include "verify/replay_check.h"

namespace pm::testing {

// The ranking that saving games[first] .. games[last] one after the other gives (the highest
// score first; at most nine).
inline std::vector<int> RankingOf(int first, int last) {
  std::vector<int> ids;
  for (int i = last; i >= first && ids.size() < 9; --i) ids.push_back(i);
  return ids;
}

// Writes the ranking of those games with their replays, as nine saves would leave it.
inline void WriteRanking(const std::filesystem::path& dir, const std::vector<RecordedGame>& games,
                         const std::vector<int>& ids) {
  RankingTable t;
  for (size_t p = 0; p < ids.size(); ++p) {
    const RecordedGame& g = games[static_cast<size_t>(ids[p])];
    t.RankName[p] = g.name;
    t.RankScore[p] = g.score;
    WriteBytes(dir / ReplayFileName(static_cast<int>(p)), g.replayBytes);
  }
  WriteBytes(dir / kRankFile, FormatRanking(t));
}

// The ids of the games the folder's ranking holds, if it is whole: "Rank.Dat" reads, its
// entries are games in falling order, each with its own replay byte for byte, the empty
// places have no replay, and no journal or staged file is left.
inline ::testing::AssertionResult WholeRanking(const std::filesystem::path& dir, const std::vector<RecordedGame>& games,
                                               std::vector<int>& ids) {
  ids.clear();
  RankingTable t;
  if (const std::error_code ec = LoadRanking(SystemFiles(), t, dir))
    return ::testing::AssertionFailure() << "Rank.Dat does not read: " << ec.message();
  for (int p = 0; p < kRankPositions; ++p) {
    const std::string& name = t.RankName[static_cast<size_t>(p)];
    const auto replay = dir / ReplayFileName(p);
    if (name.empty()) {
      if (std::filesystem::exists(replay)) return ::testing::AssertionFailure() << "an empty place has " << replay;
      continue;
    }
    const int id = std::stoi(name.substr(1));
    if (t.RankScore[static_cast<size_t>(p)] != games[static_cast<size_t>(id)].score)
      return ::testing::AssertionFailure() << name << " has another game's score";
    if (!ids.empty() && id >= ids.back()) return ::testing::AssertionFailure() << "the entries are out of order";
    if (!std::filesystem::exists(replay) || ReadBytes(replay) != games[static_cast<size_t>(id)].replayBytes)
      return ::testing::AssertionFailure() << ReplayFileName(p) << " is not the replay of " << name;
    ids.push_back(id);
  }
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string n = Utf8(e.path().filename());
    if (n.find(".tmp") != std::string::npos || n == Utf8(JournalFile(dir).filename()) || n == ".pelmarrow.lock")
      return ::testing::AssertionFailure() << n << " was left behind";
  }
  return ::testing::AssertionSuccess();
}

// The replay checker's verdict on the folder: every entry ok.
inline ::testing::AssertionResult VerifiesOk(const std::filesystem::path& dir, size_t entries) {
  std::ostringstream out;
  std::string error;
  if (VerifyRanking(SystemFiles(), dir, out, error) != VerifyResult::AllMatch)
    return ::testing::AssertionFailure() << "verify: " << error << out.str();
  size_t ok = 0;
  for (size_t at = out.str().find(" ok\n"); at != std::string::npos; at = out.str().find(" ok\n", at + 1)) ++ok;
  if (ok != entries) return ::testing::AssertionFailure() << ok << " entries ok, not " << entries << ":\n" << out.str();
  return ::testing::AssertionSuccess();
}

}  // namespace pm::testing
