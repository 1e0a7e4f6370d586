#include "server/ranking_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "rules/record.h"
#include "server/core/requests.h"
#include "server/core/submission.h"
#include "server/database.h"
#include "server/flood_guard.h"
#include "server/secrets.h"
#include "server/server_clock.h"
#include "server/site.h"
#include "server/top_page.h"

namespace pm::server {
namespace {

using httplib::Request;
using httplib::Response;
using nlohmann::json;

constexpr const char* kJson = "application/json";
constexpr const char* kReplayType = "application/x-pelmarrow-replay";
constexpr int kDefaultTopLimit = 10;
constexpr int kMaxTopLimit = 100;
constexpr int64_t kHourMs = 60 * 60 * 1000;
constexpr int64_t kDayMs = 24 * kHourMs;

// An answer with a status other than success, carried out of a handler to its one exit.
struct Refusal {
  int status;
  std::string error;
};

void SendJson(Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump() + "\n", kJson);
}

void SendError(Response& res, int status, const std::string& error) { SendJson(res, status, json{{"error", error}}); }

// The player the request's bearer token names. A request without a token of the right form,
// or with one no player has, is refused.
int64_t Authorise(pqxx::work& work, const Request& req) {
  const std::string header = req.get_header_value("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (header.empty()) throw Refusal{401, "missing token: send Authorization: Bearer TOKEN"};
  const std::string_view given = std::string_view(header).substr(header.rfind(kBearer, 0) == 0 ? kBearer.size() : 0);
  if (header.rfind(kBearer, 0) != 0 || !LooksLikeToken(given)) throw Refusal{401, "malformed token"};
  const pqxx::result r =
      work.exec_params("SELECT id FROM players WHERE token_hash = sha256(decode($1, 'hex'))", std::string(given));
  if (r.empty()) throw Refusal{401, "unknown token"};
  return r[0][0].as<int64_t>();
}

// The game named by a path's number; an id of no game is no game.
int64_t GameId(const Request& req) {
  const std::string& text = req.matches[1].str();
  int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) throw Refusal{404, "no such game"};
  return id;
}

// A game of the request's player, locked for the rest of the transaction. Another player's
// game is answered as no game at all: its existence is none of the caller's business.
struct GameRow {
  uint64_t seed = 0;
  int64_t issuedMs = 0;
  std::string frames;
  std::optional<int64_t> lastFrameMs;
  std::string state;
  std::string reason;
};

GameRow LockGame(pqxx::work& work, int64_t game, int64_t player) {
  const pqxx::result r = work.exec_params(
      "SELECT player, seed, (extract(epoch FROM issued_at) * 1000)::bigint, frames,"
      " (extract(epoch FROM last_frame_at) * 1000)::bigint, state, coalesce(reason, '')"
      " FROM games WHERE id = $1 FOR UPDATE",
      game);
  if (r.empty() || r[0][0].as<int64_t>() != player) throw Refusal{404, "no such game"};
  GameRow row;
  row.seed = static_cast<uint64_t>(r[0][1].as<int64_t>());
  row.issuedMs = r[0][2].as<int64_t>();
  row.frames = r[0][3].as<std::string>();
  if (!r[0][4].is_null()) row.lastFrameMs = r[0][4].as<int64_t>();
  row.state = r[0][5].as<std::string>();
  row.reason = r[0][6].as<std::string>();
  return row;
}

// A game that takes no more frames or results says why.
void RequireOpen(const GameRow& game) {
  if (game.state == "open") return;
  if (game.state == "expired") throw Refusal{409, "the game is expired: " + game.reason};
  if (game.state == "finished") throw Refusal{409, "the game is finished: its result was taken"};
  throw Refusal{409, "the game was abandoned: " + game.reason};
}

// Closes a game as expired, for good: the refusal is committed with it.
[[noreturn]] void Expire(pqxx::work& work, int64_t game, const std::string& reason) {
  work.exec_params("UPDATE games SET state = 'expired', reason = $2 WHERE id = $1", game, reason);
  work.commit();
  throw Refusal{409, "the game is expired: " + reason};
}

const char* const kTimeText = "to_char(verified_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";

// Each player's best verified game since sinceMs, best first (an equal score: the earlier
// first).
// The whole history's list is read from the bests, in the order of their index; a period's
// from its own results.
std::vector<TopEntry> Top(pqxx::work& work, int64_t sinceMs, int limit) {
  const pqxx::result r =
      sinceMs == 0
          ? work.exec_params(std::string("SELECT name, score, game, ") + kTimeText +
                                 " FROM bests ORDER BY score DESC, verified_at, game LIMIT $1",
                             limit)
          : work.exec_params(
                std::string("SELECT name, score, game, ") + kTimeText +
                    " FROM (SELECT DISTINCT ON (player) player, name, score, game, verified_at FROM results"
                    " WHERE verified_at >= to_timestamp($1::float8 / 1000)"
                    " ORDER BY player, score DESC, verified_at, game) AS best"
                    " ORDER BY score DESC, verified_at, game LIMIT $2",
                sinceMs, limit);
  std::vector<TopEntry> entries;
  for (const auto& row : r)
    entries.push_back(TopEntry{static_cast<int>(entries.size()) + 1, row[0].as<std::string>(), row[1].as<int32_t>(),
                               row[2].as<int64_t>(), row[3].as<std::string>()});
  return entries;
}

}  // namespace

