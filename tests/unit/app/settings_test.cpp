// The settings file: what it says, what it cannot say (reported with its line and left as it
// stands), and a setting written back without losing any other line.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

// Stands in for the real key names and knows just three, so the tests can tell a good binding from
// a bad one without a platform's key table.
const KeyNameCheck kSomeKeys = [](std::string_view name) { return name == "A" || name == "Space" || name == "Keypad 8"; };

TEST(ParseSettings, GoodLinesAndEachKindOfBadOne) {
  // The number after each line is the one its warning must give; blank lines, comments and section
  // headings count too.
  const std::vector<std::string> lines = {
      "; the player's comment",            // 1
      "[display]",                         // 2
      "scale = 3",                         // 3
      "  fullscreen=yes   ; remembered",   // 4
      "[keys]",                            // 5
      "rotate = Space",                    // 6
      "left=Keypad 8",                     // 7
      "down = Nonesuch",                   // 8: names no key
      "jump = A",                          // 9: unknown key
      "this is not a setting",             // 10
      "[display]",                         // 11
      "scale = huge",                      // 12: bad value, the 3 stays
      "[sound]",                           // 13: unknown section
      "volume = 5",                        // 14
      "",                                  // 15
      "[online]",                          // 16
      "server = ftp://r.example",          // 17: not a server's address
      "server = https://r.example:8443/p/", // 18
  };
  std::vector<std::string> warnings;
  const Settings s = ParseSettings(lines, "/c/settings.ini", kSomeKeys, warnings);
  EXPECT_EQ(s.scale, 3);
  EXPECT_EQ(s.fullscreen, true);
  // keys is indexed by action: 0 is left, 3 is down and 4 is rotate.
  EXPECT_EQ(s.keys[4], "Space");
  EXPECT_EQ(s.keys[0], "Keypad 8");
  EXPECT_EQ(s.keys[3], std::nullopt) << "a binding naming no key leaves the default";
  ASSERT_TRUE(s.server);
  // The port and the path stay, while the slash at the end is dropped.
  EXPECT_EQ(s.server->base, "https://r.example:8443/p");
  std::string why;
  // The parser is asked for its own reason, so the test checks that the reason is passed on and
  // does not fix its wording.
  ParseWorldServer("ftp://r.example", why);
  const std::vector<std::string> expected = {
      "/c/settings.ini line 8: \"Nonesuch\" names no key; down keeps its default; ignored",
      "/c/settings.ini line 9: unknown key \"jump\"; ignored",
      "/c/settings.ini line 10: not a setting; ignored",
      "/c/settings.ini line 12: scale is auto or a whole number from 1 to 100, not \"huge\"; ignored",
      "/c/settings.ini line 13: unknown section [sound]; ignored",
      "/c/settings.ini line 14: unknown key \"volume\" in [sound]; ignored",
      "/c/settings.ini line 17: server: " + why + "; ignored",
  };
  // Comparing the whole list also proves the order, and that none of the good lines gave a
  // warning.
  EXPECT_EQ(warnings, expected);
}

