/*
 * Keeps one text line per ranking server, holding its address, the player's token and an optional
 * name. Loading picks the line whose address equals base; saving rebuilds the whole text with that
 * server's line replaced, then swaps the new file in.
 */
#include "online/world_player.h"

#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "common/utf8_path.h"
#include "platform/files.h"

namespace pm {

namespace {

constexpr size_t kMostBytes = 64 * 1024;  // a few hundred servers' lines

std::vector<std::string> Lines(Files& files, const std::filesystem::path& file) {
  std::error_code ec;
  const std::optional<std::string> text = ReadSmallFile(files, file, kMostBytes, ec);
  std::vector<std::string> lines;
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    // getline leaves the carriage return of a CRLF ending, which would otherwise keep a blank line
    // from being empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// The fields of a line: the address, the token and the name, split at single spaces.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

}  // namespace

WorldPlayer LoadWorldPlayer(Files& files, const std::filesystem::path& dir, const std::string& base) {
  WorldPlayer player;
  for (const std::string& line : Lines(files, dir / kWorldPlayersFile)) {
    const std::vector<std::string> f = Fields(line);
    // Two fields are an entry without a name, three one with it; other counts are skipped.
    if (f.size() < 2 || f.size() > 3 || f[0] != base) continue;
    // The loop runs on, so the last matching line wins whole: "base t1 Ann" followed by "base t2"
    // gives token t2 and an empty name.
    player.token = f[1];
    player.name = f.size() == 3 ? f[2] : "";
  }
  return player;
}

bool SaveWorldPlayer(Files& files, const std::filesystem::path& dir, const std::string& base,
                     const WorldPlayer& player, std::string& error) {
  const std::filesystem::path file = dir / kWorldPlayersFile;
  std::string text;
  for (const std::string& line : Lines(files, file)) {
    const std::vector<std::string> f = Fields(line);
    // Drops each earlier line of this server, so the one appended below is its only entry; other
    // servers' lines are carried over as read.
    if (!f.empty() && f[0] == base) continue;
    text += line + "\n";
  }
  text += base + " " + player.token + (player.name.empty() ? "" : " " + player.name) + "\n";
  // Written whole beside the file, private from its creation, then put in its place.
  const std::filesystem::path temp = dir / (std::string(kWorldPlayersFile) + ".new");
  std::error_code ec;
  files.Remove(temp, ec);
  if (!files.WriteNewPrivateFile(temp, text, ec) || !files.Replace(temp, file, ec)) {
    error = "cannot write " + Utf8(file) + " (" + ec.message() + ")";
    // A separate code for the cleanup: the caller is told why the write or the swap failed, not
    // how the removal went.
    std::error_code ignored;
    files.Remove(temp, ignored);
    return false;
  }
  // The new file is already in place, so the outcome of this sync does not change the result.
  files.SyncFolder(dir, ec);
  return true;
}

}  // namespace pm
