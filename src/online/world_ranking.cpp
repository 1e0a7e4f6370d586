/*
 * Fetches top lists and replays over HTTP and checks what comes back before handing it on.
 * RequestTopList and RequestReplay give the link a GET and a handler, which asks AnswerProblem
 * whether the answer is usable, reads the body and calls done with a result or a reason.
 * DownloadReplay takes the same steps but blocks on an HttpClient of its own. From AnswerProblem
 * and ReadGivenReplay an empty string means success.
 */
#include "online/world_ranking.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>

#include "online/world_link.h"
#include "store/replay_file.h"

namespace pm {

namespace {

using nlohmann::json;

// How long a top list or a replay may take to come.
constexpr std::chrono::milliseconds kWorldTimeout{5000};

// Bytes of 0x80 and up fail whether char is signed (below the space) or unsigned (above the
// tilde). An empty text passes.
bool Printable(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The whole non-negative integer of field key of entry, at most max; nullopt otherwise.
std::optional<int64_t> Count(const json& entry, const char* key, int64_t max) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  // The parser stores non-negative integers as unsigned, so these are compared as uint64_t first:
  // 2^63 converted straight to int64_t would not fit. A value such as 1.0 is a float and was
  // refused above.
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(max)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  const auto v = it->get<int64_t>();
  if (v < 0 || v > max) return std::nullopt;
  return v;
}

// The text of field key of entry: printable ASCII of at most max bytes.
std::optional<std::string> Text(const json& entry, const char* key, size_t max) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.size() > max || !Printable(text)) return std::nullopt;
  return text;
}

std::optional<WorldEntry> ReadEntry(const json& item, int expectedRank, std::string& why) {
  const std::string which = "entry " + std::to_string(expectedRank) + " of the top list";
  if (!item.is_object()) {
    why = which + " is not an object";
    return std::nullopt;
  }
  WorldEntry entry;
  // Demanding the exact rank enforces the order: the third item must say 3, so a gap, a tie or a
  // shuffled list is refused.
  const std::optional<int64_t> rank = Count(item, "rank", kWorldListEntries);
  if (!rank || *rank != expectedRank) {
    why = which + " has no rank " + std::to_string(expectedRank);
    return std::nullopt;
  }
  entry.rank = static_cast<int>(*rank);
  const std::optional<std::string> name = Text(item, "name", kWorldNameBytes);
  if (!name) {
    why = which + " has no name of at most " + std::to_string(kWorldNameBytes) + " printable characters";
    return std::nullopt;
  }
  entry.name = *name;
  const std::optional<int64_t> score = Count(item, "score", std::numeric_limits<int32_t>::max());
  if (!score) {
    why = which + " has no score from 0 to " + std::to_string(std::numeric_limits<int32_t>::max());
    return std::nullopt;
  }
  entry.score = static_cast<int32_t>(*score);
  const std::optional<int64_t> game = Count(item, "game", std::numeric_limits<int64_t>::max());
  // Count lets 0 through, but a game number must be at least 1.
  if (!game || *game == 0) {
    why = which + " has no game number";
    return std::nullopt;
  }
  entry.game = *game;
  const std::optional<std::string> at = Text(item, "at", kWorldTimeBytes);
  if (!at) {
    why = which + " has no time";
    return std::nullopt;
  }
  entry.at = *at;
  return entry;
}

}  // namespace

const char* WorldPeriodName(WorldPeriod period) {
  switch (period) {
    case WorldPeriod::kAll: return "all";
    case WorldPeriod::kWeek: return "week";
    case WorldPeriod::kDay: return "day";
  }
  return "all";
}

