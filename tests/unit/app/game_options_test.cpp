// The game's command line, GNU style.
#include "app/game_options.h"

#include <gtest/gtest.h>

namespace pm {
namespace {

// An unset optional means the option was absent from the command line, not that it got some
// default; scale 0 is what auto parses to.
struct OptionCase {
  std::vector<std::string> args;
  std::optional<std::string> dataDir;
  std::optional<int> scale;
  std::optional<bool> fullscreen;
  bool help = false;
  bool version = false;
  std::optional<std::string> watch = {};
  std::optional<std::string> server = {};
};

TEST(GameOptions, EachOptionInBothForms) {
  // The last of a repeated option wins, a bare argument is the file to watch, and after -- even
  // --window is such a file.
  const OptionCase cases[] = {
      {{}, {}, {}, {}},
      {{"--data-dir", "/x y"}, "/x y", {}, {}},
      {{"--data-dir=/x"}, "/x", {}, {}},
      {{"--scale", "3"}, {}, 3, {}},
      {{"--scale=auto"}, {}, 0, {}},
      {{"--fullscreen"}, {}, {}, true},
      {{"--window"}, {}, {}, false},
      {{"--scale", "2", "--scale", "4"}, {}, 4, {}},
      {{"--help"}, {}, {}, {}, true},
      {{"-h"}, {}, {}, {}, true},
      {{"--version"}, {}, {}, {}, false, true},
      {{"--watch", "a b.Replay"}, {}, {}, {}, false, false, "a b.Replay"},
      {{"--scale=2", "Rank0.Replay"}, {}, 2, {}, false, false, "Rank0.Replay"},
      {{"--", "--window"}, {}, {}, {}, false, false, "--window"},
      {{"--server=https://r.example/p", "Rank0.Replay"}, {}, {}, {}, false, false, "Rank0.Replay",
       "https://r.example/p"},
  };
  for (const OptionCase& c : cases) {
    // front() on an empty list would be undefined, and the first case has no arguments.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    std::string error;
    const std::optional<GameOptions> o = ParseGameOptions(c.args, error);
    ASSERT_TRUE(o) << error;
    // The parser gives a path, so the expected string becomes an optional path first; an unset one
    // has to stay unset rather than turn into an empty path.
    EXPECT_EQ(o->dataDir, c.dataDir ? std::optional<std::filesystem::path>(*c.dataDir) : std::nullopt);
    EXPECT_EQ(o->scale, c.scale);
    EXPECT_EQ(o->fullscreen, c.fullscreen);
    EXPECT_EQ(o->help, c.help);
    EXPECT_EQ(o->version, c.version);
    EXPECT_EQ(o->watch, c.watch ? std::optional<std::filesystem::path>(*c.watch) : std::nullopt);
    EXPECT_EQ(o->server, c.server) << "taken as given: the game checks it";
  }
}

TEST(GameOptions, AWrongCommandLineSaysWhat) {
  // Of the bad scales, 0 and 101 lie just outside 1 to 100, while 2x starts as a good number and
  // must fail for its tail.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"-x"}, "unknown option -x"},
      {{"--scale"}, "--scale needs a value"},
      {{"--data-dir"}, "--data-dir needs a value"},
      {{"--fullscreen=yes"}, "--fullscreen takes no value"},
      {{"--scale", "0"}, "--scale takes auto or a whole number from 1 to 100, not 0"},
      {{"--scale", "2x"}, "not 2x"},
      {{"--scale", "101"}, "not 101"},
      {{"--fullscreen", "--window"}, "--fullscreen and --window together"},
      {{"one", "two"}, "unexpected argument two"},
      {{"--watch", "one", "two"}, "unexpected argument two"},
      {{"--watch"}, "--watch needs a value"},
      {{"--server"}, "--server needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::string error;
    EXPECT_FALSE(ParseGameOptions(c.args, error));
    // Holds when says occurs anywhere in the error, so a case may give just the telling end of a
    // message, as "not 2x" does.
    EXPECT_EQ(error.find(c.says) == std::string::npos, false) << error;
  }
}

}  // namespace
}  // namespace pm
