#pragma once
// One game played for the world ranking, as its requests go: the seed asked for (the player
// registered first when there is no token yet), the frames' action codes posted every few
// seconds while they are played, and the result sent with the typed name once every frame is
// in. It never waits: each step is started from the session's idle hook and its answer taken
// there, through the run's one WorldLink. A game that cannot get its seed, or whose frames
// cannot reach the server in time, stays a local game and says why in one line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "online/world_link.h"
#include "online/world_player.h"

namespace pm {

class Files;
struct Record;

// What became of a game sent to the world ranking.
struct WorldResult {
  enum class Kind {
    kPending,   // still on its way
    kVerified,  // checked and listed: score and rank
    kRefused,   // the server would not take it: why
    kNotSent,   // it never reached the server, or no answer came: why
  };
  Kind kind = Kind::kPending;
  int64_t score = 0;
  int64_t rank = 0;
  std::string why;
};

class OnlineGame {
 public:
  // How long the seed may take before the game is played locally.
  static constexpr uint32_t kSeedWaitMs = 2000;
  // The frames played are posted this often.
  static constexpr uint32_t kPostEveryMs = 3000;
  // A failed post is tried again this much later.
  static constexpr uint32_t kRetryMs = 1000;

  // dir is the data folder, where the player's token is kept.
  OnlineGame(WorldLink& link, Files& files, std::filesystem::path dir);
  // Ends what is still in flight: no answer comes after the game is gone.
  ~OnlineGame();
  OnlineGame(const OnlineGame&) = delete;
  OnlineGame& operator=(const OnlineGame&) = delete;

  // Asks for the game's seed, at the session's tick now; the answer comes through the link.
  void AskSeed(uint32_t now);
  // The seed, once it came.
  const std::optional<uint64_t>& seed() const { return seed_; }
  // Whether asking is over: the seed came, or the game is local.
  bool SeedSettled() const { return state_ != State::kAsking; }
  // No seed came in time: the request is ended and the game is local.
  void GiveUpSeed();

  // Whether the game still counts for the world ranking.
  bool Online() const { return state_ == State::kPlaying; }
  // One line saying why the game is local; empty while it is online.
  const std::string& whyLocal() const { return whyLocal_; }
  // The server's number of the game; 0 before the seed came.
  int64_t gameId() const { return gameId_; }

  // From the idle hook, with the frames played so far and the record that holds their codes:
  // posts those not yet posted when it is time (at most one post in flight, a failed one tried
  // again from the last frame the server took), and the result once it is asked for and every
  // frame is in. Gives the game up for a local one when its frames can no longer reach the
  // server in time.
  void Tick(const Record& record, int played, uint32_t now);
  // Every frame of the game is with the server.
  bool Delivered() const;

  // Sends the result with the name and the replay file's bytes once the last frames are in
  // (from Tick); a local game is not sent.
  void Submit(std::string name, std::string replay);
  const WorldResult& result() const { return result_; }

  // The player as the token file has them, the name included.
  const WorldPlayer& player() const { return player_; }

 private:
  enum class State { kIdle, kAsking, kPlaying, kLocal };
  void Register();
  void AskGame();
  void BecomeLocal(std::string why);
  void PostFrames(uint32_t now);
  void PostResult();
  void Forget(HttpRequestId id);

  WorldLink& link_;
  Files& files_;
  std::filesystem::path dir_;
  WorldPlayer player_;
  bool registeredAgain_ = false;
  State state_ = State::kIdle;
  std::string whyLocal_;
  std::optional<uint64_t> seed_;
  int64_t gameId_ = 0;
  uint32_t askedAt_ = 0;  // the tick the game was asked for: the server's pace starts after it
  std::string codes_;     // the codes of the frames played, one hexadecimal digit each
  int delivered_ = 0;     // frames the server has
  uint32_t nextPostAt_ = 0;
  bool lastPostFailed_ = false;
  std::string lastError_;
  HttpRequestId inFlight_ = 0;
  bool submitting_ = false;
  std::string name_;
  std::string replay_;
  WorldResult result_;
};

}  // namespace pm
