// Every replay in this folder, played through the verification core in this process, must give
// exactly its stored end state; a few frames of one of them must give exactly their stored
// pictures. The same test runs on every system the game is built for.
// After a deliberate change: scripts/regen-golden.sh, and say why in the commit message.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/utf8_path.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/surface.h"
#include "store/replay_file.h"
#include "rules/record.h"
#include "support/file_bytes.h"
#include "support/sha256.h"
#include "support/window_font.h"
#include "verify/replay_check.h"

namespace pm {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = PathFromUtf8(GOLDEN_DIR);

std::vector<std::string> GoldenReplays() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kGolden))
    if (e.path().extension() == ".Replay") names.push_back(Utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

class GoldenReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenReplay, PlaysToTheStoredEndState) {
  const fs::path replay = kGolden / PathFromUtf8(GetParam());
  const fs::path expected = fs::path(replay).replace_extension(".json");
  ASSERT_TRUE(fs::exists(expected)) << "no expected end state for " << GetParam();
  std::string why;
  const std::optional<std::string> json = ReplayFileEndState(SystemFiles(), replay, why);
  ASSERT_TRUE(json) << why;
  EXPECT_EQ(*json + "\n", testing::ReadBytes(expected));
}

INSTANTIATE_TEST_SUITE_P(Folder, GoldenReplay, ::testing::ValuesIn(GoldenReplays()), [](const auto& info) {
  std::string name = fs::path(info.param).stem().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
});

// The picture's pixels as a binary PPM (8-bit RGB), the bytes whose digest a golden frame
// stores: a picture file's own bytes could differ with another zlib or libpng.
std::string Ppm(const Surface& picture) {
  std::string out = "P6\n" + std::to_string(picture.Width()) + " " + std::to_string(picture.Height()) + "\n255\n";
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const Colour c = picture.Pixel(x, y);  // 0x00BBGGRR
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>((c >> 8) & 0xFF);
      out += static_cast<char>((c >> 16) & 0xFF);
    }
  }
  return out;
}

TEST(Sha256, GivesTheStandardDigests) {
  EXPECT_EQ(testing::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(testing::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(testing::Sha256Hex(std::string(1000, 'a')),
            "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

// frames.txt: one line per picture, "REPLAY FRAME SHA256", the digest of its decoded pixels.
TEST(GoldenFrames, PicturesMatchTheirStoredDigests) {
  std::ifstream list(kGolden / "frames.txt");
  ASSERT_TRUE(list) << "frames.txt is missing";
  std::map<std::string, std::map<int, std::string>> wanted;  // replay -> frame -> digest
  std::string replay, digest;
  int frame = 0, listed = 0;
  while (list >> replay >> frame >> digest) {
    wanted[replay][frame] = digest;
    ++listed;
  }
  ASSERT_GE(listed, 3);
  for (const auto& entry : wanted) {
    const std::string& name = entry.first;
    const std::map<int, std::string>& frames = entry.second;
    Record record;
    std::error_code ec;
    ASSERT_TRUE(LoadReplayFile(SystemFiles(), record, kGolden / PathFromUtf8(name), ec)) << name << ": " << ec.message();
    std::map<int, std::string> seen;
    PlayBackHeadless(
        record, &testing::WindowFont(),
        [&](const Session& s) {
          const int n = kGameFrames - s.TimeLeft;
          if (frames.count(n)) seen[n] = testing::Sha256Hex(Ppm(s.dev.BackBuffer));
        },
        {});
    EXPECT_EQ(seen, frames) << name;
  }
}

}  // namespace
}  // namespace pm
