// Every replay in this folder, played by the replay checker, must give exactly its stored end
// state; a few frames of one of them must give exactly their stored pictures.
// After a deliberate change: scripts/regen-golden.sh, and say why in the commit message.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/command_outcome.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using pm::testing::ReadBytes;

// What a command prints on standard output.
std::string Output(const std::string& command) { return pm::testing::RunCommand(command).out; }

std::vector<std::string> GoldenReplays() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(GOLDEN_DIR))
    if (e.path().extension() == ".Replay") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenReplay, CheckerGivesTheStoredEndState) {
  const fs::path replay = fs::path(GOLDEN_DIR) / GetParam();
  const fs::path expected = fs::path(replay).replace_extension(".json");
  ASSERT_TRUE(fs::exists(expected)) << "no expected end state for " << GetParam();
  EXPECT_EQ(Output(std::string(REPLAY_CHECKER) + " '" + replay.string() + "'"), ReadBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(Folder, GoldenReplay, ::testing::ValuesIn(GoldenReplays()), [](const auto& info) {
  std::string name = fs::path(info.param).stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// frames.txt: one line per picture, "REPLAY FRAME SHA256", the digest of its decoded pixels.
TEST(GoldenFrames, PicturesMatchTheirStoredDigests) {
  std::ifstream list(fs::path(GOLDEN_DIR) / "frames.txt");
  ASSERT_TRUE(list) << "frames.txt is missing";
  pm::testing::TempFolder out;
  std::string replay, digest;
  int frame = 0, checked = 0;
  while (list >> replay >> frame >> digest) {
    const fs::path png = out.path() / ("frame" + std::to_string(frame) + ".png");
    const std::string command = std::string(REPLAY_CHECKER) + " --frame " + std::to_string(frame) + " --png '" +
                                png.string() + "' '" + (fs::path(GOLDEN_DIR) / replay).string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string pixels = std::string(PNG_PIXELS) + " '" + png.string() + "' | sha256sum";
    EXPECT_EQ(Output(pixels).substr(0, 64), digest) << replay << " frame " << frame;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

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

}  // namespace
