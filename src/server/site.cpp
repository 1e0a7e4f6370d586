/*
 * Turns request paths into file contents read whole into memory, each with a media type.
 * FindSiteFile checks the path part by part, joins it to the folder, reads the file and picks the
 * type from its extension. WatchPage takes no request path and returns the top index.html with one
 * more element. Nothing is cached, so each call reads the disk again.
 */
#include "server/site.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "common/utf8_path.h"

namespace pm::server {
namespace {

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file) {
  std::error_code error;
  // Folders and pipes are refused before the open, since opening a pipe could block.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  // An empty file sets the fail bit on body, not on in, so it comes back as an empty string rather
  // than as nothing.
  body << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return body.str();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Marks the page as this server's, for its script: a page served by a plain static host has no
// such mark and plays offline. At the end of the head, before the page's scripts run.
void MarkServed(std::string& page) {
  constexpr const char* kMark = "<meta name=\"pelmarrow-server\" content=\"same-origin\">";
  // Lowering works byte by byte and keeps the length, so a position found in the copy is valid in
  // the page itself.
  const size_t end = Lower(page).find("</head>");
  page.insert(end == std::string::npos ? 0 : end, kMark);
}

}  // namespace

std::string ContentType(const std::filesystem::path& file) {
  std::string ext = Utf8(file.extension());
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"}, {".json", "application/json"},
      {".wasm", "application/wasm"}, {".data", "application/octet-stream"},
      {".txt", "text/plain; charset=utf-8"}, {".png", "image/png"},
      {".svg", "image/svg+xml"}, {".ico", "image/vnd.microsoft.icon"},
      {".ttf", "font/ttf"}, {".otf", "font/otf"}, {".woff2", "font/woff2"},
      {".wav", "audio/wav"}, {".webmanifest", "application/manifest+json"},
  };
  // The match is exact on the lowered extension: "A.JS" gives ".js" and is found, while a name
  // without an extension falls through to the general binary type.
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

std::optional<SiteFile> FindSiteFile(const std::filesystem::path& folder, std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return std::nullopt;
  // Each part of the path must be a plain name: no "..", no ".", no empty part but a final
  // slash, no NUL or backslash.
  std::filesystem::path file = folder;
  // "/" leaves nothing here, so the loop is skipped and file stays the folder itself, which
  // becomes its index.html below.
  std::string_view rest = requestPath.substr(1);
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos ||
        part.find('\\') != std::string_view::npos)
      return std::nullopt;
    file /= PathFromUtf8(std::string(part));
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  std::error_code error;
  // With an error code a missing path gives false instead of throwing; the read below then turns
  // it down.
  if (std::filesystem::is_directory(file, error)) file /= "index.html";
  std::optional<std::string> body = ReadRegularFile(file);
  if (!body) return std::nullopt;
  // Both sides are built from the same folder, so "/" and "/index.html" match, but a subfolder's
  // index.html does not and goes out unmarked.
  if (file == folder / "index.html") MarkServed(*body);
  return SiteFile{std::move(*body), ContentType(file)};
}

std::optional<SiteFile> WatchPage(const std::filesystem::path& folder) {
  std::optional<std::string> page = ReadRegularFile(folder / "index.html");
  if (!page) return std::nullopt;
  MarkServed(*page);
  // Searched only after the mark is in, because that insertion may move the text. The base goes
  // right behind the 6 characters of "<head>", ahead of the relative links it must govern: at
  // /watch/12, "game.js" then loads from /game.js, not /watch/game.js.
  const size_t head = Lower(*page).find("<head>");
  constexpr const char* kBase = "<base href=\"/\">";
  if (head == std::string::npos)
    page->insert(0, kBase);
  else
    page->insert(head + 6, kBase);
  return SiteFile{std::move(*page), "text/html; charset=utf-8"};
}

}  // namespace pm::server
