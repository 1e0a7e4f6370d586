// The replay checker's answers when something is wrong: a folder that cannot be read, output
// that cannot be written, a picture that would overwrite its replay, file names in any bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "support/command_outcome.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using pm::testing::ReadBytes;

using Outcome = pm::testing::CommandOutcome;

// The checker with these arguments; its standard error is read, and its standard output
// unless the arguments send it elsewhere.
Outcome Checker(const std::string& args) { return pm::testing::RunCommand(std::string(REPLAY_CHECKER) + " 2>&1 " + args); }

size_t Lines(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

TEST(ReplayCheckerErrors, WhatCannotBeDoneIsStatusTwoWithOneLine) {
  pm::testing::TempFolder dir;
  const fs::path replay = dir.path() / "game.Replay";
  fs::copy_file(fs::path(GOLDEN_DIR) / "long_chain.Replay", replay);
  fs::create_directory(dir.path() / "frames");
  fs::copy_file(replay, dir.path() / "frames" / "frame-0005.png");
  const std::string original = ReadBytes(replay);
  const std::string q = "'" + replay.string() + "'";
  const struct {
    const char* what;
    std::string args;
    const char* says;
  } cases[] = {
      {"a folder that is not there", "--verify /nonexistent", "cannot read the folder /nonexistent"},
      {"a file where the folder should be", "--verify " + q, "cannot read the folder"},
      {"end states to a full disk", q + " >/dev/full", "cannot write the output"},
      {"verification to a full disk", "--verify '" + dir.path().string() + "' >/dev/full", "cannot write the output"},
      {"a picture over its replay", "--frame 5 --png " + q + " " + q, "would overwrite the replay"},
      {"all pictures over the replay", "--frame all --png '" + (dir.path() / "frames").string() + "' '" +
                                           (dir.path() / "frames" / "frame-0005.png").string() + "'",
       "would overwrite the replay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = Checker(c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(Lines(r.out), 1u) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  EXPECT_EQ(ReadBytes(replay), original) << "the input is never written over";
  EXPECT_EQ(ReadBytes(dir.path() / "frames" / "frame-0005.png"), original);
}

TEST(ReplayCheckerErrors, FileNamesAreValidJsonAndUtf8StaysAsItIs) {
  pm::testing::TempFolder dir;
  const fs::path utf8 = dir.path() / "\xC3\xA9t\xC3\xA9 \xE2\x80\xA6 \xE5\x90\x8D.Replay";  // "été … 名"
  const fs::path broken = dir.path() / "bad\xFF\xC3.Replay";
  fs::copy_file(fs::path(GOLDEN_DIR) / "no_keys.Replay", utf8);
  fs::copy_file(fs::path(GOLDEN_DIR) / "no_keys.Replay", broken);
  const Outcome a = Checker("'" + utf8.string() + "'");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out.rfind("{\"file\":\"\xC3\xA9t\xC3\xA9 \xE2\x80\xA6 \xE5\x90\x8D.Replay\",", 0), 0u) << a.out;
  const Outcome b = Checker("'" + broken.string() + "'");
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.out.rfind("{\"file\":\"bad\\ufffd\\ufffd.Replay\",", 0), 0u) << b.out;
}

}  // namespace