struct RankingServer::Impl {
  explicit Impl(ServerOptions o)
      : options(std::move(o)),
        pool(options.database),
        readPool(options.readDatabase.empty() ? nullptr : std::make_unique<ConnectionPool>(options.readDatabase)),
        flood(options.floodBurst, options.floodPerSecond) {}

  ServerOptions options;
  ConnectionPool pool;
  std::unique_ptr<ConnectionPool> readPool;  // the top lists' database, when one is set
  FloodGuard flood;
  httplib::Server http;
  std::atomic<bool> listening{false};
  std::atomic<bool> stopAsked{false};
  socket_t listenSocket = INVALID_SOCKET;  // the socket Bind made

  int64_t NowMs() const { return options.clock->NowMs(); }

  // Runs a handler: a refusal becomes its status and one line, a database error a 503 (the
  // connection then dropped), anything else a 500; nothing escapes into the library. A
  // connection found broken is tried once more with a new one: a connection kept from before
  // PostgreSQL restarted is broken only when it is next used, and what a broken connection
  // was doing was not committed.
  template <class Handler>
  httplib::Server::Handler Guard(Handler handler) {
    return [this, handler](const Request& req, Response& res) {
      try {
        try {
          handler(req, res);
        } catch (const pqxx::broken_connection&) {
          // The handlers write their answer only once their work is done. The retry makes a
          // new connection, which finds the primary of the moment.
          pool.DropIdle();
          handler(req, res);
        }
      } catch (const Refusal& refusal) {
        SendError(res, refusal.status, refusal.error);
      } catch (const pqxx::failure& e) {
        SendError(res, 503, "database unavailable: " + FirstLine(e.what()));
      } catch (const std::exception& e) {
        SendError(res, 500, "internal error: " + FirstLine(e.what()));
      }
    };
  }

  // Runs read(work) on the top lists' database when it is near enough to the primary, else on
  // the database itself. A standby is near enough when it has replayed everything it received,
  // or its last replayed commit is recent; one whose stream has stopped counts as behind, since
  // it cannot tell how far behind it is. The primary itself, in that pool, is always current.
  template <class Read>
  void ReadLists(Read read) {
    if (readPool) {
      try {
        PooledConnection c = readPool->Take();
        pqxx::work work(*c);
        const pqxx::result current = work.exec_params(
            "SELECT NOT pg_is_in_recovery() OR (EXISTS (SELECT 1 FROM pg_stat_wal_receiver WHERE status = 'streaming')"
            " AND (pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn()"
            " OR now() - pg_last_xact_replay_timestamp() <= make_interval(secs => $1::float8 / 1000)))",
            options.readLagMs);
        if (current[0][0].as<bool>()) {
          read(work);
          work.commit();
          return;
        }
      } catch (const pqxx::broken_connection&) {
        readPool->DropIdle();
      } catch (const pqxx::failure&) {
        // Whatever the standby cannot answer, the primary may.
      }
    }
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    read(work);
    work.commit();
  }

