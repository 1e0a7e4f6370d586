#pragma once
// The game's command line.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pm {

struct GameOptions {
  std::optional<std::filesystem::path> dataDir;
  std::optional<int> scale;        // 0: auto
  std::optional<bool> fullscreen;  // --fullscreen or --window, for this run only
  std::optional<std::filesystem::path> watch;  // a replay file to watch instead of the title menu
  std::optional<std::string> server;  // the world ranking's server for this run, as given
  bool help = false;
  bool version = false;
};

// The options of args (the arguments after the program's name); nullopt, with the reason in
// error, when they are wrong.
std::optional<GameOptions> ParseGameOptions(const std::vector<std::string>& args, std::string& error);

// A scale as the command line and the settings file write it: "auto" is 0, else a whole
// number from 1 to 100.
std::optional<int> ParseScale(const std::string& text);

extern const char* const kGameUsage;  // one line
extern const char* const kGameHelp;

}  // namespace pm
