/*
 * Builds the whole ranking page as one string from lists the caller has filled. TopPage writes a
 * fixed head, then a heading and table per list, passing the lists' text through HtmlEscape. Order
 * and ranks are taken as given.
 */
#include "server/top_page.h"

namespace pm::server {

// One pass over the input, so the ampersands it writes are not escaped again: "<&" becomes
// "&lt;&amp;". Both quote marks are covered too, which lets the result stand inside a quoted
// attribute.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TopPage(const std::vector<TopList>& lists) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Pelmarrow world ranking</title>\n"
      "<style>body{font-family:sans-serif;margin:1em auto;max-width:48em;padding:0 1em}"
      "table{border-collapse:collapse;margin-bottom:2em}td,th{padding:.2em .8em;text-align:left}"
      "td.n{text-align:right}</style>\n</head>\n<body>\n<h1>Pelmarrow world ranking</h1>\n"
      "<p>Every score here was played again on the server from the game's own seed.</p>\n";
  for (const TopList& list : lists) {
    page += "<h2>" + HtmlEscape(list.title) + "</h2>\n";
    // An empty list keeps its heading but gets a sentence in place of a table with no rows.
    if (list.entries.empty()) {
      page += "<p>No games yet.</p>\n";
      continue;
    }
    page += "<table>\n<tr><th>Rank</th><th>Name</th><th>Score</th><th>When (UTC)</th><th></th></tr>\n";
    for (const TopEntry& e : list.entries) {
      const std::string id = std::to_string(e.game);
      // The numbers go in unescaped because to_string yields only digits and a minus sign; name
      // and time are strings and must be escaped.
      page += "<tr><td class=\"n\">" + std::to_string(e.rank) + "</td><td>" + HtmlEscape(e.name) +
              "</td><td class=\"n\">" + std::to_string(e.score) + "</td><td>" + HtmlEscape(e.at) +
              "</td><td><a href=\"/watch/" + id + "\">watch</a> <a href=\"/api/v1/games/" + id +
              "/replay\">replay</a></td></tr>\n";
    }
    page += "</table>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace pm::server
