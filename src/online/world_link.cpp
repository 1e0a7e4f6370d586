/*
 * Pairs each HTTP request with the callback waiting for it, by request id. Send starts the request
 * and files the callback, Pump hands finished answers over, and Cancel drops the callback so that
 * a late answer finds none.
 */
#include "online/world_link.h"

#include <utility>
#include <vector>

namespace pm {

WorldLink::WorldLink(WorldServer server, std::function<void()> wake, HttpClientOptions options)
    : server_(std::move(server)), http_(std::move(wake), std::move(options)) {}

HttpRequestId WorldLink::Send(std::string method, std::string_view path, std::string body, Done done,
                              std::chrono::milliseconds timeout, std::size_t maxResponseBytes) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = server_.Url(path);
  if (!token_.empty()) request.headers.push_back({"Authorization", "Bearer " + token_});
  if (!body.empty()) request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  request.timeout = timeout;
  request.maxResponseBytes = maxResponseBytes;
  const HttpRequestId id = http_.Start(std::move(request));
  // Filing after the start loses no answer, however fast it comes, since answers are matched only
  // in Pump, on the game's thread.
  pending_.emplace(id, std::move(done));
  return id;
}

void WorldLink::Pump() {
  for (const HttpResponse& response : http_.TakeFinished()) {
    const auto it = pending_.find(response.id);
    if (it == pending_.end()) continue;  // cancelled meanwhile
    // Taken out of the map before the call, because the callback may itself Send or Cancel and so
    // change pending_.
    Done done = std::move(it->second);
    pending_.erase(it);
    if (done) done(response);
  }
}

void WorldLink::Cancel(HttpRequestId id) {
  if (pending_.erase(id) > 0) http_.Cancel(id);
}

}  // namespace pm
