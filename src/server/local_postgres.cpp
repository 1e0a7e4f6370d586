#include "server/local_postgres.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <pqxx/pqxx>

namespace pm::server {
namespace {

// The newest PostgreSQL of Debian's layout (/usr/lib/postgresql/N/bin); else the PATH's.
std::filesystem::path FindBin() {
  std::filesystem::path best;
  int bestVersion = -1;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    const int version = std::atoi(name.c_str());
    if (version > bestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb", error)) {
      bestVersion = version;
      best = entry.path() / "bin";
    }
  }
  return best;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

LocalPostgres::LocalPostgres() : bin_(FindBin()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "pelmarrow-pg-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  folder_ = pattern;
  try {
    if (geteuid() == 0) {
      const passwd* pg = getpwnam("postgres");
      if (pg == nullptr) throw std::runtime_error("running as root, but there is no postgres user");
      if (chown(folder_.c_str(), pg->pw_uid, pg->pw_gid) != 0)
        throw std::system_error(errno, std::generic_category(), "chown " + folder_.string());
    }
    Run({"initdb", "-D", (folder_ / "data").string(), "-U", "postgres", "-A", "trust", "-E", "UTF8", "--locale=C",
         "--no-sync"});
    Start();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

LocalPostgres::~LocalPostgres() {
  try {
    Stop();
  } catch (const std::exception&) {
    // Nothing more can be done for a cluster that will not stop: its folder goes anyway.
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void LocalPostgres::Start() {
  if (running_) return;
  Run({"pg_ctl", "-D", (folder_ / "data").string(), "-l", (folder_ / "log").string(), "-w", "-t", "60", "-o",
       "-c fsync=off -c full_page_writes=off -c synchronous_commit=off -c listen_addresses='' -c max_connections=300 -k " +
           folder_.string(),
       "start"});
  running_ = true;
}

void LocalPostgres::Stop() {
  if (!running_) return;
  Run({"pg_ctl", "-D", (folder_ / "data").string(), "-m", "fast", "-w", "-t", "60", "stop"});
  running_ = false;
}

std::string LocalPostgres::ConnInfo(const std::string& database) const {
  return "host=" + folder_.string() + " user=postgres dbname=" + database;
}

void LocalPostgres::CreateDatabase(const std::string& name) const {
  pqxx::connection c(ConnInfo());
  pqxx::nontransaction work(c);
  work.exec("CREATE DATABASE " + work.quote_name(name));
}

// Runs a PostgreSQL program (as the postgres user when root) with its output added to the
// folder's log, and throws with that log when it fails.
void LocalPostgres::Run(const std::vector<std::string>& command) const {
  std::vector<std::string> full;
  if (geteuid() == 0) full = {"runuser", "-u", "postgres", "--"};
  full.push_back(bin_.empty() ? command.front() : (bin_ / command.front()).string());
  full.insert(full.end(), command.begin() + 1, command.end());
  std::vector<char*> argv;
  for (std::string& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::filesystem::path log = folder_ / "commands.log";
  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (nothing >= 0) dup2(nothing, 0);
    // The folder is the working one: postgres may not enter the caller's.
    if (chdir(folder_.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command.front() + " failed:\n" + ReadAll(log) + ReadAll(folder_ / "log"));
}

}  // namespace pm::server
