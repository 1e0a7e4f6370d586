// The pelmarrow-server program: its command line, and a start against a real database, a
// player and a game, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server_fixture.h"

namespace pm::server::testing {
namespace {

const auto* const kPostgres = ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

const std::string kProgram = std::string(PELMARROW_BINARY_DIR) + "/pelmarrow-server";

// The program run with args, its standard output and error in out; killed by the destructor if
// still running.
class Program {
 public:
  explicit Program(std::vector<std::string> args) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    args.insert(args.begin(), kProgram);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipeFds[1], 1);
      dup2(pipeFds[1], 2);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit status, or -1 when it did not exit by itself.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

// Starts the program on the database "program" (its schema made by the first start and taken
// as it is by the next), makes a player and a game, and stops it with the signal stop.
void ServeAndStop(int stop);

TEST(ServerProgram, CommandLine) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } runs[] = {
      {{"--help"}, 0, "--listen ADDR:PORT"},
      {{"--version"}, 0, "pelmarrow-server "},
      {{"--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"--listen", "localhost"}, 2, "ADDR:PORT"},
      {{"--listen", "127.0.0.1:99999"}, 2, "ADDR:PORT"},
      {{"extra"}, 2, "unexpected argument"},
      {{"--database", "host=/nonexistent-folder", "--listen", "127.0.0.1:1"}, 1, "the database"},
      {{"--proxy", "127.0.0.1,,::1"}, 2, "--proxy takes addresses separated by commas"},
      // Empty is none, as the service's settings pass them: on to the database.
      {{"--proxy", "", "--read-database", "", "--database", "host=/nonexistent-folder"}, 1, "the database"},
  };
  for (const auto& r : runs) {
    Program p(r.args);
    const std::string out = p.Output();
    EXPECT_EQ(p.Wait(), r.status) << r.args[0] << ": " << out;
    EXPECT_NE(out.find(r.says), std::string::npos) << r.args[0] << ": " << out;
    if (r.status == 2) {
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << r.args[0] << ": one line";
    }
  }
}

TEST(ServerProgram, ServesAndStopsCleanlyOnSigtermAndSigint) {
  PostgresEnvironment::Postgres().CreateDatabase("program");
  for (const int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
    ServeAndStop(stop);
  }
}

void ServeAndStop(int stop) {
  const int port = FreePort();
  Program server({"--database", PostgresEnvironment::Postgres().ConnInfo("program"), "--listen",
                  "127.0.0.1:" + std::to_string(port)});
  httplib::Client client("127.0.0.1", port);
  int health = 0;
  for (int i = 0; i < 100 && health == 0; ++i) {
    if (const httplib::Result r = client.Get("/healthz")) health = r->status;
    else std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(health, 200) << "the server never answered";
  const httplib::Result player = client.Post("/api/v1/players");
  ASSERT_TRUE(player);
  ASSERT_EQ(player->status, 201);
  const std::string token = nlohmann::json::parse(player->body).at("token");
  const httplib::Result game = client.Post("/api/v1/games", {{"Authorization", "Bearer " + token}}, "", "text/plain");
  ASSERT_TRUE(game);
  EXPECT_EQ(game->status, 201) << game->body;
  EXPECT_EQ(nlohmann::json::parse(game->body).at("seed").get<std::string>().size(), 16u);
  server.Signal(stop);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_NE(server.Output().find("127.0.0.1:" + std::to_string(port)), std::string::npos);
}

}  // namespace
}  // namespace pm::server::testing
