// The replay checker's own command line: verification of a folder, files that cannot be
// opened, wrong arguments, and its answers when something is wrong: a folder that cannot be
// read, output that cannot be written, a picture that would overwrite its replay, file names
// in any bytes; files that are no replays, refused by every command alike; a killed run's
// leftovers beside a picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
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

// What a command prints on standard output.
std::string Output(const std::string& command) { return pm::testing::RunCommand(command).out; }

// --verify over a folder whose ranking holds one true score, one false one and no other replay.
TEST(ReplayChecker, VerifySaysOkMismatchOrNoReplayPerPosition) {
  pm::testing::TempFolder dir;
  fs::copy_file(fs::path(GOLDEN_DIR) / "long_chain.Replay", dir.path() / "Rank0.Replay");
  fs::copy_file(fs::path(GOLDEN_DIR) / "no_keys.Replay", dir.path() / "Rank1.Replay");
  {
    std::ofstream rank(dir.path() / "Rank.Dat", std::ios::binary);
    rank << "TRUE\r\n 80721\r\nFALSE\r\n 5\r\n";
    for (int i = 2; i < 9; ++i) rank << "\r\n 0\r\n";
  }
  const std::string command = std::string(REPLAY_CHECKER) + " --verify '" + dir.path().string() + "'";
  std::string expected = "1ST 80721 ok\n2ND 5 MISMATCH (replay gives 0)\n";
  for (const char* label : {"3RD", "4TH", "5TH", "6TH", "7TH", "8TH", "9TH"}) expected += std::string(label) + " 0 no replay\n";
  EXPECT_EQ(Output(command), expected);
  EXPECT_EQ(WEXITSTATUS(std::system((command + " >/dev/null").c_str())), 1);

  fs::remove(dir.path() / "Rank1.Replay");
  EXPECT_EQ(WEXITSTATUS(std::system((command + " >/dev/null").c_str())), 0) << "no mismatch left";
}

// A replay that is there but cannot be read is no "no replay" that all is well with.
TEST(ReplayChecker, VerifyOfAReplayThatCannotBeReadIsStatusTwo) {
  pm::testing::TempFolder dir;
  fs::copy_file(fs::path(GOLDEN_DIR) / "long_chain.Replay", dir.path() / "Rank0.Replay");
  fs::create_directory(dir.path() / "Rank1.Replay");
  {
    std::ofstream rank(dir.path() / "Rank.Dat", std::ios::binary);
    rank << "TRUE\r\n 80721\r\nFOLDER\r\n 5\r\n";
    for (int i = 2; i < 9; ++i) rank << "\r\n 0\r\n";
  }
  const Outcome r = Checker("--verify '" + dir.path().string() + "'");
  EXPECT_EQ(r.out.substr(0, r.out.find("3RD")), "1ST 80721 ok\n2ND 5 no replay (Is a directory)\n") << r.out;
  EXPECT_EQ(r.status, 2) << r.out;
}

// Whatever is no replay (the first line is no run of hexadecimal digits) is refused in one
// line by every command that plays a file, and nothing is written.
TEST(ReplayChecker, WhatIsNoReplayIsRefusedByEveryCommand) {
  pm::testing::TempFolder dir;
  std::ofstream(dir.path() / "hostname") << "pelmarrow-box\n";
  std::ofstream(dir.path() / "empty");
  for (const char* file : {"hostname", "empty"}) {
    const std::string q = "'" + (dir.path() / file).string() + "'";
    for (const std::string& command :
         {q, "--frame 5 --png '" + (dir.path() / "out.png").string() + "' " + q,
          "--video '" + (dir.path() / "out.mp4").string() + "' " + q}) {
      SCOPED_TRACE(command);
      const Outcome r = Checker(command);
      EXPECT_EQ(r.status, 2) << r.out;
      EXPECT_EQ(Lines(r.out), 1u) << r.out;
#ifdef PELMARROW_VIDEO
      EXPECT_NE(r.out.find(std::string(file) + " is not a replay file"), std::string::npos) << r.out;
#endif
    }
  }
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"empty", "hostname"}));
}

// A picture run that was killed leaves its half-written file beside the picture; the next run
// removes the leftovers of its own naming that no one has written to for long, and nothing
// else.
TEST(ReplayChecker, APictureRunRemovesTheStaleLeftoversOfItsOwnNaming) {
  pm::testing::TempFolder dir;
  const fs::path out = dir.path() / "out.png";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  const struct {
    const char* name;
    bool stale;
    bool removed;
  } cases[] = {
      {".out.png.tmpAbC123", true, true},
      {".out.png.tmpfresh1", false, false},   // a run writing now
      {".out.png.tmpToolong", true, false},   // another naming
      {".other.png.tmpAbC123", true, false},  // another picture's
      {"out.png.tmpAbC123", true, false},     // not hidden: not ours
  };
  for (const auto& c : cases) {
    std::ofstream(dir.path() / c.name) << "half a picture";
    if (c.stale) fs::last_write_time(dir.path() / c.name, old);
  }
  // A link of our naming is not ours to remove, nor is what it points to.
  std::ofstream(dir.path() / "victim") << "someone's file";
  fs::last_write_time(dir.path() / "victim", old);
  fs::create_symlink("victim", dir.path() / ".out.png.tmpLink00");
  const Outcome r = Checker("--frame 5 --png '" + out.string() + "' '" + GOLDEN_DIR + "/long_chain.Replay'");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".out.png.tmpLink00"));
  EXPECT_EQ(ReadBytes(dir.path() / "victim"), "someone's file");
  EXPECT_EQ(ReadBytes(out).substr(0, 4), "\x89PNG");
}

TEST(ReplayChecker, AFileThatCannotBeOpenedIsNamedWithStatusTwo) {
  const std::string missing = "/nonexistent/Rank9.Replay";
  const pm::testing::CommandOutcome r = pm::testing::RunCommand(std::string(REPLAY_CHECKER) + " '" + missing + "' '" +
                                                                 GOLDEN_DIR + "/no_keys.Replay' 2>&1");
  EXPECT_NE(r.out.find("cannot open " + missing), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("{\"file\":\"no_keys.Replay\""), std::string::npos) << "the other file is still played";
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST(ReplayChecker, AWrongCommandLineIsStatusTwoAndHelpIsZero) {
  for (const char* args : {"", "--frame 0 --png x.png f", "--frame 3600 --png x.png f", "--frame 5 f", "--bogus"}) {
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(REPLAY_CHECKER) + " " + args + " >/dev/null 2>&1").c_str())), 2)
        << args;
  }
  EXPECT_NE(Output(std::string(REPLAY_CHECKER) + " --help").find("--verify"), std::string::npos);
}

// The help and the usage line of a wrong command line offer --video only in a build that can
// write videos.
TEST(ReplayChecker, HelpAndUsageNameVideoOnlyWhereTheBuildHasIt) {
#ifdef PELMARROW_VIDEO
  constexpr bool kHasVideo = true;
#else
  constexpr bool kHasVideo = false;
#endif
  const std::string help = Output(std::string(REPLAY_CHECKER) + " --help");
  const std::string usage = Output(std::string(REPLAY_CHECKER) + " --bogus 2>&1");
  ASSERT_NE(usage.find("usage: pelmarrow-replay"), std::string::npos) << usage;
  EXPECT_EQ(help.find("--video") != std::string::npos, kHasVideo) << help;
  EXPECT_EQ(usage.find("--video") != std::string::npos, kHasVideo) << usage;
}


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
