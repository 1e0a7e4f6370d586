#pragma once
// A cpp-httplib server on a port of loopback the system chooses, answering with the routes a
// test gives it before Start; stopped when it goes. The test links cpp-httplib.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace pm::testing {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer() { http.set_keep_alive_timeout(1); }
  ~LoopbackHttpServer() {
    http.stop();
    if (thread_.joinable()) thread_.join();
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  // Starts listening with the routes given so far; false when no port could be had.
  bool Start() {
    port_ = http.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { http.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!http.is_running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return http.is_running();
  }
  int port() const { return port_; }
  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  httplib::Server http;

 private:
  int port_ = -1;
  std::thread thread_;
};

}  // namespace pm::testing
