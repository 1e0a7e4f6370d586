#include "screens/ranking_view.h"

#include <array>
#include <iostream>
#include <optional>
#include <vector>
#include <system_error>

#include "common/utf8.h"
#include "common/utf8_path.h"
#include "game/keyboard.h"
#include "game/playback.h"
#include "game/session.h"
#include "platform/font.h"
#include "platform/text_decode.h"
#include "online/world_link.h"
#include "online/world_ranking.h"
#include "present/screen.h"
#include "screens/sel_panel.h"
#include "store/ranking_file.h"
#include "store/replay_file.h"

namespace pm {

std::string FitText(const std::string& text, const Font& font, int width) {
  if (font.TextWidth(text) <= width) return text;
  // A name from a file made by hand can be wider than any panel: it is cut after the last
  // whole character that fits. The cut text is the characters the font would have drawn,
  // written as UTF-8, so a Shift-JIS name is never cut inside a character.
  const std::u32string chars = DecodeText(text);
  const auto prefix = [&chars](size_t n) {
    std::string cut;
    for (size_t i = 0; i < n; ++i) AppendUtf8(cut, chars[i]);
    return cut;
  };
  size_t fits = 0;  // the longest prefix known to fit
  size_t over = chars.size();  // the shortest known not to
  while (over - fits > 1) {
    const size_t mid = fits + (over - fits) / 2;
    if (font.TextWidth(prefix(mid)) <= width) fits = mid;
    else over = mid;
  }
  return prefix(fits);
}

std::string RankingItem(const RankingTable& table, int position, const Font& font, int width) {
  const auto p = static_cast<size_t>(position);
  return FitText(NumberST(static_cast<int16_t>(position + 1)) + "  " + ScoreField(table.RankScore[p]) + "  " +
                     table.RankName[p],
                 font, width);
}

namespace {

// A position's replay played from the folder; one without its file plays nothing, one that
// cannot be read says why.
void PlayLocalReplay(Session& s, const std::filesystem::path& dir, int position) {
  std::error_code ec;
  if (!LoadReplay(s.platform.files(), s.record, dir, position, ec)) {
    if (ec != std::errc::no_such_file_or_directory)
      std::cerr << "pelmarrow: cannot read " << Utf8(dir / ReplayFileName(position)) << " (" << ec.message() << ")\n";
    return;
  }
  ReplayMain(s);
}

// The ranking view with a world ranking server: the local list first, the world's three
// beside it, each fetched the first time it is shown and kept while the view is open.
class WorldRankingView {
 public:
  WorldRankingView(Session& s, const std::filesystem::path& dir, WorldLink& world, const RankingTable& local)
      : s_(s), dir_(dir), world_(world), local_(local) {}
  WorldRankingView(const WorldRankingView&) = delete;
  WorldRankingView& operator=(const WorldRankingView&) = delete;
  // Nothing the view asked for may answer into it once it is gone.
  ~WorldRankingView() {
    for (WorldList& list : world_lists_)
      if (list.request != 0) world_.Cancel(list.request);
    if (download_ != 0) world_.Cancel(download_);
  }

  void Run() {
    for (;;) {
      content_ = Content();
      shownVersion_ = version_;
      const int16_t chosen = LiveSelPanel(
          s_, Panel(), content_, [this] { return Refresh(); }, [this](int step) { return Turn(step); });
      if (chosen < 0 || chosen == static_cast<int>(content_.items.size()) - 1) return;  // a dropped file, or Exit
      if (list_ == 0) return PlayLocalReplay(s_, dir_, chosen);
      WorldList& list = world_lists_[static_cast<size_t>(list_ - 1)];
      if (list.state == State::kShown && chosen < static_cast<int>(list.entries.size())) {
        if (PlayWorldReplay(list.entries[static_cast<size_t>(chosen)])) return;
      } else if (list.state == State::kFailed) {
        Ask(list_);  // choosing the reason tries again
      }
    }
  }

 private:
  enum class State { kNotAsked, kLoading, kShown, kFailed };
  struct WorldList {
    State state = State::kNotAsked;
    std::vector<WorldEntry> entries;
    std::string why;
    HttpRequestId request = 0;
  };
  static constexpr int kLists = 4;  // the local one and the world's three

  Rect Panel() const { return InRect(0, 0, s_.ScreenSize, s_.ScreenSize); }
  int Inside() const { return Panel().Right - Panel().Left - 2; }  // between the panel's sides

  static WorldPeriod PeriodOf(int list) {
    return list == 1 ? WorldPeriod::kAll : list == 2 ? WorldPeriod::kWeek : WorldPeriod::kDay;
  }

