#pragma once
// The page for people at /top: the world's best games of all time, of the week and of the day,
// each with a link to watch it in the browser and to download its replay file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pm::server {

struct TopEntry {
  int rank = 0;
  std::string name;
  int32_t score = 0;
  int64_t game = 0;
  std::string at;  // when it was verified, ISO 8601 in UTC
};

struct TopList {
  std::string title;
  std::vector<TopEntry> entries;
};

std::string HtmlEscape(std::string_view text);
std::string TopPage(const std::vector<TopList>& lists);

}  // namespace pm::server