  void NewPlayer(const Request&, Response& res) {
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    const std::string token = NewToken();
    const pqxx::result r = work.exec_params(
        "INSERT INTO players (token_hash, created_at) VALUES (sha256(decode($1, 'hex')),"
        " to_timestamp($2::float8 / 1000)) RETURNING id",
        token, NowMs());
    work.commit();
    SendJson(res, 201, json{{"player", r[0][0].as<int64_t>()}, {"token", token}});
  }

  void NewGame(const Request& req, Response& res) {
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    const int64_t player = Authorise(work, req);
    const int64_t now = NowMs();
    // The player's row is locked so that two requests at once cannot both take the last game
    // of the hour.
    work.exec_params("SELECT id FROM players WHERE id = $1 FOR UPDATE", player);
    const pqxx::result count = work.exec_params(
        "SELECT count(*) FROM games WHERE player = $1 AND issued_at > to_timestamp($2::float8 / 1000)", player,
        now - kHourMs);
    if (count[0][0].as<int64_t>() >= kGamesPerHour)
      throw Refusal{429, "too many games: at most " + std::to_string(kGamesPerHour) + " an hour"};
    work.exec_params(
        "UPDATE games SET state = 'abandoned', reason = 'a new game was started' WHERE player = $1 AND state = 'open'",
        player);
    const uint64_t seed = NewSeed();
    const pqxx::result r = work.exec_params(
        "INSERT INTO games (player, seed, issued_at) VALUES ($1, $2, to_timestamp($3::float8 / 1000)) RETURNING id",
        player, static_cast<int64_t>(seed), now);
    work.commit();
    SendJson(res, 201,
             json{{"game", r[0][0].as<int64_t>()}, {"seed", SeedText(seed)}, {"frames", kGameFrames},
                  {"frame_ms", kFrameMs}});
  }

  void PostFrames(const Request& req, Response& res) {
    const int64_t id = GameId(req);
    std::string why;
    const std::optional<FramesPost> post = ReadFramesPost(req.body, why);
    if (!post) throw Refusal{400, why};
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    const int64_t player = Authorise(work, req);
    GameRow game = LockGame(work, id, player);
    RequireOpen(game);
    const size_t stored = game.frames.size();
    const size_t played = static_cast<size_t>(post->played);
    if (post->played < 0 || played > stored)
      throw Refusal{409, "played is " + std::to_string(post->played) + " but " + std::to_string(stored) +
                             " frames are stored"};
    // A post that starts before the stored frames is a retry of one whose answer was lost:
    // taken when its frames are the ones stored, and only its frames past them are new.
    const size_t overlap = std::min(stored - played, post->codes.size());
    if (game.frames.compare(played, overlap, post->codes, 0, overlap) != 0)
      throw Refusal{409, "the codes from frame " + std::to_string(played + 1) + " differ from the frames stored"};
    const std::string fresh = post->codes.substr(overlap);
    std::vector<uint8_t> values;
    if (!ParseCodes(fresh, stored, values, why)) throw Refusal{400, why};
    if (fresh.empty()) {
      res.status = 204;
      return;
    }
    const int64_t now = NowMs();
    const int32_t first = static_cast<int32_t>(stored) + 1;
    const int32_t last = static_cast<int32_t>(stored + fresh.size());
    switch (CheckPace(now - game.issuedMs, first, last)) {
      case Pace::TooEarly: Expire(work, id, "frames came too early");
      case Pace::TooLate: Expire(work, id, "frames came too late");
      case Pace::InTime: break;
    }
    work.exec_params("UPDATE games SET frames = frames || $2, last_frame_at = to_timestamp($3::float8 / 1000) WHERE id = $1",
                     id, fresh, now);
    work.commit();
    res.status = 204;
  }

