// The settings file: what it says, what it cannot say (reported with its line and left as it
// stands), and a setting written back without losing any other line.
#include "app/settings.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

const KeyNameCheck kSomeKeys = [](std::string_view name) { return name == "A" || name == "Space" || name == "Keypad 8"; };

TEST(ParseSettings, GoodLinesAndEachKindOfBadOne) {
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
  };
  std::vector<std::string> warnings;
  const Settings s = ParseSettings(lines, "/c/settings.ini", kSomeKeys, warnings);
  EXPECT_EQ(s.scale, 3);
  EXPECT_EQ(s.fullscreen, true);
  EXPECT_EQ(s.keys[4], "Space");
  EXPECT_EQ(s.keys[0], "Keypad 8");
  EXPECT_EQ(s.keys[3], std::nullopt) << "a binding naming no key leaves the default";
  const std::vector<std::string> expected = {
      "/c/settings.ini line 8: \"Nonesuch\" names no key; down keeps its default; ignored",
      "/c/settings.ini line 9: unknown key \"jump\"; ignored",
      "/c/settings.ini line 10: not a setting; ignored",
      "/c/settings.ini line 12: scale is auto or a whole number from 1 to 100, not \"huge\"; ignored",
      "/c/settings.ini line 13: unknown section [sound]; ignored",
      "/c/settings.ini line 14: unknown key \"volume\" in [sound]; ignored",
  };
  EXPECT_EQ(warnings, expected);
}

TEST(WithSetting, ChangesOnlyItsOwnLine) {
  const std::vector<std::string> file = {"[keys]", "rotate = Space", "[display]", "fullscreen = no ; kept", "garbage", "[x]"};
  EXPECT_EQ(WithSetting(file, "display", "fullscreen", "yes"),
            (std::vector<std::string>{"[keys]", "rotate = Space", "[display]", "fullscreen = yes ; kept", "garbage", "[x]"}));
  EXPECT_EQ(WithSetting(file, "display", "scale", "2"),
            (std::vector<std::string>{"[keys]", "rotate = Space", "[display]", "fullscreen = no ; kept", "garbage",
                                      "scale = 2", "[x]"}))
      << "added at the end of its section";
  EXPECT_EQ(WithSetting({"[keys]", "up = A", ""}, "display", "fullscreen", "yes"),
            (std::vector<std::string>{"[keys]", "up = A", "", "[display]", "fullscreen = yes"}))
      << "a section of its own";
  EXPECT_EQ(WithSetting({}, "display", "fullscreen", "no"), (std::vector<std::string>{"[display]", "fullscreen = no"}));
}

TEST(SettingsFile, WritesAtomicallyKeepingEveryOtherLineAndNeverOverAFileItCouldNotRead) {
  testing::TempFolder root;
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
    SettingsFile some(SystemFiles(), folder, kSomeKeys);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "pelmarrow: " + (folder / "settings.ini").string() +
                                                            " line 1: not a setting; ignored\n");
    EXPECT_EQ(some.settings().keys[4], "A");
    ASSERT_TRUE(some.Set("display", "fullscreen", "no"));
  }
  EXPECT_EQ(testing::ReadBytes(folder / "settings.ini"), "odd line\n[keys]\nrotate = A\n\n[display]\nfullscreen = no\n");

  std::filesystem::remove(folder / "settings.ini");
  std::filesystem::create_directory(folder / "settings.ini");
  ::testing::internal::CaptureStderr();
  SettingsFile unreadable(SystemFiles(), folder, kSomeKeys);
  EXPECT_FALSE(unreadable.Set("display", "fullscreen", "yes"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
  EXPECT_TRUE(std::filesystem::is_directory(folder / "settings.ini")) << "not written over";
}

}  // namespace
}  // namespace pm