  PanelContent Content() const {
    PanelContent c;
    const Font& font = s_.platform.font();
    if (list_ == 0) {
      c.title = "Ranking";
      for (int p = 0; p < kRankPositions; ++p) c.items.push_back(RankingItem(local_, p, font, Inside()));
    } else {
      static constexpr const char* kTitles[] = {"World Ranking - All Time", "World Ranking - This Week",
                                                "World Ranking - Today"};
      c.title = kTitles[list_ - 1];
      const WorldList& list = world_lists_[static_cast<size_t>(list_ - 1)];
      switch (list.state) {
        case State::kNotAsked:
        case State::kLoading: c.items.push_back("Loading..."); break;
        case State::kFailed:
          c.items.push_back("Cannot reach the server:");
          c.items.push_back(FitText(list.why, font, Inside()));
          break;
        case State::kShown: {
          if (list.entries.empty()) c.items.push_back("No games yet");
          // Drawn as the local list is: the entries put in a table of their own.
          RankingTable table;
          for (size_t i = 0; i < list.entries.size() && i < static_cast<size_t>(kRankPositions); ++i) {
            table.RankName[i] = list.entries[i].name;
            table.RankScore[i] = list.entries[i].score;
            c.items.push_back(RankingItem(table, static_cast<int>(i), font, Inside()));
          }
          break;
        }
      }
    }
    c.items.push_back("Exit");
    return c;
  }

  // Hands over what the server answered; true when the list shown changed.
  bool Refresh() {
    world_.Pump();
    if (version_ == shownVersion_) return false;
    shownVersion_ = version_;
    content_ = Content();
    return true;
  }

  bool Turn(int step) {
    list_ = (list_ + step + kLists) % kLists;
    if (list_ > 0 && world_lists_[static_cast<size_t>(list_ - 1)].state == State::kNotAsked) Ask(list_);
    content_ = Content();
    shownVersion_ = version_;
    return true;
  }

  void Ask(int which) {
    WorldList& list = world_lists_[static_cast<size_t>(which - 1)];
    list.state = State::kLoading;
    list.request = RequestTopList(world_, PeriodOf(which),
                                  [this, which](std::optional<std::vector<WorldEntry>> entries, const std::string& why) {
                                    WorldList& answered = world_lists_[static_cast<size_t>(which - 1)];
                                    answered.request = 0;
                                    if (entries) {
                                      answered.state = State::kShown;
                                      answered.entries = std::move(*entries);
                                    } else {
                                      answered.state = State::kFailed;
                                      answered.why = why;
                                      std::cerr << "pelmarrow: " << why << '\n';
                                    }
                                    ++version_;
                                  });
    ++version_;
  }

  // Downloads the entry's replay, waiting for it as a screen waits for a key, and plays it;
  // false after one line when it cannot be had.
  bool PlayWorldReplay(const WorldEntry& entry) {
    std::optional<Record> record;
    std::string why;
    bool answered = false;
    download_ = RequestReplay(world_, entry.game, s_.record,
                              [&](std::optional<Record> got, const std::string& reason) {
                                record = std::move(got);
                                why = reason;
                                answered = true;
                              });
    for (;;) {
      world_.Pump();
      if (answered) break;
      s_.AwaitInput(Session::kInputSliceMs);  // the request ends within its timeout
    }
    download_ = 0;
    KeyClear(s_.keys);  // keys pressed meanwhile do not steer what comes next
    if (!record) {
      std::cerr << "pelmarrow: " << why << '\n';
      return false;
    }
    s_.record = std::move(*record);
    ReplayMain(s_);
    return true;
  }

  Session& s_;
  const std::filesystem::path& dir_;
  WorldLink& world_;
  const RankingTable& local_;
  std::array<WorldList, kLists - 1> world_lists_{};
  int list_ = 0;  // 0 the local list, 1 to 3 the world's of all time, the week and the day
  int version_ = 0;  // counts the changes to the lists
  int shownVersion_ = 0;  // the count content_ was made at
  PanelContent content_;
  HttpRequestId download_ = 0;
};

}  // namespace

void ViewRanking(Session& s, const std::filesystem::path& dir, WorldLink* world) {
  RankingTable table;
  if (const std::error_code ec = LoadRanking(s.platform.files(), table, dir))
    std::cerr << "pelmarrow: " << RankingReadError(dir, ec) << '\n';  // shown as loading gives
  const Rect panel = InRect(0, 0, s.ScreenSize, s.ScreenSize);
  const int inside = panel.Right - panel.Left - 2;  // between the panel's sides
  if (world != nullptr) {
    WorldRankingView view(s, dir, *world, table);
    view.Run();
    return;
  }
  std::array<std::string, 10> items;
  for (int p = 0; p < kRankPositions; ++p)
    items[static_cast<size_t>(p)] = RankingItem(table, p, s.platform.font(), inside);
  items[9] = "Exit";

  const int16_t chosen = SelPanel(s, panel, "Ranking", items);
  if (chosen < 0 || chosen >= kRankPositions) return;
  PlayLocalReplay(s, dir, chosen);
}

}  // namespace pm