  void PostResult(const Request& req, Response& res) {
    const int64_t id = GameId(req);
    std::string why;
    const std::optional<ResultPost> post = ReadResultPost(req.body, why);
    if (!post) throw Refusal{400, why};
    if (!NameAllowed(post->name, why)) throw Refusal{400, why};
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    const int64_t player = Authorise(work, req);
    GameRow game = LockGame(work, id, player);
    RequireOpen(game);
    if (game.frames.size() != static_cast<size_t>(kGameFrames))
      throw Refusal{409, "the game is not over: " + std::to_string(game.frames.size()) + " of " +
                             std::to_string(kGameFrames) + " frames played"};
    const int64_t now = NowMs();
    if (game.lastFrameMs && now - *game.lastFrameMs > kResultWithinMs) Expire(work, id, "the result came too late");
    // Text with a NUL byte cannot be handed to the database whole, and is no replay anyway.
    if (post->replay.find('\0') != std::string::npos) {
      SendJson(res, 422, json{{"verified", false}, {"error", "a replay file has no NUL bytes"}});
      return;
    }
    const pqxx::result listed =
        work.exec_params("SELECT game FROM results WHERE replay_sha256 = sha256(convert_to($1, 'UTF8'))", post->replay);
    if (!listed.empty()) throw Refusal{409, "this replay is already listed"};
    std::vector<uint8_t> codes;
    if (!ParseCodes(game.frames, 0, codes, why)) throw std::runtime_error("stored frames unreadable: " + why);
    const Verdict verdict = CheckSubmission(game.seed, codes, post->replay);
    if (!verdict.verified) {
      SendJson(res, 422, json{{"verified", false}, {"error", verdict.error}});
      return;
    }
    try {
      pqxx::subtransaction insert(work, "result");
      insert.exec_params(
          "INSERT INTO results (game, player, name, score, replay, replay_sha256, verified_at)"
          " VALUES ($1, $2, $3, $4, $5, sha256(convert_to($5, 'UTF8')), to_timestamp($6::float8 / 1000))",
          id, player, post->name, verdict.score, post->replay, now);
      insert.commit();
    } catch (const pqxx::unique_violation&) {
      throw Refusal{409, "this replay is already listed"};
    }
    work.exec_params("UPDATE games SET state = 'finished' WHERE id = $1", id);
    // The player's best, if this beats it (the row is locked against the player's other results
    // being listed at the same time).
    work.exec_params(
        "INSERT INTO bests (player, game, name, score, verified_at) VALUES ($1, $2, $3, $4, to_timestamp($5::float8 / 1000))"
        " ON CONFLICT (player) DO UPDATE SET game = excluded.game, name = excluded.name, score = excluded.score,"
        " verified_at = excluded.verified_at WHERE excluded.score > bests.score",
        player, id, post->name, verdict.score, now);
    // The rank among each player's best of all time, as if this score were the player's best;
    // an equal score listed before it stays before it.
    const pqxx::result rank =
        work.exec_params("SELECT count(*) + 1 FROM bests WHERE score >= $2 AND player <> $1", player, verdict.score);
    work.commit();
    SendJson(res, 200, json{{"verified", true}, {"score", verdict.score}, {"rank", rank[0][0].as<int64_t>()}});
  }

  // The start of a period's list by the server's clock: the whole history, the last seven days
  // or the last day.
  std::optional<int64_t> PeriodStart(const std::string& period) const {
    if (period == "all") return 0;
    if (period == "week") return NowMs() - 7 * kDayMs;
    if (period == "day") return NowMs() - kDayMs;
    return std::nullopt;
  }

