/*
 * Turns the program's arguments into a GameOptions and holds the usage and help texts.
 * ParseGameOptions splits the arguments by a table of known options, checks them in a fixed order
 * where the first fault found is the one reported, and only then fills in the result. ParseScale
 * also serves the settings file, so both places accept the same scales.
 */
#include "app/game_options.h"

#include <charconv>

#include "common/command_line.h"
#include "common/utf8_path.h"

namespace pm {

const char* const kGameUsage =
    "usage: pelmarrow [--data-dir DIR] [--scale N|auto] [--fullscreen | --window] [--server URL] [--watch FILE | FILE] "
    "[--help] "
    "[--version]";

// Where the folders are when the command line names none, as each system has them.
#ifdef _WIN32
#define PELMARROW_DATA_FOLDER_HELP "%APPDATA%\\Pelmarrow"
#define PELMARROW_SETTINGS_HELP "%APPDATA%\\Pelmarrow\\settings.ini"
#else
// The break and its 21 spaces line the second row up with the help's description column. It has to
// stay a string literal, since the compiler joins it to the raw strings around it.
#define PELMARROW_DATA_FOLDER_HELP "$PELMARROW_HOME, else $XDG_DATA_HOME/pelmarrow, else\n                     ~/.local/share/pelmarrow"
#define PELMARROW_SETTINGS_HELP "$XDG_CONFIG_HOME/pelmarrow/settings.ini (else ~/.config/pelmarrow/settings.ini)"
#endif

const char* const kGameHelp = R"(Usage: pelmarrow [OPTION]... [FILE]
A real-time puzzle game for one player: make a row or a column of the 8 x 8 board one colour.
With a replay FILE (as --watch FILE), the window plays that replay and the program ends with it.

  --data-dir DIR     keep the ranking ("Rank.Dat") and the replays in DIR; otherwise
                     )" PELMARROW_DATA_FOLDER_HELP R"(
  --scale N|auto     show every pixel as an N x N square; auto (the default) takes the
                     largest that fits in three quarters of the screen
  --fullscreen       start in fullscreen
  --window           start in a window
  --server URL       play for the world ranking of the server at URL (http:// or https://)
                     as well as for the local one; otherwise the settings file's, else none
  --watch FILE       watch the replay file FILE (a "*.Replay" file of any ranking): Space
                     pauses and resumes, Right shows the next frame while paused, 1 2 3 4 set
                     the speed to 1x 2x 4x 8x, Escape ends; a replay file dropped on the
                     window is watched in its place
  --help             show this text and exit
  --version          show the version and exit

Alt+Enter or F11 switches between the window and fullscreen at any time. A choice on the
command line holds for this run only; the settings file keeps the rest:
)" PELMARROW_SETTINGS_HELP R"(.

Keys: the arrows move the cursor; hold Z and press an arrow to rotate its row or column.
In the menus Up and Down choose and Z takes. A gamepad works as well: the D-pad or the left
stick for the arrows, South (A, Cross) for Z, Start for Enter, East (B, Circle) for Backspace.
)";

// The whole text must be the number: "3x" stops before the end, "" has no digits and "+3" has a
// sign from_chars does not take, so each gives nullopt. "0" is refused too, as 0 already stands
// for auto.
std::optional<int> ParseScale(const std::string& text) {
  if (text == "auto") return 0;
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < 1 || n > 100) return std::nullopt;
  return n;
}

std::optional<GameOptions> ParseGameOptions(const std::vector<std::string>& args, std::string& error) {
  const CommandLine line = ParseCommandLine(args, {{"data-dir", true},
                                                    {"scale", true},
                                                    {"fullscreen", false},
                                                    {"window", false},
                                                    {"watch", true},
                                                    {"server", true},
                                                    {"help", false, 'h'},
                                                    {"version", false}});
  error = line.error;
  // One replay file to watch, given as --watch FILE or as the file alone (as the desktop
  // opens one).
  const size_t allowed = line.Has("watch") ? 0 : 1;
  // allowed is both the limit and the index of the first operand too many: "a b" names b, while
  // "--watch a b" names b as operands[0].
  if (error.empty() && line.operands.size() > allowed) error = "unexpected argument " + line.operands[allowed];
  if (error.empty() && line.Has("fullscreen") && line.Has("window")) error = "--fullscreen and --window together";
  GameOptions o;
  if (error.empty() && line.Has("scale")) {
    o.scale = ParseScale(*line.Value("scale"));
    if (!o.scale) error = "--scale takes auto or a whole number from 1 to 100, not " + *line.Value("scale");
  }
  // Nothing is filled in after a fault, so --help beside a wrong option reports the fault instead
  // of showing the help.
  if (!error.empty()) return std::nullopt;
  if (line.Has("data-dir")) o.dataDir = PathFromUtf8(*line.Value("data-dir"));
  // With neither option given, fullscreen stays unset, which differs from false: the caller then
  // falls back to the settings file. --window has to store false to override a saved "yes".
  if (line.Has("fullscreen")) o.fullscreen = true;
  if (line.Has("window")) o.fullscreen = false;
  if (line.Has("server")) o.server = *line.Value("server");
  if (line.Has("watch")) o.watch = PathFromUtf8(*line.Value("watch"));
  // This cannot replace a --watch file, because an operand beside --watch was refused above.
  if (!line.operands.empty()) o.watch = PathFromUtf8(line.operands.front());
  o.help = line.Has("help");
  o.version = line.Has("version");
  return o;
}

}  // namespace pm
