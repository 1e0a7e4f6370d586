#include "server/local_postgres.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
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

// A process's state letter and parent, from /proc; 'Z' for one that is gone.
struct ProcessStat {
  char state = 'Z';
  pid_t parent = 0;
};

ProcessStat ReadStat(pid_t pid) {
  const std::string text = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  // The state and the parent follow the command, which ends at the last parenthesis.
  const size_t close = text.rfind(')');
  ProcessStat stat;
  if (close == std::string::npos) return stat;
  std::istringstream rest(text.substr(close + 1));
  rest >> stat.state >> stat.parent;
  return stat;
}

}  // namespace

LocalPostgres::LocalPostgres() : LocalPostgres(nullptr) {}

std::unique_ptr<LocalPostgres> LocalPostgres::StandbyOf(const LocalPostgres& primary) {
  return std::unique_ptr<LocalPostgres>(new LocalPostgres(&primary));
}

LocalPostgres::LocalPostgres(const LocalPostgres* primary) : bin_(FindBin()) {
  // Under /tmp, not TMPDIR: the postgres user must be able to enter it, and the socket's path
  // must stay short.
  std::string pattern = "/tmp/pelmarrow-pg-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  folder_ = pattern;
  try {
    if (geteuid() == 0) {
      const passwd* pg = getpwnam("postgres");
      if (pg == nullptr) throw std::runtime_error("running as root, but there is no postgres user");
      if (chown(folder_.c_str(), pg->pw_uid, pg->pw_gid) != 0)
        throw std::system_error(errno, std::generic_category(), "chown " + folder_.string());
    }
    StartGuard();
    const std::string data = (folder_ / "data").string();
    if (primary == nullptr) {
      Run({"initdb", "-D", data, "-U", "postgres", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"});
      // Speed over durability, for tests. The settings live in the configuration file rather
      // than on pg_ctl's command line, so that a test may change them (ALTER SYSTEM) and a
      // standby copies them.
      std::ofstream conf(folder_ / "data" / "postgresql.conf", std::ios::app);
      conf << "\nfsync = off\nfull_page_writes = off\nsynchronous_commit = off\nlisten_addresses = ''\n"
              "max_connections = 300\n";
      if (!conf.flush()) throw std::runtime_error("cannot write " + data + "/postgresql.conf");
    } else {
      // The copy comes with the primary's settings and, with -R, the standby's own: where the
      // primary is and that it starts in recovery.
      Run({"pg_basebackup", "-D", data, "-h", primary->folder_.string(), "-U", "postgres", "-R", "-X", "stream",
           "-c", "fast", "--no-sync"});
    }
    Start();
  } catch (...) {
    if (guard_ > 0) {
      kill(guard_, SIGKILL);
      waitpid(guard_, nullptr, 0);
    }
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
  if (guard_ > 0) {
    kill(guard_, SIGKILL);
    waitpid(guard_, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// A process that outlives this one only to stop the cluster and remove its folder, for a
// program that dies without its destructors (a crash, a kill): the kernel sends it SIGTERM when
// its parent dies. Everything it runs is made ready before the fork.
void LocalPostgres::StartGuard() {
  const std::string pgCtl = bin_.empty() ? std::string("pg_ctl") : (bin_ / "pg_ctl").string();
  const std::string script = "cd /; " + std::string(geteuid() == 0 ? "runuser -u postgres -- " : "") + pgCtl +
                             " -D '" + (folder_ / "data").string() + "' -m immediate -w stop; rm -rf '" +
                             folder_.string() + "'";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &before);
  const pid_t parent = getpid();
  guard_ = fork();
  if (guard_ == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(nothing, fd);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == parent) {
      int signal = 0;
      sigwait(&term, &signal);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (guard_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
}

void LocalPostgres::Start() {
  if (running_) return;
  Run({"pg_ctl", "-D", (folder_ / "data").string(), "-l", (folder_ / "log").string(), "-w", "-t", "60", "-o",
       "-k " + folder_.string(),
       "start"});
  running_ = true;
}

void LocalPostgres::Stop() {
  if (!running_) return;
  Run({"pg_ctl", "-D", (folder_ / "data").string(), "-m", "fast", "-w", "-t", "60", "stop"});
  running_ = false;
}

void LocalPostgres::WaitForStandbyOnCommit() const {
  {
    pqxx::connection c(ConnInfo());
    pqxx::nontransaction work(c);
    work.exec("ALTER SYSTEM SET synchronous_commit = 'on'");
    work.exec("ALTER SYSTEM SET synchronous_standby_names = '*'");
    work.exec("SELECT pg_reload_conf()");
  }
  for (int tries = 0; tries < 300; ++tries) {
    pqxx::connection c(ConnInfo());
    pqxx::nontransaction work(c);
    if (!work.exec("SELECT 1 FROM pg_stat_replication WHERE sync_state = 'sync'").empty()) return;
    usleep(100 * 1000);
  }
  throw std::runtime_error("no standby streams synchronously from " + folder_.string());
}

void LocalPostgres::Kill() {
  if (!running_) return;
  std::ifstream pidFile(folder_ / "data" / "postmaster.pid");
  pid_t postmaster = 0;
  if (!(pidFile >> postmaster) || postmaster <= 0) throw std::runtime_error("no postmaster.pid in " + folder_.string());
  // The postmaster's children too, found before it dies: a lost machine takes the backends with
  // it, and a backend left alone would go on serving its connection.
  std::vector<pid_t> pids{postmaster};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const pid_t pid = std::atoi(entry.path().filename().c_str());
    if (pid > 0 && ReadStat(pid).parent == postmaster) pids.push_back(pid);
  }
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  running_ = false;
  for (int tries = 0; tries < 100; ++tries) {
    bool alive = false;
    for (const pid_t pid : pids) alive = alive || ReadStat(pid).state != 'Z';
    if (!alive) return;
    usleep(100 * 1000);
  }
}

void LocalPostgres::Promote() const {
  Run({"pg_ctl", "-D", (folder_ / "data").string(), "-w", "-t", "60", "promote"});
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
