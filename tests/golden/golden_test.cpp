// Every replay in this folder, played by the replay checker, must give exactly its stored end
// state; a few frames of one of them must give exactly their stored pictures.
// After a deliberate change: scripts/regen-golden.sh, and say why in the commit message.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct PipeCloser {
  void operator()(std::FILE* f) const { pclose(f); }
};

std::string Output(const std::string& command) {
  std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"));
  std::string out;
  if (!pipe) return out;
  std::array<char, 4096> buffer;
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
  EXPECT_EQ(Output(std::string(REPLAY_CHECKER) + " '" + replay.string() + "'"), ReadFile(expected));
}

INSTANTIATE_TEST_SUITE_P(Folder, GoldenReplay, ::testing::ValuesIn(GoldenReplays()), [](const auto& info) {
  std::string name = fs::path(info.param).stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// frames.txt: one line per picture, "REPLAY FRAME SHA256".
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
    EXPECT_EQ(Output("sha256sum '" + png.string() + "'").substr(0, 64), digest) << replay << " frame " << frame;
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

}  // namespace
