#pragma once
// Where a page keeps its files in emscripten's file system.
namespace pm {

// The data folder: "Rank.Dat" and the replays, kept in the browser's storage (IndexedDB).
inline constexpr const char* kPageDataFolder = "/pelmarrow";
// The page's own files, loaded with it (web/CMakeLists.txt packs them here): the sounds and
// the window font.
inline constexpr const char* kPageProgramFolder = "/game";
inline constexpr const char* kPageFontName = "pelmarrow-gothic.ttf";

}  // namespace pm
