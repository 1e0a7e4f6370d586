// Where the game keeps its data and settings on a free desktop, for every combination of the
// variables that say it; and the folder made for it.
#include "platform/posix/xdg_folders.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace pm {
namespace {

// Checks which folder is picked for data and for settings from a faked set of environment
// variables, and that MakeFolder creates one on disk. Each FolderCase pairs the variables with
// both expected folders; one loop turns them into an Environment lookup and asks XdgDataFolder and
// XdgConfigFolder in turn, sharing one error string. The MakeFolder test works in a temporary
// folder and reads the modes back with stat.
struct FolderCase {
  const char* what;
  std::map<std::string, std::string> env;
  std::string data;    // empty: none to be had
  std::string config;  // empty: none to be had
};

TEST(XdgFolders, EachCombinationOfTheVariables) {
  const FolderCase cases[] = {
      {"home only", {{"HOME", "/h"}}, "/h/.local/share/pelmarrow", "/h/.config/pelmarrow"},
      {"XDG folders", {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}}, "/d/pelmarrow", "/c/pelmarrow"},
      {"the game's own", {{"HOME", "/h"}, {"XDG_DATA_HOME", "/d"}, {"PELMARROW_HOME", "/p"}}, "/p", "/h/.config/pelmarrow"},
      {"the game's own may be relative", {{"PELMARROW_HOME", "games/p"}}, "games/p", ""},
      {"relative XDG folders are ignored", {{"HOME", "/h"}, {"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", "c"}},
       "/h/.local/share/pelmarrow", "/h/.config/pelmarrow"},
      {"empty ones count as unset", {{"HOME", "/h"}, {"XDG_DATA_HOME", ""}, {"PELMARROW_HOME", ""}},
       "/h/.local/share/pelmarrow", "/h/.config/pelmarrow"},
      {"XDG without a home", {{"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}}, "/d/pelmarrow", "/c/pelmarrow"},
      {"nothing at all", {}, "", ""},
      {"an empty home", {{"HOME", ""}}, "", ""},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // An unset variable gives a null pointer and one set to nothing gives an empty string, so the
    // two can be told apart. The pointers reach into the map of the case, which outlives the
    // lambda.
    const Environment env = [&c](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    std::string error;
    EXPECT_EQ(XdgDataFolder(env, error), std::filesystem::path(c.data));
    EXPECT_EQ(error.empty(), !c.data.empty()) << error;
    if (c.data.empty()) {
      EXPECT_NE(error.find("HOME is not set"), std::string::npos) << error;
    }
    // Without this, text left by a failed data lookup would satisfy the config check even if
    // XdgConfigFolder reported nothing.
    error.clear();
    EXPECT_EQ(XdgConfigFolder(env, error), std::filesystem::path(c.config));
    EXPECT_EQ(error.empty(), !c.config.empty()) << error;
  }
}

TEST(MakeFolder, MakesTheMissingFoldersForTheOwnerAloneAndRefusesAFile) {
  testing::TempFolder root;
  const std::filesystem::path folder = root.path() / "a" / "b" / "pelmarrow";
  std::error_code ec;
  ASSERT_TRUE(SystemFiles().MakeFolder(folder, ec)) << ec.message();
  for (const auto& f : {root.path() / "a", root.path() / "a" / "b", folder}) {
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    // The parents made on the way get 0700 as well, not just the last folder. The mask drops the
    // file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << f;
  }
  EXPECT_TRUE(SystemFiles().MakeFolder(folder, ec)) << "there already";
  testing::WriteBytes(root.path() / "file", "x");
  EXPECT_FALSE(SystemFiles().MakeFolder(root.path() / "file", ec));
  EXPECT_EQ(ec, std::errc::not_a_directory);
  // With a file in the middle of the path, just the failure is pinned, not its code.
  EXPECT_FALSE(SystemFiles().MakeFolder(root.path() / "file" / "below", ec));
}

}  // namespace
}  // namespace pm
