#pragma once
// A PostgreSQL cluster of one's own in a new temporary folder, for the server's tests and
// benchmarks: made with initdb, started with pg_ctl on a Unix socket in that folder only (no
// TCP), without fsync, and stopped and removed by the destructor. As root, PostgreSQL runs as
// the postgres user, which owns the folder.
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

  std::filesystem::path folder_;
  std::filesystem::path bin_;
  bool running_ = false;
};

}  // namespace pm::server