  void GetTop(const Request& req, Response& res) {
    const std::string period = req.has_param("period") ? req.get_param_value("period") : "all";
    const std::optional<int64_t> since = PeriodStart(period);
    if (!since) throw Refusal{400, "period must be all, week or day"};
    int limit = kDefaultTopLimit;
    if (req.has_param("limit")) {
      const std::string text = req.get_param_value("limit");
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), limit);
      if (error != std::errc() || end != text.data() + text.size() || limit < 1 || limit > kMaxTopLimit)
        throw Refusal{400, "limit must be a number from 1 to " + std::to_string(kMaxTopLimit)};
    }
    json entries;
    ReadLists([&](pqxx::work& work) {
      entries = json::array();
      for (const TopEntry& e : Top(work, *since, limit))
        entries.push_back(json{{"rank", e.rank}, {"name", e.name}, {"score", e.score}, {"game", e.game}, {"at", e.at}});
    });
    SendJson(res, 200, json{{"entries", entries}});
  }

  void GetReplay(const Request& req, Response& res) {
    const int64_t id = GameId(req);
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    const pqxx::result r = work.exec_params("SELECT replay FROM results WHERE game = $1", id);
    work.commit();
    if (r.empty()) throw Refusal{404, "no verified game " + std::to_string(id)};
    res.set_header("Content-Disposition", "attachment; filename=\"pelmarrow-" + std::to_string(id) + ".Replay\"");
    res.set_content(r[0][0].as<std::string>(), kReplayType);
  }

  void Health(const Request&, Response& res) {
    PooledConnection c = pool.Take();
    pqxx::work work(*c);
    work.exec("SELECT 1");
    work.commit();
    SendJson(res, 200, json{{"status", "ok"}});
  }

  void TopHtml(const Request&, Response& res) {
    std::vector<TopList> lists;
    ReadLists([&](pqxx::work& work) {
      lists.clear();
      lists.push_back(TopList{"All time", Top(work, 0, kMaxTopLimit)});
      lists.push_back(TopList{"This week", Top(work, *PeriodStart("week"), kMaxTopLimit)});
      lists.push_back(TopList{"Today", Top(work, *PeriodStart("day"), kMaxTopLimit)});
    });
    res.set_content(TopPage(lists), "text/html; charset=utf-8");
  }

  void Site(const Request& req, Response& res, bool watch) {
    if (!options.site) throw Refusal{404, "no browser build is served here"};
    const std::optional<SiteFile> file = watch ? WatchPage(*options.site) : FindSiteFile(*options.site, req.path);
    if (!file) throw Refusal{404, "not found"};
    res.set_content(file->body, file->type);
  }

  // The address a request is counted against. Behind a proxy every request comes from the
  // proxy: its client is the address the proxy put last in X-Forwarded-For (those before it
  // are the client's own word).
  std::string ClientAddress(const Request& req) const {
    if (std::find(options.proxies.begin(), options.proxies.end(), req.remote_addr) == options.proxies.end())
      return req.remote_addr;
    const std::string forwarded = req.get_header_value("X-Forwarded-For");
    const size_t comma = forwarded.rfind(',');
    std::string last = forwarded.substr(comma == std::string::npos ? 0 : comma + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    // An address is at most 45 characters (IPv6 with IPv4 inside).
    if (last.empty() || last.size() > 45) return req.remote_addr;
    return last;
  }

  void Routes() {
    http.Post("/api/v1/players", Guard([this](const Request& q, Response& r) { NewPlayer(q, r); }));
    http.Post("/api/v1/games", Guard([this](const Request& q, Response& r) { NewGame(q, r); }));
    http.Post(R"(/api/v1/games/(\d+)/frames)", Guard([this](const Request& q, Response& r) { PostFrames(q, r); }));
    http.Post(R"(/api/v1/games/(\d+)/result)", Guard([this](const Request& q, Response& r) { PostResult(q, r); }));
    http.Get("/api/v1/top", Guard([this](const Request& q, Response& r) { GetTop(q, r); }));
    http.Get(R"(/api/v1/games/(\d+)/replay)", Guard([this](const Request& q, Response& r) { GetReplay(q, r); }));
    http.Get("/healthz", Guard([this](const Request& q, Response& r) { Health(q, r); }));
    http.Get("/top", Guard([this](const Request& q, Response& r) { TopHtml(q, r); }));
    http.Get(R"(/watch/(\d+))", Guard([this](const Request& q, Response& r) { Site(q, r, true); }));
    http.Get(R"(/(?!api/).*)", Guard([this](const Request& q, Response& r) { Site(q, r, false); }));

    // A flood from one address is refused before anything is read or looked up.
    http.set_pre_routing_handler([this](const Request& req, Response& res) {
      if (flood.Allow(ClientAddress(req))) return httplib::Server::HandlerResponse::Unhandled;
      SendError(res, 429, "too many requests: slow down");
      return httplib::Server::HandlerResponse::Handled;
    });
    // The library's own refusals (no such path, a body too big, a request it cannot read) get
    // the same one line of JSON as the server's.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request&, Response& res) {
      if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
      std::string error = "bad request";
      if (res.status == 404) error = "not found";
      if (res.status == 405) error = "method not allowed";
      if (res.status == 413) error = "body too big: at most " + std::to_string(kMaxBodyBytes) + " bytes";
      if (res.status == 414) error = "address too long";
      if (res.status >= 500) error = "internal error";
      SendError(res, res.status, error);
      return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
      SendError(res, 500, "internal error");
    });
    // One slow client holds one worker for a few seconds at most, and a connection kept open
    // serves a bounded number of requests.
    http.set_payload_max_length(kMaxBodyBytes);
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_timeout(2);
    http.set_keep_alive_max_count(100);
    // An answer's head and body leave in two writes: without this, on a connection kept open
    // (by nginx in front, say) the body waits for the client's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    // The listening socket is noted as it is made, so that Bind can give it a longer queue.
    http.set_socket_options([this](socket_t sock) {
      httplib::default_socket_options(sock);
      listenSocket = sock;
    });
    const int threads = options.threads;
    http.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  }
};

