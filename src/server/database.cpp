#include "server/database.h"

#include <exception>
#include <stdexcept>

namespace pm::server {
namespace {

// The key of the advisory lock the schema is changed under (any number the servers agree on).
constexpr int64_t kSchemaLockKey = 0x50656c6d6172;

// Each step brings the schema from the version before it to its own (the first from nothing).
// Times are the server's clock, handed in by every query; the tokens' and the replays'
// SHA-256 are unique, so a token names one player and a replay is listed once.
const char* const kMigrations[kSchemaVersion] = {
    R"sql(
CREATE TABLE players (
  id bigserial PRIMARY KEY,
  token_hash bytea NOT NULL UNIQUE,
  created_at timestamptz NOT NULL
);
CREATE TABLE games (
  id bigserial PRIMARY KEY,
  player bigint NOT NULL REFERENCES players (id),
  seed bigint NOT NULL,
  issued_at timestamptz NOT NULL,
  frames text NOT NULL DEFAULT '',
  last_frame_at timestamptz,
  state text NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'abandoned', 'expired', 'finished')),
  reason text
);
CREATE INDEX games_by_player ON games (player, issued_at);
CREATE TABLE results (
  game bigint PRIMARY KEY REFERENCES games (id),
  player bigint NOT NULL REFERENCES players (id),
  name text NOT NULL,
  score integer NOT NULL,
  replay text NOT NULL,
  replay_sha256 bytea NOT NULL UNIQUE,
  verified_at timestamptz NOT NULL
);
CREATE INDEX results_by_score ON results (score DESC, verified_at);
CREATE INDEX results_by_player ON results (player, score DESC, verified_at);
CREATE INDEX results_by_time ON results (verified_at);
)sql",
    // Each player's best verified game, kept as results are listed, so that the all-time list
    // and a new result's rank read only the players above it rather than every result. Among
    // equal scores the earlier result stays the best, as the lists order them.
    R"sql(
CREATE TABLE bests (
  player bigint PRIMARY KEY REFERENCES players (id),
  game bigint NOT NULL REFERENCES results (game),
  name text NOT NULL,
  score integer NOT NULL,
  verified_at timestamptz NOT NULL
);
INSERT INTO bests (player, game, name, score, verified_at)
  SELECT DISTINCT ON (player) player, game, name, score, verified_at FROM results
  ORDER BY player, score DESC, verified_at, game;
CREATE INDEX bests_by_score ON bests (score DESC, verified_at, game);
)sql",
};

}  // namespace

void MigrateSchema(pqxx::connection& connection) {
  pqxx::work work(connection);
  work.exec("SET LOCAL client_min_messages = warning");
  work.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLockKey);
  work.exec("CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL)");
  const pqxx::result r = work.exec("SELECT coalesce(max(version), 0), count(*) FROM schema_version");
  const int have = r[0][0].as<int>();
  if (have > kSchemaVersion)
    throw std::runtime_error("the database's schema is version " + std::to_string(have) + ", newer than this server's " +
                             std::to_string(kSchemaVersion));
  for (int v = have; v < kSchemaVersion; ++v) work.exec(kMigrations[v]);
  if (r[0][1].as<int64_t>() == 0)
    work.exec_params("INSERT INTO schema_version (version) VALUES ($1)", kSchemaVersion);
  else
    work.exec_params("UPDATE schema_version SET version = $1", kSchemaVersion);
  work.commit();
}

PooledConnection::PooledConnection(ConnectionPool& pool, std::unique_ptr<pqxx::connection> connection)
    : pool_(pool), connection_(std::move(connection)), exceptionsAtStart_(std::uncaught_exceptions()) {}

PooledConnection::~PooledConnection() {
  // An exception leaving the request may have come from a broken connection: a new one is
  // cheaper than finding out.
  if (std::uncaught_exceptions() > exceptionsAtStart_ || !connection_->is_open()) return;
  pool_.GiveBack(std::move(connection_));
}

PooledConnection ConnectionPool::Take() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<pqxx::connection> c = std::move(idle_.back());
      idle_.pop_back();
      return PooledConnection(*this, std::move(c));
    }
  }
  return PooledConnection(*this, std::make_unique<pqxx::connection>(connInfo_));
}

void ConnectionPool::DropIdle() {
  std::vector<std::unique_ptr<pqxx::connection>> dropped;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(idle_);
  }
}

void ConnectionPool::GiveBack(std::unique_ptr<pqxx::connection> connection) {
  const std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(std::move(connection));
}

std::string FirstLine(const std::string& text) {
  const size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  return line.empty() ? "database error" : line;
}

}  // namespace pm::server