// Each case changes one setting; every other byte stays, and what a reader keeps of the
// result is the new value.
TEST(WithSetting, ChangesTheLineAReaderKeepsAndNoOtherByte) {
  struct Case {
    const char* what;
    const char* text;
    const char* key;
    const char* value;
    const char* expected;
  };
  const Case cases[] = {
      {"its own line, the comment kept", "[keys]\nrotate = Space\n[display]\nfullscreen = no ; kept\ngarbage\n[x]\n",
       "fullscreen", "yes", "[keys]\nrotate = Space\n[display]\nfullscreen = yes ; kept\ngarbage\n[x]\n"},
      {"added at the end of its section", "[keys]\nrotate = Space\n[display]\nfullscreen = no ; kept\ngarbage\n[x]\n",
       "scale", "2", "[keys]\nrotate = Space\n[display]\nfullscreen = no ; kept\ngarbage\nscale = 2\n[x]\n"},
      {"a section of its own", "[keys]\nup = A\n\n", "fullscreen", "yes", "[keys]\nup = A\n\n[display]\nfullscreen = yes\n"},
      {"an empty file", "", "fullscreen", "no", "[display]\nfullscreen = no\n"},
      {"written twice: the last line, which a reader keeps",
       "[display]\nfullscreen = no\nscale = 2\nfullscreen = no # again\n", "fullscreen", "yes",
       "[display]\nfullscreen = no\nscale = 2\nfullscreen = yes # again\n"},
      {"written twice, in two sections of one name", "[display]\nfullscreen = yes\n[keys]\nup = A\n[display]\nscale = 3\n",
       "fullscreen", "no", "[display]\nfullscreen = no\n[keys]\nup = A\n[display]\nscale = 3\n"},
      {"spacing around the value kept", "[display]\n  fullscreen=yes   ; remembered\n", "fullscreen", "no",
       "[display]\n  fullscreen=no   ; remembered\n"},
      {"an empty value", "[display]\nfullscreen =\n", "fullscreen", "yes", "[display]\nfullscreen = yes\n"},
      {"CR LF lines stay, and new lines end so", "; mine\r\n[display]\r\nscale = 2\r\n", "fullscreen", "yes",
       "; mine\r\n[display]\r\nscale = 2\r\nfullscreen = yes\r\n"},
      {"a last line without its end, changed", "[display]\r\nfullscreen = no", "fullscreen", "yes",
       "[display]\r\nfullscreen = yes"},
      {"a last line without its end, added after", "[display]\nscale = 2", "fullscreen", "yes",
       "[display]\nscale = 2\nfullscreen = yes\n"},
      {"a new section after a last line without its end", "[keys]\r\nup = A", "fullscreen", "yes",
       "[keys]\r\nup = A\r\n\r\n[display]\r\nfullscreen = yes\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = WithSetting(c.text, "display", c.key, c.value);
    // The text is compared whole, so a changed line end, a lost comment or an added blank line
    // fails the case.
    EXPECT_EQ(out, c.expected);
    // What the next start reads of the result.
    std::vector<std::string> lines;
    std::string line;
    // Splits the text into lines as ParseSettings takes them: LF ends a line, CR is dropped, and a
    // last line without LF still counts. "a\r\nb" gives "a" and "b".
    for (const char ch : out) {
      // exchange hands the finished line over and leaves an empty one to collect the next.
      if (ch == '\n') lines.push_back(std::exchange(line, {}));
      else if (ch != '\r') line += ch;
    }
    if (!line.empty()) lines.push_back(line);
    // Not checked here, as lines such as "garbage" are meant to give warnings in some cases.
    std::vector<std::string> warnings;
    const Settings read = ParseSettings(lines, "settings.ini", kSomeKeys, warnings);
    // The cases set just these two keys; a scale value is a plain number, so stoi can read it.
    if (std::string(c.key) == "fullscreen") EXPECT_EQ(read.fullscreen, std::string(c.value) == "yes");
    else EXPECT_EQ(read.scale, std::stoi(c.value));
  }
}

// Goes through three states of one path in turn: no file, a file with a line that is no setting,
// and a folder where the file should be.
TEST(SettingsFile, WritesAtomicallyKeepingEveryOtherLineAndNeverOverAFileItCouldNotRead) {
  testing::TempFolder root;
  // Neither level of this folder exists yet, so the first Set has to create both before it can
  // write.
  const std::filesystem::path folder = root.path() / "config" / "pelmarrow";
  {
    SettingsFile none(SystemFiles(), folder, kSomeKeys);  // no file yet: no settings, no warning
    EXPECT_EQ(none.settings().fullscreen, std::nullopt);
    ASSERT_TRUE(none.Set("display", "fullscreen", "yes"));
  }
  EXPECT_EQ(testing::ReadBytes(folder / "settings.ini"), "[display]\nfullscreen = yes\n");
  testing::WriteBytes(folder / "settings.ini", "odd line\n[keys]\nrotate = A\n");
  {
    ::testing::internal::CaptureStderr();
    // The capture starts before the constructor, because that is where the file is read and its
    // warnings are printed.
    SettingsFile some(SystemFiles(), folder, kSomeKeys);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pelmarrow: " + (folder / "settings.ini").string() +
                                                            " line 1: not a setting; ignored\n");
    EXPECT_EQ(some.settings().keys[4], "A");
    ASSERT_TRUE(some.Set("display", "fullscreen", "no"));
  }
  // The file had no display section, so one is added after a blank line; the odd line stays first,
  // although it was warned about.
  EXPECT_EQ(testing::ReadBytes(folder / "settings.ini"), "odd line\n[keys]\nrotate = A\n\n[display]\nfullscreen = no\n");

  std::filesystem::remove(folder / "settings.ini");
  // A folder at the file's path cannot be read as a file by any user, whereas taking away read
  // permission would not stop root.
  std::filesystem::create_directory(folder / "settings.ini");
  ::testing::internal::CaptureStderr();
  SettingsFile unreadable(SystemFiles(), folder, kSomeKeys);
  EXPECT_FALSE(unreadable.Set("display", "fullscreen", "yes"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The capture spans the constructor and the refused Set, which together print two lines.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.ini")) << "not written over";
}

// A settings file that is a link (to a dotfile, say) is written where the link points: the
// link stays and is read at the next start; a link to nothing yet makes its target.
TEST(SettingsFile, WritesThroughALink) {
  testing::TempFolder root;
  const std::filesystem::path folder = root.path() / "config";
  std::filesystem::create_directories(folder);
  // The target lies in another folder than the link, so that a file written beside the wrong one
  // shows up in the counts below.
  const std::filesystem::path dotfile = root.path() / "dotfiles" / "pelmarrow.ini";
  std::filesystem::create_directories(dotfile.parent_path());
  testing::WriteBytes(dotfile, "; mine\n[display]\nfullscreen = no\n");
  std::error_code ec;
  // A relative target is resolved from the link's own folder: config/../dotfiles/pelmarrow.ini is
  // the dotfile. Some systems or users may not make links, and then the test is skipped rather
  // than failed.
  std::filesystem::create_symlink(std::filesystem::path("..") / "dotfiles" / "pelmarrow.ini", folder / "settings.ini", ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  {
    SettingsFile linked(SystemFiles(), folder, kSomeKeys);
    EXPECT_EQ(linked.settings().fullscreen, false);
    ASSERT_TRUE(linked.Set("display", "fullscreen", "yes"));
  }
  // is_symlink looks at the link itself. Renaming a new file onto settings.ini would have put a
  // regular file in its place, and the dotfile would have kept its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "settings.ini"));
  EXPECT_EQ(testing::ReadBytes(dotfile), "; mine\n[display]\nfullscreen = yes\n");
  // Counts the entries: the link alone here and the dotfile alone in the other folder, so a
  // leftover temporary file in either makes 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "nothing staged is left";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfile.parent_path()), {}), 1);

  // Removes the target but not the link, which now points to nothing.
  std::filesystem::remove(dotfile);
  {
    SettingsFile dangling(SystemFiles(), folder, kSomeKeys);
    ASSERT_TRUE(dangling.Set("display", "scale", "2"));
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "settings.ini"));
  // The text holds the scale alone: the fullscreen line went with the removed file and must not
  // come back.
  EXPECT_EQ(testing::ReadBytes(dotfile), "[display]\nscale = 2\n");
}

}  // namespace
}  // namespace pm