namespace {
constexpr int kListenQueue = 1024;  // the system caps it at its own limit (somaxconn)
}  // namespace

RankingServer::RankingServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  if (impl_->options.clock == nullptr) throw std::invalid_argument("RankingServer needs a clock");
  impl_->Routes();
}

RankingServer::~RankingServer() { Stop(); }

void RankingServer::PrepareDatabase() {
  PooledConnection c = impl_->pool.Take();
  MigrateSchema(*c);
}

int RankingServer::Bind(const std::string& host, int port) {
  const int bound = port == 0 ? impl_->http.bind_to_any_port(host) : impl_->http.bind_to_port(host, port) ? port : -1;
  // The library listens with a queue of 5 connections: a burst of players connecting at once
  // would see theirs dropped and retried a second later. Listening again sets a longer one.
  if (bound > 0 && impl_->listenSocket != INVALID_SOCKET) ::listen(impl_->listenSocket, kListenQueue);
  return bound;
}

// The library forgets a stop that comes before it runs: a stop asked for before Listen makes
// Listen return at once, and one that comes while Listen is starting waits until it runs.
bool RankingServer::Listen() {
  impl_->listening = true;
  if (impl_->stopAsked) {
    impl_->listening = false;
    return true;
  }
  const bool served = impl_->http.listen_after_bind();
  impl_->listening = false;
  return served;
}

void RankingServer::Stop() {
  impl_->stopAsked = true;
  while (impl_->listening && !impl_->http.is_running()) std::this_thread::yield();
  impl_->http.stop();
}

}  // namespace pm::server
