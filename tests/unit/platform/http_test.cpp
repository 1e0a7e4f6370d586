// The HTTP client against servers on loopback that the tests start and stop themselves: real
// answers, and every way a request can go wrong.
#include "platform/http.h"

#include <gtest/gtest.h>
#include <httplib.h>
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

namespace pm {
namespace {

using namespace std::chrono_literals;

#ifndef _WIN32
// The servers are on loopback: no proxy named in the environment may stand between (WinHTTP
// reads none from there).
[[maybe_unused]] const bool kNoProxies = [] {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  return true;
}();
#endif

// The few socket calls the raw servers make, on either system's sockets.
#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
constexpr int kNoSignal = 0;
int PollSocket(Socket s, int timeoutMs) {
  WSAPOLLFD ready{s, POLLIN, 0};
  return ::WSAPoll(&ready, 1, timeoutMs);
}
void CloseSocket(Socket s) { ::closesocket(s); }
// Windows' sockets are ready only between a start and a cleanup.
struct SocketsReady {
  SocketsReady() {
    WSADATA data;
    ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~SocketsReady() {
    if (ok) ::WSACleanup();
  }
  SocketsReady(const SocketsReady&) = delete;
  SocketsReady& operator=(const SocketsReady&) = delete;
  bool ok = false;
};
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
constexpr int kNoSignal = MSG_NOSIGNAL;
int PollSocket(Socket s, int timeoutMs) {
  pollfd ready{s, POLLIN, 0};
  return ::poll(&ready, 1, timeoutMs);
}
void CloseSocket(Socket s) { ::close(s); }
struct SocketsReady {};
#endif

// The longest any test waits for anything: far beyond what each step takes, so that a fault
// fails the test instead of hanging it.
constexpr auto kPatience = 10s;

// Counts the client's calls of "something finished" and lets the test wait for them.
class FinishedSignal {
 public:
  void Notify() {
    std::lock_guard lock(mutex_);
    ++calls_;
    changed_.notify_all();
  }
  int Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits until there were more calls than `seen`, at most until `deadline`.
  void WaitPast(int seen, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return calls_ > seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
};

// Takes the finished requests until `count` have come, waking only when the client says some
// finished; by id.
std::map<HttpRequestId, HttpResponse> Collect(HttpClient& client, FinishedSignal& signal,
                                             size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::map<HttpRequestId, HttpResponse> responses;
  for (;;) {
    const int seen = signal.Calls();
    for (HttpResponse& response : client.TakeFinished()) {
      EXPECT_EQ(responses.count(response.id), 0u) << "request " << response.id << " finished twice";
      responses[response.id] = std::move(response);
    }
    if (responses.size() >= count || std::chrono::steady_clock::now() >= deadline) break;
    signal.WaitPast(seen, deadline);
  }
  EXPECT_EQ(responses.size(), count);
  return responses;
}

// Handlers that wait until the test lets them answer (bounded, so that no server hangs).
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait_for(lock, kPatience, [&] { return open_; });
    ++passed_;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void AwaitWaiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kPatience, [&] { return waiting_ >= count; });
  }
  int Passed() {
    std::lock_guard lock(mutex_);
    return passed_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
  int passed_ = 0;
};

// A cpp-httplib server on a port of loopback chosen by the system, with the routes the tests
// ask of it; stopped (its held handlers let go first) when it goes.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {
    server_->set_keep_alive_timeout(1);
    server_->Get("/json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"seed":"12345"})", "application/json");
    });
    server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("no such game", "text/plain");
    });
    server_->Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/json");
    });
    server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 201;
      res.set_content(req.method + "|" + req.get_header_value("Authorization") + "|" +
                          req.get_header_value("Content-Type") + "|" + req.body,
                      "text/plain");
    });
    server_->Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(200000, 'x'), "application/octet-stream");
    });
    // The same without a length told in advance: the body comes in pieces until it ends.
    server_->Get("/huge-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream",
                                       [sent = 0](size_t, httplib::DataSink& sink) mutable {
                                         const std::string piece(10000, 'y');
                                         if (sent++ < 20) return sink.write(piece.data(), piece.size());
                                         sink.done();
                                         return true;
                                       });
    });
    server_->Get("/held", [this](const httplib::Request&, httplib::Response& res) {
      gate.Pass();
      res.set_content("late", "text/plain");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
  }
  ~LoopbackServer() {
    gate.Open();
    server_->stop();
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool Running() const { return port_ > 0 && server_->is_running(); }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Url(const std::string& path) const { return Url("http", path); }

  Gate gate;

 private:
  std::unique_ptr<httplib::Server> server_;
  int port_ = -1;
  std::thread thread_;
};

// A socket on loopback: bound only (connections to it are refused), or listening with a
// thread that answers every connection with the bytes given, whatever was asked, and closes it.
class RawSocket {
 public:
  explicit RawSocket(std::optional<std::string> answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ == kNoSocket || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    if (!answer_ || ::listen(fd_, 4) != 0) return;
    thread_ = std::thread([this] {
      while (!stop_) {
        if (PollSocket(fd_, 50) <= 0) continue;
        const Socket connection = ::accept(fd_, nullptr, nullptr);
        if (connection == kNoSocket) continue;
        char request[4096];
        if (PollSocket(connection, 2000) > 0) (void)::recv(connection, request, sizeof request, 0);
        (void)::send(connection, answer_->data(), static_cast<int>(answer_->size()), kNoSignal);
        CloseSocket(connection);
      }
    });
  }
  ~RawSocket() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ != kNoSocket) CloseSocket(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool Ready() const { return port_ > 0; }

 private:
  SocketsReady sockets_;
  std::optional<std::string> answer_;
  Socket fd_ = kNoSocket;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

HttpRequest Get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  return request;
}

TEST(HttpClientTest, GivesTheServersAnswerOfAnyStatus) {
  LoopbackServer server;
  ASSERT_TRUE(server.Running());
  FinishedSignal signal;
  HttpClient client([&] { signal.Notify(); });

  HttpRequest post = Get(server.Url("/echo"));
  post.method = "POST";
  post.headers = {{"Authorization", "Bearer abc123"}, {"Content-Type", "application/json"}};
  post.body = R"({"frames":"0123"})";
  const HttpRequestId json = client.Start(Get(server.Url("/json")));
  const HttpRequestId missing = client.Start(Get(server.Url("/missing")));
  const HttpRequestId echo = client.Start(post);
  const HttpRequestId moved = client.Start(Get(server.Url("/moved")));
  EXPECT_NE(json, 0u);
  EXPECT_NE(json, missing);

  auto responses = Collect(client, signal, 4);
  EXPECT_EQ(responses[json].error, HttpError::kNone) << responses[json].message;
  EXPECT_EQ(responses[json].status, 200);
  EXPECT_EQ(responses[json].contentType, "application/json");
  EXPECT_EQ(responses[json].body, R"({"seed":"12345"})");
  EXPECT_EQ(responses[json].message, "");

  // A refusal by the server is an answer like any other: its status and its body.
  EXPECT_EQ(responses[missing].error, HttpError::kNone);
  EXPECT_EQ(responses[missing].status, 404);
  EXPECT_EQ(responses[missing].body, "no such game");

  EXPECT_EQ(responses[echo].status, 201);
  EXPECT_EQ(responses[echo].body, R"(POST|Bearer abc123|application/json|{"frames":"0123"})");
  // A redirection is an answer too, not followed.
  EXPECT_EQ(responses[moved].error, HttpError::kNone) << responses[moved].message;
  EXPECT_EQ(responses[moved].status, 302);
  EXPECT_GE(signal.Calls(), 1);
}

TEST(HttpClientTest, EachWayOfFailingHasItsKindAndOneLine) {
  LoopbackServer server;
  RawSocket closed(std::nullopt);
  RawSocket garbage("SSH-2.0-hello there\r\nthis is not an answer\r\n\r\n");
  RawSocket silent("");
  RawSocket cutShort("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
  ASSERT_TRUE(server.Running() && closed.Ready() && garbage.Ready() && silent.Ready() &&
              cutShort.Ready());
  struct Case {
    const char* what;
    std::string url;
    HttpError error;
  };
  const std::vector<Case> cases = {
      {"a port nothing listens on", closed.Url(), HttpError::kRefused},
      {"bytes that are not HTTP", garbage.Url(), HttpError::kBadAnswer},
      {"a connection closed without a word", silent.Url(), HttpError::kBadAnswer},
      {"an answer cut short", cutShort.Url(), HttpError::kBadAnswer},
      {"a body longer than allowed, its length told", server.Url("/huge"), HttpError::kTooLarge},
      {"a body longer than allowed, in pieces", server.Url("/huge-chunked"), HttpError::kTooLarge},
      {"not a web address", "ftp://127.0.0.1/file", HttpError::kFailed},
      {"no address at all", "", HttpError::kFailed},
  };
  FinishedSignal signal;
  HttpClient client([&] { signal.Notify(); });
  std::vector<HttpRequestId> ids;
  // All at once, as the game's requests may be.
  for (const Case& c : cases) {
    HttpRequest request = Get(c.url);
    request.maxResponseBytes = 100000;
    ids.push_back(client.Start(request));
  }
  auto responses = Collect(client, signal, cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const HttpResponse& response = responses[ids[i]];
    EXPECT_EQ(response.error, cases[i].error)
        << cases[i].what << ": " << HttpErrorName(response.error) << ", " << response.message;
    EXPECT_NE(response.message, "") << cases[i].what;
    EXPECT_EQ(response.message.find('\n'), std::string::npos) << cases[i].what;
    EXPECT_EQ(response.body, "") << cases[i].what;
  }
}

TEST(HttpClientTest, ASlowServerTimesOutBeforeItAnswers) {
  LoopbackServer server;
  ASSERT_TRUE(server.Running());
  FinishedSignal signal;
  HttpClient client([&] { signal.Notify(); });
  HttpRequest request = Get(server.Url("/held"));
  request.timeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const HttpRequestId id = client.Start(request);
  auto responses = Collect(client, signal, 1);
  EXPECT_EQ(responses[id].error, HttpError::kTimeout) << responses[id].message;
  // The server still holds its answer: the request gave up on its own.
  EXPECT_EQ(server.gate.Passed(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, request.timeout + 5s);
}

TEST(HttpClientTest, CancelEndsOnlyThatRequest) {
  LoopbackServer server;
  ASSERT_TRUE(server.Running());
  FinishedSignal signal;
  HttpClient client([&] { signal.Notify(); });
  const HttpRequestId cancelled = client.Start(Get(server.Url("/held")));
  const HttpRequestId kept = client.Start(Get(server.Url("/held")));
  server.gate.AwaitWaiting(2);
  client.Cancel(cancelled);
  auto first = Collect(client, signal, 1);
  EXPECT_EQ(first[cancelled].error, HttpError::kCancelled);
  EXPECT_EQ(server.gate.Passed(), 0);

  server.gate.Open();
  auto second = Collect(client, signal, 1);
  EXPECT_EQ(second[kept].error, HttpError::kNone) << second[kept].message;
  EXPECT_EQ(second[kept].body, "late");

  // Cancelling what has finished changes nothing: the next request is the only one to finish.
  client.Cancel(kept);
  client.Cancel(12345);
  const HttpRequestId next = client.Start(Get(server.Url("/json")));
  auto third = Collect(client, signal, 1);
  EXPECT_EQ(third.count(next), 1u);
  EXPECT_TRUE(client.TakeFinished().empty());
}

TEST(HttpClientTest, GoingAwayDoesNotWaitForTheServers) {
  LoopbackServer server;
  ASSERT_TRUE(server.Running());
  FinishedSignal signal;
  {
    HttpClient client([&] { signal.Notify(); });
    for (int i = 0; i < 3; ++i) client.Start(Get(server.Url("/held")));
    server.gate.AwaitWaiting(3);
  }
  // Gone while every server handler still held its answer, and it said nothing of them.
  EXPECT_EQ(server.gate.Passed(), 0);
  EXPECT_EQ(signal.Calls(), 0);
}

#ifndef _WIN32
// A certificate authority of the test's own and a certificate for 127.0.0.1 signed by it.
class TestCertificates {
 public:
  TestCertificates() {
    const auto dir = folder_.path();
    std::ofstream(dir / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                         "basicConstraints=CA:FALSE\n";
    const std::string d = "'" + dir.string() + "/";
    const std::string quiet = " >>" + d + "openssl.log' 2>&1";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    made_ = std::system(("openssl req -x509" + ec + " -days 2 -subj '/CN=Pelmarrow test CA' -keyout " +
                         d + "ca.key' -out " + d + "ca.pem'" + quiet).c_str()) == 0 &&
            std::system(("openssl req" + ec + " -subj /CN=127.0.0.1 -keyout " + d + "server.key' -out " +
                         d + "server.csr'" + quiet).c_str()) == 0 &&
            std::system(("openssl x509 -req -days 2 -in " + d + "server.csr' -CA " + d + "ca.pem' -CAkey " +
                         d + "ca.key' -CAcreateserial -extfile " + d + "server.ext' -out " + d +
                         "server.pem'" + quiet).c_str()) == 0;
  }
  bool Made() const { return made_; }
  std::filesystem::path Path(const char* name) const { return folder_.path() / name; }

 private:
  testing::TempFolder folder_;
  bool made_ = false;
};

#endif

TEST(HttpClientTest, HttpsTrustsOnlyItsAuthorities) {
#ifdef _WIN32
  GTEST_SKIP() << "WinHTTP trusts the system's certificate store alone, which a test's own "
                  "authority cannot join without changing the machine";
#else
  TestCertificates certificates;
  ASSERT_TRUE(certificates.Made()) << "openssl could not make the test's certificates";
  LoopbackServer server(std::make_unique<httplib::SSLServer>(
      certificates.Path("server.pem").c_str(), certificates.Path("server.key").c_str()));
  ASSERT_TRUE(server.Running());

  FinishedSignal signal;
  HttpClient trusting([&] { signal.Notify(); }, HttpClientOptions{certificates.Path("ca.pem")});
  const HttpRequestId good = trusting.Start(Get(server.Url("https", "/json")));
  auto answered = Collect(trusting, signal, 1);
  EXPECT_EQ(answered[good].error, HttpError::kNone) << answered[good].message;
  EXPECT_EQ(answered[good].body, R"({"seed":"12345"})");

  // The system's authorities know nothing of the test's.
  FinishedSignal otherSignal;
  HttpClient system([&] { otherSignal.Notify(); });
  const HttpRequestId refused = system.Start(Get(server.Url("https", "/json")));
  auto failed = Collect(system, otherSignal, 1);
  EXPECT_EQ(failed[refused].error, HttpError::kTls) << failed[refused].message;
#endif
}

}  // namespace
}  // namespace pm
