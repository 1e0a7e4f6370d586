#pragma once
// The run's one link to a world ranking server: every request of the game's (the player's
// token, an online game's seed, frames and result, the world's top lists and replays) goes
// through it, runs beside the game on the HTTP client's own thread, and has its answer handed
// to its caller on the game's thread, from the session's idle hook (Pump), never in a frame's
// steps and never waited for.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "online/world_server.h"
#include "platform/http.h"

namespace pm {

class WorldLink {
 public:
  using Done = std::function<void(const HttpResponse&)>;

  // wake is called from the HTTP client's thread whenever an answer is ready, so that the
  // owner's wait ends and it pumps (Session::RequestIdle); it must return at once.
  WorldLink(WorldServer server, std::function<void()> wake, HttpClientOptions options = {});
  WorldLink(const WorldLink&) = delete;
  WorldLink& operator=(const WorldLink&) = delete;

  const WorldServer& server() const { return server_; }
  // The player's token, sent as "Authorization: Bearer TOKEN" with every request once set.
  void SetToken(std::string token) { token_ = std::move(token); }
  const std::string& token() const { return token_; }

  // Starts method on the server's path ("/api/v1/games"), with a JSON body when one is given;
  // done is called once, from Pump, with the answer or the error. Returns at once.
  HttpRequestId Send(std::string method, std::string_view path, std::string body, Done done,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(5000),
                     std::size_t maxResponseBytes = 1 << 20);
  // Calls done for every request finished since the last call, in the order they finished.
  // A done may Send again.
  void Pump();
  // Ends a request; its done is never called. A request already finished is forgotten too.
  void Cancel(HttpRequestId id);
  // Whether any request is still waiting for its done.
  bool Busy() const { return !pending_.empty(); }

 private:
  WorldServer server_;
  std::string token_;
  HttpClient http_;
  std::map<HttpRequestId, Done> pending_;
};

}  // namespace pm
