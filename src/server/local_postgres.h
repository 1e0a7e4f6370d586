#pragma once
// A PostgreSQL cluster of one's own in a new folder under /tmp, for the server's tests and
// benchmarks: made with initdb, started with pg_ctl on a Unix socket in that folder only (no
// TCP), without fsync, and stopped and removed by the destructor. As root, PostgreSQL runs as
// the postgres user, which owns the folder. A program killed before its destructor ran leaves
// no cluster running either: a small process of its own stops it when the program dies.
// A cluster may also be made as the streaming standby of another, for tests of a primary lost.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pm::server {

class LocalPostgres {
 public:
  // Makes and starts the cluster; throws std::runtime_error, with PostgreSQL's log, when it
  // cannot.
  LocalPostgres();
  // A standby of primary (which must be running): its copy taken with pg_basebackup, started
  // in recovery and streaming from it; throws as above.
  static std::unique_ptr<LocalPostgres> StandbyOf(const LocalPostgres& primary);
  ~LocalPostgres();
  LocalPostgres(const LocalPostgres&) = delete;
  LocalPostgres& operator=(const LocalPostgres&) = delete;

  // Stops (fast: open connections are closed) and starts the cluster again; throw as above.
  void Stop();
  void Start();
  // Makes every commit on this cluster wait until a standby has the commit on its disk, and
  // waits (up to 30 s) until one streams synchronously; throws when none does.
  void WaitForStandbyOnCommit() const;
  // Kills the cluster's processes with SIGKILL, as a machine lost would end them, and waits
  // (up to 10 s) until they are gone.
  void Kill();
  // Ends a standby's recovery: from then on it takes writes.
  void Promote() const;
  // libpq's connection string for a database of the cluster.
  std::string ConnInfo(const std::string& database = "postgres") const;
  // Makes a new, empty database.
  void CreateDatabase(const std::string& name) const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  explicit LocalPostgres(const LocalPostgres* primary);
  void Run(const std::vector<std::string>& command) const;
  void StartGuard();

  std::filesystem::path folder_;
  std::filesystem::path bin_;
  bool running_ = false;
  int guard_ = -1;  // the process that stops the cluster if this one dies without its destructor
};

}  // namespace pm::server
