#pragma once
// The browser build served from its folder: its files with their types, and its page for
// watching one game of the ranking.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pm::server {

struct SiteFile {
  std::string body;
  std::string type;
};

// The file of the site at folder that the request path names ("/" and folders give their
// index.html); nothing for a path that leaves the folder, names no regular file or cannot be
// read. The site's own index.html comes marked as served by this server (a meta element named
// pelmarrow-server), so that the game in it plays for this server's ranking.
std::optional<SiteFile> FindSiteFile(const std::filesystem::path& folder, std::string_view requestPath);

// The site's index.html for /watch/ID: the same page, marked as the server's, with a base
// element that makes its own files load from the site's root; the page finds the game in its
// address.
std::optional<SiteFile> WatchPage(const std::filesystem::path& folder);

// The media type of a file, from its extension.
std::string ContentType(const std::filesystem::path& file);

}  // namespace pm::server