// All or nothing: one bad entry discards those already read. why is written only on failure, so
// RequestTopList, which passes it in empty, hands on an empty one with a good list.
std::optional<std::vector<WorldEntry>> ParseTopList(std::string_view body, std::string& why) {
  if (body.size() > kWorldListBytes) {
    why = "the top list is longer than " + std::to_string(kWorldListBytes) + " bytes";
    return std::nullopt;
  }
  const json doc = json::parse(body, nullptr, false);
  if (doc.is_discarded()) {
    why = "the top list is not JSON";
    return std::nullopt;
  }
  // find is called only on an object; otherwise end() stands in, and the test below checks
  // is_object again before list is dereferenced.
  const auto list = doc.is_object() ? doc.find("entries") : doc.end();
  if (!doc.is_object() || list == doc.end() || !list->is_array()) {
    why = "the top list has no entries";
    return std::nullopt;
  }
  if (list->size() > static_cast<size_t>(kWorldListEntries)) {
    why = "the top list has more than " + std::to_string(kWorldListEntries) + " entries";
    return std::nullopt;
  }
  std::vector<WorldEntry> entries;
  for (const json& item : *list) {
    std::optional<WorldEntry> entry = ReadEntry(item, static_cast<int>(entries.size()) + 1, why);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string AnswerProblem(const HttpResponse& response) {
  // The transport's error goes before the status because a failed transfer can still carry one: an
  // answer refused for its length may have status 200.
  if (response.error != HttpError::kNone)
    return response.message.empty() ? std::string(HttpErrorName(response.error)) : response.message;
  if (response.status == 200) return {};
  std::string problem = "the server answered " + std::to_string(response.status);
  const json doc = json::parse(response.body, nullptr, false);
  if (doc.is_object()) {
    const auto error = doc.find("error");
    if (error != doc.end() && error->is_string()) {
      std::string text = error->get<std::string>();
      // Cut before the check, so only the bytes kept must be printable; a line break or non-ASCII
      // byte among them drops the text and leaves just the status.
      if (text.size() > 200) text.resize(200);
      if (Printable(text)) problem += ": " + text;
    }
  }
  return problem;
}

HttpRequestId RequestTopList(WorldLink& link, WorldPeriod period, TopListDone done) {
  const std::string path =
      std::string("/api/v1/top?period=") + WorldPeriodName(period) + "&limit=" + std::to_string(kWorldListEntries);
  return link.Send(
      "GET", path, {},
      [done = std::move(done)](const HttpResponse& response) {
        std::string why = AnswerProblem(response);
        if (!why.empty()) return done(std::nullopt, why);
        std::optional<std::vector<WorldEntry>> entries = ParseTopList(response.body, why);
        done(std::move(entries), why);
      },
      kWorldTimeout, kWorldListBytes);
}

HttpRequestId RequestReplay(WorldLink& link, int64_t game, const Record& base, ReplayDone done) {
  const std::string name = "the replay of game " + std::to_string(game);
  // The handler holds its own copies of base and name, so the caller's record may change or go
  // away before the answer comes.
  return link.Send(
      "GET", "/api/v1/games/" + std::to_string(game) + "/replay", {},
      [done = std::move(done), base, name](const HttpResponse& response) {
        std::string why = AnswerProblem(response);
        if (!why.empty()) return done(std::nullopt, "cannot download " + name + ": " + why);
        Record record = base;
        why = ReadGivenReplay(response.body, record, name);
        if (!why.empty()) return done(std::nullopt, why);
        done(std::move(record), {});
      },
      kWorldTimeout, kMaxReplayBytes);
}

std::string DownloadReplay(const std::string& url, std::chrono::milliseconds timeout, Record& record,
                           HttpClientOptions options) {
  // These three are declared before http so that they outlive it: its destructor joins the thread
  // that runs the callback using them.
  std::mutex mutex;
  std::condition_variable finished;
  bool ready = false;
  HttpClient http(
      [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        ready = true;
        finished.notify_one();
      },
      std::move(options));
  HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.timeout = timeout;
  request.maxResponseBytes = kMaxReplayBytes;
  http.Start(std::move(request));
  // The request ends by itself within its timeout; the wait allows a little more for the
  // client's own thread to hand it over.
  std::vector<HttpResponse> done;
  const auto deadline = std::chrono::steady_clock::now() + timeout + std::chrono::seconds(2);
  while (done.empty()) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      // The predicate covers an answer that came before the wait as well as spurious wake-ups;
      // when the deadline passes, done stays empty.
      if (!finished.wait_until(lock, deadline, [&] { return ready; })) break;
      // Cleared before TakeFinished, so an answer published in between sets it again and is not
      // missed. The lock is released first, so it does not nest with the client's own.
      ready = false;
    }
    done = http.TakeFinished();
  }
  if (done.empty()) return "cannot download " + url + ": no answer in time";
  const std::string why = AnswerProblem(done.front());
  if (!why.empty()) return "cannot download " + url + ": " + why;
  // Read into a copy, so a replay that fails part-way leaves record as it was.
  Record read = record;
  std::string notReplay = ReadGivenReplay(done.front().body, read, url);
  if (!notReplay.empty()) return notReplay;
  record = read;
  return {};
}

std::string ReplayUrlName(std::string_view url) {
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = path.find("://");
  if (scheme != std::string_view::npos) path.remove_prefix(scheme + 3);
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    // A slash at 0 means an empty part, as from a doubled slash, and is skipped; a slash that ends
    // the address adds no part either.
    if (slash != 0) parts.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  const size_t n = parts.size();
  // For ranking.example/api/v1/games/42/replay there are six parts: the last is replay, the third
  // from the end is games, and the one between them gives "game 42".
  if (n >= 3 && parts[n - 1] == "replay" && parts[n - 3] == "games") return "game " + std::string(parts[n - 2]);
  // The host counts as a part, so an address without a path is named by its host.
  return n == 0 ? std::string(url) : std::string(parts.back());
}

}  // namespace pm
