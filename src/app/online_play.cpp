#include "app/online_play.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_loop.h"
#include "game/session.h"
#include "online/online_game.h"
#include "online/world_link.h"
#include "rules/record.h"
#include "screens/message_panel.h"
#include "screens/name_entry.h"
#include "store/replay_file.h"

namespace pm {

const char* const kPlayedLocallyLine = "No world ranking: a local game";

namespace {

// The wait for the seed looks at the answers this often.
constexpr uint32_t kSeedSliceMs = 10;
// How long the panel waits for the server's verdict, and how long it shows it; Enter or
// Escape ends either wait.
constexpr uint32_t kVerdictWaitMs = 10000;
constexpr uint32_t kVerdictShownMs = 8000;

// The game's own step added to the session's idle hook for as long as this lives; the hook is
// given back as it was after.
class AddedIdle {
 public:
  AddedIdle(Session& s, std::function<void()> step) : s_(s), before_(s.onIdle) {
    s_.onIdle = [before = before_, step = std::move(step)](uint32_t budget) {
      if (before) before(budget);
      step();
    };
  }
  ~AddedIdle() { s_.onIdle = before_; }
  AddedIdle(const AddedIdle&) = delete;
  AddedIdle& operator=(const AddedIdle&) = delete;

 private:
  Session& s_;
  std::function<void(uint32_t)> before_;
};

void SayLocal(const std::string& why) {
  std::cerr << "pelmarrow: this game is played locally, not for the world ranking: " << why << '\n';
}

// A panel of the lines, each wrapped to the window, shown for a while or until Enter or
// Escape (or until `until`, when given).
bool ShowPanel(Session& s, const std::vector<std::string>& text, uint32_t limitMs,
               const std::function<bool()>& until = {}) {
  std::vector<std::string> lines;
  for (const std::string& t : text) {
    if (t.empty()) {
      lines.emplace_back();
      continue;
    }
    for (std::string& l : WrapText(s.platform.font(), t, s.ScreenSize - 40)) lines.push_back(std::move(l));
  }
  return AskInPanel(s, lines, false, limitMs, until);
}

std::string Digits(int64_t n, size_t width) {
  std::string text = std::to_string(std::max<int64_t>(n, 0));
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// After the name entry of a game played online: the game sent with its name, and the server's
// verdict shown.
void SendAndShow(Session& s, OnlineGame& game, const EnteredName& entered) {
  // A request to end the program while the name was typed: nothing more is done.
  if (entered.placed && !entered.name) return;
  if (!game.Online()) {
    SayLocal(game.whyLocal());
    ShowPanel(s, {"This game stays a local game:", game.whyLocal(), "", "Enter: back to the title"},
              kVerdictShownMs);
    return;
  }
  const std::string name = entered.name ? *entered.name : game.player().name;
  if (!entered.name && name.empty()) {
    std::cerr << "pelmarrow: the game was not sent to the world ranking: no name was typed for it yet\n";
    ShowPanel(s,
              {"Not sent to the world ranking:", "no name was typed for it yet.", "",
               "Enter: back to the title"},
              kVerdictShownMs);
    return;
  }
  game.Submit(name, FormatReplay(s.record));
  const auto answered = [&game] { return game.result().kind != WorldResult::Kind::kPending; };
  if (!answered()) {
    Clock& clock = s.platform.clock();
    const uint32_t from = clock.GetTickCount();
    ShowPanel(s, {"Sending the game to the world ranking...", "", "Escape: do not wait"}, kVerdictWaitMs, answered);
    // The player chose not to wait: the verdict is not shown, and the request ends with the game.
    if (!answered() && clock.GetTickCount() - from < kVerdictWaitMs) {
      std::cerr << "pelmarrow: the world ranking's verdict was not waited for\n";
      return;
    }
  }
  const WorldResult& result = game.result();
  std::vector<std::string> lines;
  switch (result.kind) {
    case WorldResult::Kind::kVerified:
      lines = {"Verified by the world ranking", name + "  " + Digits(result.score, 7),
               "World rank " + std::to_string(result.rank)};
      break;
    case WorldResult::Kind::kRefused:
      std::cerr << "pelmarrow: the world ranking refused the game: " << result.why << '\n';
      lines = {"The world ranking refused the game:", result.why};
      break;
    case WorldResult::Kind::kNotSent:
      std::cerr << "pelmarrow: the game could not be sent to the world ranking: " << result.why << '\n';
      lines = {"The game could not be sent to the world ranking:", result.why};
      break;
    case WorldResult::Kind::kPending:
      std::cerr << "pelmarrow: the world ranking's verdict did not come in time\n";
      lines = {"The world ranking's verdict did not come in time."};
      break;
  }
  lines.emplace_back();
  lines.emplace_back("Enter: back to the title");
  ShowPanel(s, lines, kVerdictShownMs);
}

}  // namespace

void PlayGame(Session& s, const std::filesystem::path& dir, WorldLink* world) {
  if (!world) {
    Main(s, [&dir](Session& game) { NameEntry(game, dir); });
    return;
  }
  OnlineGame game(*world, s.platform.files(), dir);
  bool started = false;  // the session's frames are this game's
  const AddedIdle tick(s, [&] {
    if (started) game.Tick(s.record, kGameFrames - s.TimeLeft, s.platform.clock().GetTickCount());
  });
  Clock& clock = s.platform.clock();
  const uint32_t asked = clock.GetTickCount();
  game.AskSeed(asked);
  // The answers come from the idle hook, which every wait runs.
  while (!game.SeedSettled()) {
    const uint32_t waited = clock.GetTickCount() - asked;
    if (waited >= OnlineGame::kSeedWaitMs) {
      game.GiveUpSeed();
      break;
    }
    s.Wait(std::min(kSeedSliceMs, OnlineGame::kSeedWaitMs - waited));
  }
  const bool online = game.Online();
  FrameOptions options;
  if (!online) {
    SayLocal(game.whyLocal());
    // The window says it too, in the game's message log, from the first frame's wait on.
    options.wait = [said = false](Session& g) mutable {
      if (!said) g.log.AddMes(kPlayedLocallyLine);
      said = true;
      PacingWait(g);
      return true;
    };
  }
  started = true;
  Main(
      s,
      [&](Session& played) {
        const EnteredName entered = NameEntry(played, dir);
        if (online) SendAndShow(played, game, entered);
      },
      options, game.seed());
}

}  // namespace pm
