#pragma once
// The server's connections to PostgreSQL and the schema it keeps there. Every state of the
// ranking lives in the database, so several servers can share one. A connection is made the
// first time a worker needs one and serves one request at a time; one that was in use when an
// error escaped is dropped, so a broken connection is made again on the next request and the
// server serves again as soon as PostgreSQL is back. With libpq's several hosts and
// target_session_attrs=read-write, a new connection finds whichever host is the primary now,
// so a standby promoted after the primary was lost is found without a restart.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pqxx/pqxx>

namespace pm::server {

// The schema version this server writes and reads.
constexpr int kSchemaVersion = 2;

// Creates the schema, or brings an older one up to kSchemaVersion, in one transaction under an
// advisory lock, so that servers starting together do not race. Throws pqxx's errors, and
// std::runtime_error for a schema newer than this server knows.
void MigrateSchema(pqxx::connection& connection);

class ConnectionPool;

// A connection lent for one request; back to the pool at the end, unless an exception is on
// its way out, when it is dropped.
class PooledConnection {
 public:
  PooledConnection(ConnectionPool& pool, std::unique_ptr<pqxx::connection> connection);
  ~PooledConnection();
  PooledConnection(const PooledConnection&) = delete;
  PooledConnection& operator=(const PooledConnection&) = delete;
  pqxx::connection& operator*() { return *connection_; }

 private:
  ConnectionPool& pool_;
  std::unique_ptr<pqxx::connection> connection_;
  int exceptionsAtStart_;
};

class ConnectionPool {
 public:
  explicit ConnectionPool(std::string connInfo) : connInfo_(std::move(connInfo)) {}
  // A free connection, or a new one; throws pqxx::broken_connection when none can be made.
  PooledConnection Take();
  // Closes every idle connection: once one is found broken, the others were most likely made
  // to the same server, gone too, and each would cost a request its failure.
  void DropIdle();

 private:
  friend class PooledConnection;
  void GiveBack(std::unique_ptr<pqxx::connection> connection);

  std::string connInfo_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<pqxx::connection>> idle_;
};

// The first line of an error's text, for an answer of one line.
std::string FirstLine(const std::string& text);

}  // namespace pm::server
