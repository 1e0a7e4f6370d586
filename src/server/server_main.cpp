// pelmarrow-server: the world ranking's server, on PostgreSQL.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "server/database.h"
#include "server/ranking_server.h"
#include "server/server_clock.h"

namespace {

constexpr const char* kHelp = R"help(Usage:
  pelmarrow-server [--listen ADDR:PORT] [--database CONNINFO] [--read-database CONNINFO]
      [--proxy ADDR[,ADDR]] [--site DIR]
      Serves the Pelmarrow world ranking over HTTP: players, games dealt from seeds the
      server draws, their frames streamed at the game's pace, results played again before
      they are listed, the lists (/api/v1/top, and /top for people), the replays, and the
      browser build.
  --listen ADDR:PORT   where to listen (default 127.0.0.1:8080; [::1]:8080 for IPv6)
  --database CONNINFO  the PostgreSQL database, in libpq's syntax ("host=/run/pg dbname=x");
                       default libpq's defaults and the PG* environment variables. For a
                       primary with standbys, name them all and ask for the primary:
                       "host=a,b target_session_attrs=read-write" (a standby promoted is found
                       without a restart). A connection is given up after 5 s unless the
                       string or PGCONNECT_TIMEOUT says otherwise
  --read-database CONNINFO
                       where the top lists (/api/v1/top, /top) are read: a standby, say
                       "host=b,a target_session_attrs=prefer-standby"; one more than 5 s
                       behind the primary, or out of reach, is passed over for --database;
                       empty: --database
  --proxy ADDR[,ADDR]  the addresses of reverse proxies in front (nginx on this machine:
                       127.0.0.1): a request from one is held to the flood limit of the
                       client that proxy names last in X-Forwarded-For, not of the proxy;
                       empty: none
  --site DIR           the browser build to serve at / and /watch/ID (without it, those
                       answer 404)
  --help | --version   this text, or the version
The server creates or migrates its schema at start. SIGINT or SIGTERM stops it.
Exit status: 0 after a stop, 1 when the database or the address cannot be had, 2 when the
command line is wrong.
)help";

constexpr const char* kUsage = "usage: pelmarrow-server [--listen ADDR:PORT] [--database CONNINFO] [--read-database CONNINFO] [--proxy ADDR[,ADDR]] [--site DIR] | --help | --version";

int Wrong(const std::string& why) {
  std::cerr << "pelmarrow-server: " << why << " (" << kUsage << ")\n";
  return 2;
}

// ADDR:PORT, the address in brackets for IPv6.
bool ReadListen(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, port);
  return first != last && error == std::errc() && end == last && port >= 1 && port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const pm::CommandLine line = pm::ParseCommandLine(
      args, {{"listen", true}, {"database", true}, {"read-database", true}, {"proxy", true}, {"site", true}, {"help", false}, {"version", false}});
  if (!line.error.empty()) return Wrong(line.error);
  if (!line.operands.empty()) return Wrong("unexpected argument " + line.operands.front());
  if (line.Has("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (line.Has("version")) {
    std::cout << "pelmarrow-server " << PELMARROW_VERSION << "\n";
    return 0;
  }
  std::string host = "127.0.0.1";
  int port = 8080;
  if (const auto listen = line.Value("listen"); listen && !ReadListen(*listen, host, port))
    return Wrong("--listen takes ADDR:PORT, not " + *listen);
  if (const auto site = line.Value("site"); site && site->empty()) return Wrong("--site needs a folder");

  // The signals are taken by a thread of their own: blocked here, before any other thread
  // starts, so that every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A database host that does not answer costs a request 5 s and a 503, not a worker held for
  // as long as the system's own connect timeout; the connection string may say otherwise.
  setenv("PGCONNECT_TIMEOUT", "5", 0);
  // A client that goes away mid-answer must not end the server.
  signal(SIGPIPE, SIG_IGN);

  pm::server::ServerClock clock;
  pm::server::ServerOptions options;
  options.database = line.Value("database").value_or("");
  options.readDatabase = line.Value("read-database").value_or("");
  // An empty --proxy or --read-database is none, so that a service's settings may leave them
  // empty and still pass them.
  if (const auto proxies = line.Value("proxy"); proxies && !proxies->empty()) {
    for (size_t start = 0; start <= proxies->size();) {
      const size_t comma = std::min(proxies->find(',', start), proxies->size());
      if (comma == start) return Wrong("--proxy takes addresses separated by commas, not " + *proxies);
      options.proxies.push_back(proxies->substr(start, comma - start));
      start = comma + 1;
    }
  }
  if (const auto site = line.Value("site")) options.site = std::filesystem::path(*site);
  options.clock = &clock;
  try {
    pm::server::RankingServer server(options);
    try {
      server.PrepareDatabase();
    } catch (const std::exception& e) {
      std::cerr << "pelmarrow-server: the database: " << pm::server::FirstLine(e.what()) << "\n";
      return 1;
    }
    if (server.Bind(host, port) < 0) {
      std::cerr << "pelmarrow-server: cannot listen on " << host << ":" << port << "\n";
      return 1;
    }
    std::thread stopper([&server, &stopSignals] {
      int signal = 0;
      sigwait(&stopSignals, &signal);
      server.Stop();
    });
    const bool host6 = host.find(':') != std::string::npos;
    std::cout << "pelmarrow-server: serving on http://" << (host6 ? "[" + host + "]" : host) << ":" << port << "/"
              << std::endl;
    const bool served = server.Listen();
    // Listen may also end by itself: the waiting thread is woken by the signal it waits for
    // (left pending, and blocked, when it has already taken one).
    kill(getpid(), SIGTERM);
    stopper.join();
    if (!served) {
      std::cerr << "pelmarrow-server: serving failed\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "pelmarrow-server: " << pm::server::FirstLine(e.what()) << "\n";
    return 1;
  }
  return 0;
}
