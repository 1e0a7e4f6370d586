#pragma once
// A working folder as a player leaves it after nine ranked games, and a name entry that tries
// to add a tenth above all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "fault_support.h"
#include "game/keyboard.h"
#include "platform/files.h"
#include "screens/name_entry.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"
#include "support/file_bytes.h"
#include "support/forwarding_files.h"
#include "support/headless_game.h"
#include "support/name_entry_timing.h"

namespace pm::testing {

// A record that differs from every other seed's in its actions, its count and its colours.
inline std::unique_ptr<Record> MakeRecord(int seed) {
  auto r = std::make_unique<Record>();
  for (size_t t = 1; t < r->ReplayData.size(); ++t) {
    r->ReplayData[t] = static_cast<uint8_t>((t * 7 + static_cast<size_t>(seed)) % 11);
  }
  r->BlockCount = static_cast<int16_t>(64 + seed);
  for (int i = 0; i <= r->BlockCount; ++i) r->BlockSeq[static_cast<size_t>(i)] = static_cast<uint8_t>(1 + (i + seed) % 7);
  return r;
}

// Equal where a load writes: all actions and the colours up to the count.
inline bool SameLoadedRecord(const Record& loaded, const Record& expected) {
  if (loaded.ReplayData != expected.ReplayData) return false;
  for (int i = 0; i <= expected.BlockCount; ++i) {
    if (loaded.BlockSeq[static_cast<size_t>(i)] != expected.BlockSeq[static_cast<size_t>(i)]) return false;
  }
  return true;
}

inline RankingTable NineEntries() {
  RankingTable t;
  for (size_t p = 0; p < 9; ++p) {
    t.RankName[p] = "PLAYER" + std::to_string(p);
    t.RankScore[p] = 900 - 100 * static_cast<int32_t>(p);
  }
  return t;
}

// Rank.Dat with NineEntries() and, for each place p, the replay of MakeRecord(p).
inline void WriteRankedFolder(const std::filesystem::path& dir) {
  WriteBytes(dir / kRankFile, FormatRanking(NineEntries()));
  for (int p = 0; p < 9; ++p) WriteBytes(dir / ReplayFileName(p), FormatReplay(*MakeRecord(p)));
}

// Every file of WriteRankedFolder loads back as it was written.
inline ::testing::AssertionResult LoadsAsWritten(const std::filesystem::path& dir) {
  RankingTable t;
  LoadRanking(SystemFiles(), t, dir);
  const RankingTable expected = NineEntries();
  if (t.RankName != expected.RankName || t.RankScore != expected.RankScore) {
    return ::testing::AssertionFailure() << "Rank.Dat does not load its nine entries";
  }
  for (int p = 0; p < 9; ++p) {
    auto loaded = std::make_unique<Record>();
    std::error_code ec;
    if (!LoadReplay(SystemFiles(), *loaded, dir, p, ec)) return ::testing::AssertionFailure() << ReplayFileName(p) << " does not open";
    if (!SameLoadedRecord(*loaded, *MakeRecord(p))) {
      return ::testing::AssertionFailure() << ReplayFileName(p) << " does not load its record";
    }
  }
  return ::testing::AssertionSuccess();
}

// Name entry after a game that scored above all nine: types A, then Enter, and closes with
// Escape the panel a failed save shows. The player's settings folder is settings (where a game
// that cannot be kept in dir goes). Returns what it wrote on standard error.
inline std::string EnterGameAboveAll(const std::filesystem::path& dir, const std::filesystem::path& settings = {}) {
  ForwardingFiles files;
  files.settingsFolder = settings;
  HeadlessGame g;
  g.platform.filesImpl = &files;
  g.session.scoring.Score = 5000;
  g.session.record = *MakeRecord(40);
  g.window().PostKeyPress(kTypingStarts + 50, kKeyA);
  g.window().PostKeyPress(kTypingStarts + 100, kKeyEnter);
  g.window().PostKeyPress(kTypingStarts + 1000, kKeyEscape);
  StderrCapture capture;
  NameEntry(g.session, dir);
  std::string err = capture.Take();
  // A save that went through shows no panel, and leaves the Escape's press (down and up) unread.
  EXPECT_EQ(g.window().PendingEvents(), err.empty() ? 2u : 0u) << "the typing ended at Enter, the panel at Escape";
  return err;
}

// table as EnterGameAboveAll's save leaves it: its game ("A", 5000) first, the rest one place
// down.
inline RankingTable WithGameAboveAll(RankingTable table) {
  for (size_t p = 8; p > 0; --p) {
    table.RankName[p] = table.RankName[p - 1];
    table.RankScore[p] = table.RankScore[p - 1];
  }
  table.RankName[0] = "A";
  table.RankScore[0] = 5000;
  return table;
}

inline size_t LineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) +
         (text.empty() || text.back() == '\n' ? 0 : 1);
}

}  // namespace pm::testing
