#include "online/online_game.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/files.h"
#include "rules/record.h"

namespace pm {

namespace {

using Json = nlohmann::json;
using std::chrono::milliseconds;

// Every answer of the API a game takes is a few hundred bytes; anything longer is no answer.
constexpr size_t kAnswerBytes = 4096;
// The seed's requests share its wait; a frames post and the result may take longer. A frames
// post may take 10 s: its frames were played at most a post's interval before it was sent, so
// even then they reach the server within the 15 s it allows, and a slow server keeps the game.
constexpr milliseconds kSeedTimeout{OnlineGame::kSeedWaitMs};
constexpr milliseconds kFramesTimeout{10000};
constexpr milliseconds kResultTimeout{8000};
// The server takes a frame until 15 s after it was due; a post is given up a second before,
// so that it still arrives in time.
constexpr uint32_t kLateMs = 15000 - 1000;

// The body's JSON object, or a discarded value.
Json Body(const HttpResponse& r) {
  Json body = Json::parse(r.body, nullptr, false);
  return body.is_object() ? body : Json(Json::value_t::discarded);
}

// One line for an answer that is not the one hoped for: the server's error, or what failed.
std::string Why(const HttpResponse& r) {
  if (r.error != HttpError::kNone) return r.message.empty() ? HttpErrorName(r.error) : r.message;
  const Json body = Body(r);
  std::string error;
  if (!body.is_discarded() && body.contains("error") && body["error"].is_string()) error = body["error"];
  // The server's words, cut to one short line of printable characters.
  error.erase(std::remove_if(error.begin(), error.end(), [](char c) { return c < ' ' || c == 0x7F; }), error.end());
  if (error.size() > 120) error.resize(120);
  return "the server answered " + std::to_string(r.status) + (error.empty() ? "" : ": " + error);
}

bool Unauthorised(const HttpResponse& r) {
  if (r.error != HttpError::kNone || r.status != 401) return false;
  const Json body = Body(r);
  return !body.is_discarded() && body.value("error", "") == "unknown token";
}

bool IsToken(const std::string& t) {
  return t.size() == 64 && std::all_of(t.begin(), t.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
         });
}

// The server's seed: sixteen hexadecimal digits.
std::optional<uint64_t> SeedOf(const Json& body) {
  if (!body.contains("seed") || !body["seed"].is_string()) return std::nullopt;
  const std::string text = body["seed"];
  if (text.size() != 16 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return std::stoull(text, nullptr, 16);
}

}  // namespace

OnlineGame::OnlineGame(WorldLink& link, Files& files, std::filesystem::path dir)
    : link_(link), files_(files), dir_(std::move(dir)) {}

OnlineGame::~OnlineGame() {
  if (inFlight_ != 0) link_.Cancel(inFlight_);
}

void OnlineGame::Forget(HttpRequestId id) {
  if (inFlight_ == id) inFlight_ = 0;
}

void OnlineGame::AskSeed(uint32_t now) {
  state_ = State::kAsking;
  askedAt_ = now;
  player_ = LoadWorldPlayer(files_, dir_, link_.server().base);
  if (!IsToken(player_.token)) {
    Register();
  } else {
    AskGame();
  }
}

void OnlineGame::Register() {
  link_.SetToken("");
  inFlight_ = link_.Send(
      "POST", "/api/v1/players", "{}",
      [this](const HttpResponse& r) {
        Forget(r.id);
        const Json body = Body(r);
        if (r.error != HttpError::kNone || r.status != 201 || body.is_discarded() || !body.contains("token") ||
            !body["token"].is_string() || !IsToken(body["token"].get<std::string>())) {
          BecomeLocal("no player could be registered: " + (r.status == 201 ? "an answer with no token" : Why(r)));
          return;
        }
        player_.token = body["token"];
        // A token that cannot be kept still plays this game; the next one registers again.
        std::string error;
        if (!SaveWorldPlayer(files_, dir_, link_.server().base, player_, error)) lastError_ = error;
        AskGame();
      },
      kSeedTimeout, kAnswerBytes);
}

void OnlineGame::AskGame() {
  link_.SetToken(player_.token);
  inFlight_ = link_.Send(
      "POST", "/api/v1/games", "{}",
      [this](const HttpResponse& r) {
        Forget(r.id);
        // A server whose players were lost (its database made anew) knows the token no more:
        // the player registers once more.
        if (Unauthorised(r) && !registeredAgain_) {
          registeredAgain_ = true;
          Register();
          return;
        }
        const Json body = Body(r);
        const std::optional<uint64_t> seed = body.is_discarded() ? std::nullopt : SeedOf(body);
        if (r.error != HttpError::kNone || r.status != 201 || !seed || !body.contains("game") ||
            !body["game"].is_number_integer()) {
          BecomeLocal("no seed: " + (r.status == 201 ? "an answer that is not a game" : Why(r)));
          return;
        }
        gameId_ = body["game"];
        seed_ = seed;
        state_ = State::kPlaying;
      },
      kSeedTimeout, kAnswerBytes);
}

void OnlineGame::GiveUpSeed() {
  if (state_ != State::kAsking) return;
  if (inFlight_ != 0) link_.Cancel(inFlight_);
  inFlight_ = 0;
  BecomeLocal("no seed came within " + std::to_string(kSeedWaitMs / 1000) + " s");
}

void OnlineGame::BecomeLocal(std::string why) {
  state_ = State::kLocal;
  whyLocal_ = std::move(why);
  if (submitting_ && result_.kind == WorldResult::Kind::kPending)
    result_ = WorldResult{WorldResult::Kind::kNotSent, 0, 0, whyLocal_};
}

bool OnlineGame::Delivered() const { return delivered_ == kGameFrames; }

void OnlineGame::Tick(const Record& record, int played, uint32_t now) {
  if (state_ != State::kPlaying) return;
  played = std::clamp(played, 0, kGameFrames);
  // The code of frame f (from 0) is the one the game recorded when TimeLeft was 3600 - f.
  while (static_cast<int>(codes_.size()) < played)
    codes_.push_back("0123456789ABCDEF"[record.ReplayData[static_cast<size_t>(kGameFrames) - codes_.size()] & 15]);
  if (inFlight_ != 0) return;
  if (Delivered()) {
    if (submitting_ && result_.kind == WorldResult::Kind::kPending) PostResult();
    return;
  }
  if (played <= delivered_) return;
  // The first frame the server lacks is due askedAt + its number x 50 ms at the latest.
  const int64_t late = int64_t{delivered_ + 1} * kFrameMs + kLateMs;
  if (static_cast<int64_t>(static_cast<uint32_t>(now - askedAt_)) > late) {
    BecomeLocal("its frames could not reach the server in time" + (lastError_.empty() ? "" : " (" + lastError_ + ")"));
    return;
  }
  const bool due = static_cast<int32_t>(now - nextPostAt_) >= 0;
  if (due || (played == kGameFrames && !lastPostFailed_)) PostFrames(now);
}

void OnlineGame::PostFrames(uint32_t now) {
  const int from = delivered_;
  const int until = static_cast<int>(codes_.size());
  const Json body{{"played", from}, {"codes", codes_.substr(static_cast<size_t>(from))}};
  inFlight_ = link_.Send(
      "POST", "/api/v1/games/" + std::to_string(gameId_) + "/frames", body.dump(),
      [this, until, now](const HttpResponse& r) {
        Forget(r.id);
        if (r.error == HttpError::kNone && r.status == 204) {
          delivered_ = std::max(delivered_, until);
          lastPostFailed_ = false;
          nextPostAt_ = now + kPostEveryMs;
          return;
        }
        // A refusal is final (an expired game takes no more frames); anything else is tried
        // again from the frames the server took.
        if (r.error == HttpError::kNone && r.status >= 400 && r.status < 500) {
          BecomeLocal("the server took no more of its frames (" + Why(r) + ")");
          return;
        }
        lastError_ = Why(r);
        lastPostFailed_ = true;
        nextPostAt_ = now + kRetryMs;
      },
      kFramesTimeout, kAnswerBytes);
}

void OnlineGame::Submit(std::string name, std::string replay) {
  submitting_ = true;
  name_ = std::move(name);
  replay_ = std::move(replay);
  if (state_ != State::kPlaying) {
    result_ = WorldResult{WorldResult::Kind::kNotSent, 0, 0, whyLocal_};
    return;
  }
  if (!player_.token.empty() && player_.name != name_) {
    player_.name = name_;
    std::string error;
    SaveWorldPlayer(files_, dir_, link_.server().base, player_, error);
  }
}

void OnlineGame::PostResult() {
  const Json body{{"name", name_}, {"replay", replay_}};
  inFlight_ = link_.Send(
      "POST", "/api/v1/games/" + std::to_string(gameId_) + "/result", body.dump(),
      [this](const HttpResponse& r) {
        Forget(r.id);
        const Json answer = Body(r);
        if (r.error == HttpError::kNone && r.status == 200 && !answer.is_discarded() &&
            answer.value("verified", false) && answer.contains("score") && answer["score"].is_number_integer() &&
            answer.contains("rank") && answer["rank"].is_number_integer()) {
          result_ = WorldResult{WorldResult::Kind::kVerified, answer["score"], answer["rank"], ""};
        } else if (r.error == HttpError::kNone && r.status >= 400 && r.status < 500) {
          result_ = WorldResult{WorldResult::Kind::kRefused, 0, 0, Why(r)};
        } else {
          result_ = WorldResult{WorldResult::Kind::kNotSent, 0, 0, Why(r)};
        }
      },
      kResultTimeout, kAnswerBytes);
}

}  // namespace pm
