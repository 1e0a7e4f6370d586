#pragma once
// A PostgreSQL cluster of one's own in a new folder under /tmp, for the server's tests and
// benchmarks: made with initdb, started with pg_ctl on a Unix socket in that folder only (no
// TCP), without fsync, and stopped and removed by the destructor. As root, PostgreSQL runs as
// the postgres user, which owns the folder. A program killed before its destructor ran leaves
// no cluster running either: a small process of its own stops it when the program dies.
#include <filesystem>
#include <string>
#include <vector>

namespace pm::server {

class LocalPostgres {
 public:
  // Makes and starts the cluster; throws std::runtime_error, with PostgreSQL's log, when it
  // cannot.
  LocalPostgres();
  ~LocalPostgres();
  LocalPostgres(const LocalPostgres&) = delete;
  LocalPostgres& operator=(const LocalPostgres&) = delete;

  // Stops (fast: open connections are closed) and starts the cluster again; throw as above.
  void Stop();
  void Start();
  // libpq's connection string for a database of the cluster.
  std::string ConnInfo(const std::string& database = "postgres") const;
  // Makes a new, empty database.
  void CreateDatabase(const std::string& name) const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  void Run(const std::vector<std::string>& command) const;
  void StartGuard();

  std::filesystem::path folder_;
  std::filesystem::path bin_;
  bool running_ = false;
  int guard_ = -1;  // the process that stops the cluster if this one dies without its destructor
};

}  // namespace pm::server
