#pragma once
// The world's top lists and the replays of their games, read from the server's answers
// strictly and within bounds: a server that sends garbage, the wrong types or too much costs
// the game one line and nothing more.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"
#include "rules/record.h"

namespace pm {

class WorldLink;

// The most entries a top list is asked for and taken with: what the ranking view shows.
constexpr int kWorldListEntries = 9;
// The longest name and time text an entry may carry.
constexpr size_t kWorldNameBytes = 32;
constexpr size_t kWorldTimeBytes = 32;
// The most bytes of a top list's answer that are taken.
constexpr size_t kWorldListBytes = 16 * 1024;

struct WorldEntry {
  int rank = 0;  // 1 for the best, counted on without gaps
  std::string name;  // printable ASCII
  int32_t score = 0;
  int64_t game = 0;  // the game's number on the server, for its replay
  std::string at;  // when it was verified, as the server writes it
};

enum class WorldPeriod { kAll, kWeek, kDay };
// "all", "week", "day": the period as the API names it.
const char* WorldPeriodName(WorldPeriod period);

// Reads {"entries":[{"rank":1,"name":"AB","score":250,"game":7,"at":"..."}, ...]}: at most
// kWorldListEntries entries, ranks from 1 in order, no negative numbers, names of printable
// ASCII up to kWorldNameBytes. nullopt with one line in why for anything else.
std::optional<std::vector<WorldEntry>> ParseTopList(std::string_view body, std::string& why);

// What an answer that is not the expected one says, in one line: the transport's error, or the
// status with the server's own {"error": "..."} when it gave one; empty for a 200.
std::string AnswerProblem(const HttpResponse& response);

// Asks for the top list of period through the link; done is called from the link's Pump
// with the entries, or nullopt and one line saying why.
using TopListDone = std::function<void(std::optional<std::vector<WorldEntry>> entries, const std::string& why)>;
HttpRequestId RequestTopList(WorldLink& link, WorldPeriod period, TopListDone done);

// Downloads the replay of game through the link into a copy of base (its replay data and
// block sequence replaced), read as a replay file is; done is called from Pump with the record,
// or nullopt and one line saying why.
using ReplayDone = std::function<void(std::optional<Record> record, const std::string& why)>;
HttpRequestId RequestReplay(WorldLink& link, int64_t game, const Record& base, ReplayDone done);

// Downloads the replay at url into record, waiting for it at most timeout: for watching a
// game from its address before any window opens. Empty on success, else one line saying why
// (record unchanged).
std::string DownloadReplay(const std::string& url, std::chrono::milliseconds timeout, Record& record,
                           HttpClientOptions options = {});

// What a replay at url is called in the window's caption: "game 42" for the API's address of
// a game's replay, else the address's last part.
std::string ReplayUrlName(std::string_view url);

}  // namespace pm
