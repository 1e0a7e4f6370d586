// The video writer's edges: an odd scale, outputs that cannot be written, writes that fail or
// are abandoned half-way or at their end (none may leave a file behind), the replay checker's one-line
// refusals, its video program (the only one that links FFmpeg, found in a build and in an
// installed tree, told in one line when it cannot run, stopped with the checker), the colour
// conversion and the progress line.
#include "video/video_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/command_outcome.h"
#include "support/failing_files.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "video/progress_bar.h"
#include "video/yuv_picture.h"
#include "video_reader.h"

namespace pm {
namespace {

namespace fs = std::filesystem;
constexpr int kSide = 360;

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Picture k: flat blocks that move with k on black, and noise in one corner so that the
// file grows quickly.
std::vector<uint32_t> Picture(int k) {
  std::vector<uint32_t> p(static_cast<size_t>(kSide) * kSide, 0);
  uint32_t noise = 12345u + static_cast<uint32_t>(k) * 7919u;
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint32_t& px = p[static_cast<size_t>(y) * kSide + x];
      if ((x / 30 + y / 30 + k) % 5 == 0) px = 0x3080F0;
      if (x == (k * 7) % kSide) px = 0xFFFFFF;
      if (x < 60 && y < 60) px = (noise = noise * 1664525u + 1013904223u) >> 8;
    }
  }
  return p;
}

// Writes `frames` pictures and their sound (a 50 ms tone every second frame), then finishes.
bool WritePictures(VideoWriter& w, int frames, std::string& error) {
  std::vector<int16_t> sound(2205);
  for (int k = 0; k < frames; ++k) {
    const std::vector<uint32_t> p = Picture(k);
    for (size_t i = 0; i < sound.size(); ++i)
      sound[i] = k % 2 ? static_cast<int16_t>(8000.0 * std::sin(static_cast<double>(i) * 0.07)) : int16_t{0};
    if (!w.AddPicture(p.data(), kSide, kSide, kSide, error) || !w.AddSound(sound.data(), sound.size(), error))
      return false;
  }
  return w.Finish(error);
}

const VideoFormat kFormat{2 * kSide, 2 * kSide, 20, 44100, 1};

TEST(VideoWriter, AnOddScaleKeepsThePicture) {
  testing::TempFolder dir;
  const fs::path out = dir.path() / "short.mkv";
  std::string error;
  auto writer = VideoWriter::Create(SystemFiles(), out, VideoFormat{3 * kSide, 3 * kSide, 20, 44100, 1}, error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(WritePictures(*writer, 10, error)) << error;
  auto reader = VideoReader::Open(out, error);
  ASSERT_TRUE(reader) << error;
  EXPECT_EQ(reader->VideoCodec(), "h264");
  EXPECT_EQ(reader->AudioCodec(), "opus");
  DecodedVideo decoded;
  ASSERT_TRUE(reader->Decode({9}, decoded, error)) << error;
  ASSERT_EQ(decoded.pictureTimes.size(), 10u);
  // Away from the noise, each decoded pixel is its source pixel's colour.
  const std::vector<uint32_t> source = Picture(9);
  const std::vector<uint8_t>& rgb = decoded.pictures.at(9);
  double squares = 0;
  long n = 0;
  for (int y = 3 * 60; y < 3 * kSide; ++y) {
    for (int x = 0; x < 3 * kSide; ++x, ++n) {
      const uint32_t want = source[static_cast<size_t>(y / 3) * kSide + x / 3];
      for (int c = 0; c < 3; ++c) {
        const double d = rgb[(static_cast<size_t>(y) * 3 * kSide + x) * 3 + c] - double((want >> (8 * c)) & 0xFF);
        squares += d * d;
      }
    }
  }
  const double psnr = 10.0 * std::log10(255.0 * 255.0 / (squares / (3.0 * n)));
  EXPECT_GE(psnr, 35.0);
}

TEST(VideoWriter, RefusesAnOutputItCannotWriteAndLeavesNothing) {
  testing::TempFolder dir;
  const fs::path root = dir.path();
  std::ofstream(root / "plain-file") << "not a folder";
  fs::create_directory(root / "folder.mp4");
  ASSERT_EQ(::mkfifo((root / "fifo.webm").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", root / "null.mkv");
  const struct {
    const char* what;
    fs::path out;
    const char* says;
  } cases[] = {
      {"another ending", root / "replay.avi", "must end in .mp4, .webm or .mkv"},
      {"no ending", root / "replay", "must end in"},
      {"a missing folder", root / "missing" / "replay.mp4", "No such file or directory"},
      {"a file for a folder", root / "plain-file" / "replay.webm", "Not a directory"},
      {"a folder in the way", root / "folder.mp4", "a folder of that name is in the way"},
      {"a FIFO in the way", root / "fifo.webm", "no regular file"},
      {"a link to a device", root / "null.mkv", "no regular file"},
      {"a folder the system will not write", "/proc/replay.mkv", "cannot create a file in"},
  };
  const std::set<std::string> before = Listing(root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(VideoWriter::Create(SystemFiles(), c.out, kFormat, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(VideoWriter::Create(SystemFiles(), root / "odd.mp4", VideoFormat{721, 720, 20, 44100, 1}, error));
  EXPECT_NE(error.find("must be positive and even"), std::string::npos) << error;
  EXPECT_EQ(Listing(root), before);
}

// A writer killed mid-way leaves its temporary file; the next writer of that video removes it
// once it has lain untouched for long, and leaves a fresh one (another writer's) alone.
TEST(VideoWriter, RemovesAKilledWritersStaleTemporaryFile) {
  testing::TempFolder dir;
  const fs::path out = dir.path() / "replay.mkv";
  testing::WriteBytes(dir.path() / ".replay.mkv.tmpKilled", "half a video");
  fs::last_write_time(dir.path() / ".replay.mkv.tmpKilled", fs::file_time_type::clock::now() - std::chrono::hours(1));
  testing::WriteBytes(dir.path() / ".replay.mkv.tmpLiving", "a video being written");
  std::string error;
  const auto writer = VideoWriter::Create(SystemFiles(), out, kFormat, error);
  ASSERT_TRUE(writer) << error;
  const std::set<std::string> left = Listing(dir.path());
  EXPECT_EQ(left.count(".replay.mkv.tmpKilled"), 0u);
  EXPECT_EQ(left.count(".replay.mkv.tmpLiving"), 1u);
  EXPECT_EQ(left.size(), 2u) << "the living one and the new writer's own";
}

// A video named by a link replaces the file the link points to, and the link stays.
TEST(VideoWriter, WritesThroughALink) {
  testing::TempFolder dir;
  fs::create_directory(dir.path() / "videos");
  testing::WriteBytes(dir.path() / "videos" / "best.mkv", "the previous video");
  fs::create_symlink("videos/best.mkv", dir.path() / "best.mkv");
  std::string error;
  auto writer = VideoWriter::Create(SystemFiles(), dir.path() / "best.mkv", kFormat, error);
  ASSERT_TRUE(writer) << error;
  ASSERT_TRUE(WritePictures(*writer, 2, error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "best.mkv"));
  EXPECT_NE(testing::ReadBytes(dir.path() / "videos" / "best.mkv"), "the previous video");
  EXPECT_EQ(Listing(dir.path() / "videos"), std::set<std::string>{"best.mkv"});
}

// An older file at the path stays as it was until a write finishes, and is then replaced whole.
TEST(VideoWriter, OnlyAFinishedWriteReplacesTheFile) {
  testing::TempFolder dir;
  const fs::path out = dir.path() / "replay.webm";
  testing::WriteBytes(out, "the previous video");
  const std::set<std::string> justOut = {"replay.webm"};
  const std::vector<uint32_t> p = Picture(0);
  std::string error;
  {  // Abandoned half-way.
    auto writer = VideoWriter::Create(SystemFiles(), out, kFormat, error);
    ASSERT_TRUE(writer) << error;
    EXPECT_EQ(Listing(dir.path()).size(), 2u) << "the temporary file lies beside the video";
    ASSERT_TRUE(writer->AddPicture(p.data(), kSide, kSide, kSide, error)) << error;
  }
  EXPECT_EQ(Listing(dir.path()), justOut);
  {  // A picture that does not scale to the video: the writer stops and says so once.
    auto writer = VideoWriter::Create(SystemFiles(), out, kFormat, error);
    ASSERT_TRUE(writer) << error;
    EXPECT_FALSE(writer->AddPicture(p.data(), 350, kSide, kSide, error));
    EXPECT_NE(error.find("does not scale"), std::string::npos) << error;
    EXPECT_FALSE(writer->Finish(error));
  }
  EXPECT_EQ(Listing(dir.path()), justOut);
  EXPECT_EQ(testing::ReadBytes(out), "the previous video");
  {  // Finished.
    auto writer = VideoWriter::Create(SystemFiles(), out, kFormat, error);
    ASSERT_TRUE(writer) << error;
    ASSERT_TRUE(WritePictures(*writer, 4, error)) << error;
    EXPECT_FALSE(writer->Finish(error)) << "a second Finish";
  }
  EXPECT_EQ(Listing(dir.path()), justOut);
  auto reader = VideoReader::Open(out, error);
  ASSERT_TRUE(reader) << error;
  DecodedVideo decoded;
  ASSERT_TRUE(reader->Decode({}, decoded, error)) << error;
  EXPECT_EQ(decoded.pictureTimes.size(), 4u);
}

// The files refuse the last steps of a finished write, flushing the file to the disk or putting
// it in place: the write fails with one line and the older video stays, alone.
TEST(VideoWriter, FilesThatRefuseTheLastStepsLeaveTheOlderVideo) {
  const struct {
    int failAt;  // the first call lists the folder for a killed writer's leftovers, the next makes the temporary file
    const char* says;
  } cases[] = {{3, "cannot flush"}, {4, "cannot move the finished video"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    testing::TempFolder dir;
    const fs::path out = dir.path() / "replay.mkv";
    testing::WriteBytes(out, "the previous video");
    testing::FailingFiles files(c.failAt, std::errc::io_error);
    std::string error;
    {
      auto writer = VideoWriter::Create(files, out, kFormat, error);
      ASSERT_TRUE(writer) << error;
      EXPECT_FALSE(WritePictures(*writer, 2, error));
    }
    EXPECT_TRUE(files.failed());
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"replay.mkv"});
    EXPECT_EQ(testing::ReadBytes(out), "the previous video");
  }
}

// A disk that fills up mid-write, played by a limit on the file size: the write fails with one
// line wherever it hits, and neither the video nor its temporary file is left.
TEST(VideoWriter, AWriteThatFailsHalfWayLeavesNothing) {
  struct SizeLimit {  // SIGXFSZ ignored, so that a write fails instead of ending the test
    rlimit saved{};
    void (*handler)(int);
    explicit SizeLimit(rlim_t bytes) : handler(std::signal(SIGXFSZ, SIG_IGN)) {
      getrlimit(RLIMIT_FSIZE, &saved);
      rlimit limit = saved;
      limit.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SizeLimit() {
      setrlimit(RLIMIT_FSIZE, &saved);
      std::signal(SIGXFSZ, handler);
    }
  };
  for (const char* extension : {".mp4", ".webm", ".mkv"}) {
    SCOPED_TRACE(extension);
    testing::TempFolder dir;
    std::string error;
    {
      const SizeLimit limit(100 * 1024);
      auto writer =
          VideoWriter::Create(SystemFiles(), dir.path() / (std::string("replay") + extension), kFormat, error);
      ASSERT_TRUE(writer) << error;
      EXPECT_FALSE(WritePictures(*writer, 400, error));
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

testing::CommandOutcome Checker(const std::string& args) {
  return testing::RunCommand(std::string("'") + PELMARROW_BINARY_DIR + "/pelmarrow-replay' " + args + " 2>&1");
}

TEST(ReplayCheckerVideo, WhatCannotBeDoneIsStatusTwoWithOneLineAndNoFile) {
  testing::TempFolder dir;
  const fs::path replay = dir.path() / "game.Replay";
  fs::copy_file(fs::path(PELMARROW_SOURCE_DIR) / "tests" / "golden" / "no_keys.Replay", replay);
  testing::WriteBytes(dir.path() / "picture.Replay", "\x89PNG\r\n\x1a\n");
  const std::string original = testing::ReadBytes(replay);
  const std::string q = "'" + replay.string() + "'";
  const std::string d = "'" + dir.path().string();
  struct Case {
    const char* what;
    std::string args;
    const char* says;
  };
  std::vector<Case> cases = {
      {"a missing folder", "--video " + d + "/none/v.mp4' " + q, "No such file or directory"},
      {"another ending", "--video " + d + "/v.gif' " + q, "must end in .mp4, .webm or .mkv"},
      {"over its replay", "--video " + q + " " + q, "would overwrite the replay"},
      {"no replay", "--video " + d + "/v.mp4' " + d + "/missing.Replay'", "cannot open"},
      {"not a replay", "--video " + d + "/v.mp4' " + d + "/picture.Replay'", "is not a replay file"},
      {"a scale too large", "--video " + d + "/v.mp4' --scale 9 " + q, "--scale takes a whole number from 1 to 8"},
      {"a scale without a video", "--scale 2 " + q, "--scale goes with --video"},
      {"two replays", "--video " + d + "/v.mp4' " + q + " " + q, "--video takes one replay file"},
      // A bound that passes reaches the video program, which refuses the folder as it would.
      {"a bound and a missing folder", "--video " + d + "/none/v.mp4' --max-size 8.5 " + q,
       "No such file or directory"},
      {"a bound without a video", "--max-size 10 " + q, "--max-size goes with --video"},
  };
  for (const char* size : {"0", "-1", "0.5", "1000001", "ten", "1e3", "10.", ".5", "1.0000001", "", "99999999999"})
    cases.push_back({"a bound of megabytes out of range", "--video " + d + "/v.mp4' --max-size '" + size + "' " + q,
                     "--max-size takes megabytes from 1 to 1000000"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const testing::CommandOutcome r = Checker(c.args);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  EXPECT_EQ(Listing(dir.path()), (std::set<std::string>{"game.Replay", "picture.Replay"}));
  EXPECT_EQ(testing::ReadBytes(replay), original);
}

// The checker itself maps no FFmpeg library, so that checking a replay starts at once; the
// video program it runs for --video does, which shows the check can see them.
TEST(ReplayCheckerVideo, OnlyTheVideoProgramLinksFFmpeg) {
  const std::string dir = std::string("'") + PELMARROW_BINARY_DIR;
  const testing::CommandOutcome checker = testing::RunCommand("ldd " + dir + "/pelmarrow-replay'");
  const testing::CommandOutcome video = testing::RunCommand("ldd " + dir + "/pelmarrow-video'");
  ASSERT_EQ(checker.status, 0) << checker.out;
  ASSERT_EQ(video.status, 0) << video.out;
  for (const char* library : {"libavcodec", "libavformat", "libavutil", "libswresample", "libswscale"})
    EXPECT_EQ(checker.out.find(library), std::string::npos) << library << " in\n" << checker.out;
  EXPECT_NE(video.out.find("libavcodec"), std::string::npos) << video.out;
  EXPECT_NE(video.out.find("libavformat"), std::string::npos) << video.out;
}

// A copy of the checker in a tree of its own finds the video program beside it or in the
// installed tree's private folder; one that is missing or cannot run is told in one line with
// status 2, and no file is written.
TEST(ReplayCheckerVideo, AVideoProgramMissingOrBrokenIsOneLineAndStatusTwo) {
  const fs::path built = fs::path(PELMARROW_BINARY_DIR) / "pelmarrow-video";
  const std::string program = testing::ReadBytes(built);
  // The same program asking for a library that no system has.
  std::string unloadable = program;
  const std::string needed = "libavcodec.so.";
  const size_t at = unloadable.find(needed);
  ASSERT_NE(at, std::string::npos);
  unloadable.replace(at, needed.size(), "libavcodec.no.");
  const struct {
    const char* what;
    const char* place;  // where the video program lies, from the checker's folder
    std::string bytes;  // empty: none there
    const char* video;  // the video asked for, in the output folder
    const char* says;
  } cases[] = {
      // Found, it refuses a video in a missing folder as it would from the build.
      {"the installed one", "../libexec/pelmarrow", program, "none/v.mp4", "cannot create a file in"},
      {"none", "", "", "v.mp4", "videos need the program pelmarrow-video, which is neither in"},
      {"no program", ".", "not a program\n", "v.mp4", "(Exec format error)"},
      {"a library missing", ".", unloadable, "v.mp4", "error while loading shared libraries"},
      {"one that crashes", ".", "#!/bin/sh\nkill -SEGV $$\n", "v.mp4", "ended by signal 11"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder tree;
    fs::create_directories(tree.path() / "bin");
    for (const char* file : {"pelmarrow-replay", "S1.wav", "S2.wav", "S3.wav"})
      fs::copy_file(fs::path(PELMARROW_BINARY_DIR) / file, tree.path() / "bin" / file);
    if (!c.bytes.empty()) {
      const fs::path video = tree.path() / "bin" / c.place / "pelmarrow-video";
      fs::create_directories(video.parent_path());
      testing::WriteBytes(video, c.bytes);
      fs::permissions(video, fs::perms::owner_all);
    }
    const fs::path out = tree.path() / "out";
    fs::create_directory(out);
    const testing::CommandOutcome r =
        testing::RunCommand("'" + (tree.path() / "bin" / "pelmarrow-replay").string() + "' --video '" +
                            (out / c.video).string() +
                            "' '" + PELMARROW_SOURCE_DIR + "/tests/golden/no_keys.Replay' 2>&1");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_empty(out));
  }
}

// A request to end sent to the checker alone reaches the video program: the video stops, its
// temporary file goes, and the checker ends by the same request.
TEST(ReplayCheckerVideo, ARequestToEndTheCheckerStopsTheVideo) {
  testing::TempFolder dir;
  const std::string d = "'" + dir.path().string() + "'";
  // Scale 8 takes far longer than the wait for the video's temporary file.
  const testing::CommandOutcome r = testing::RunCommand(
      std::string("'") + PELMARROW_BINARY_DIR + "/pelmarrow-replay' --video " + d + "/v.mp4 --scale 8 '" +
      PELMARROW_SOURCE_DIR + "/tests/golden/no_keys.Replay' 2>/dev/null & p=$!; for i in $(seq 600); do "
      "ls -A " + d + " | grep -q . && break; sleep 0.05; done; kill -TERM $p; wait $p");
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.out;
  EXPECT_TRUE(fs::is_empty(dir.path())) << "the temporary file is removed";
}

TEST(YuvPicture, ColoursAreBt709LimitedRange) {
  const struct {
    uint32_t colour;
    Yuv want;
  } cases[] = {
      {0x000000, {16, 128, 128}}, {0xFFFFFF, {235, 128, 128}}, {0x0000FF, {63, 102, 240}},
      {0x00FF00, {173, 42, 26}},  {0xFF0000, {32, 240, 118}},  {0x808080, {126, 128, 128}},
  };
  for (const auto& c : cases) {
    const Yuv got = ToYuv(c.colour);
    EXPECT_EQ(int{got.y}, int{c.want.y}) << std::hex << c.colour;
    EXPECT_EQ(int{got.cb}, int{c.want.cb}) << std::hex << c.colour;
    EXPECT_EQ(int{got.cr}, int{c.want.cr}) << std::hex << c.colour;
  }
}

// Each pixel becomes a square of luma; a chroma sample takes the colour of the pixel it lies
// in, or at odd scales, where it may straddle two, their average.
TEST(YuvPicture, ScalesPixelsToSquaresAndAveragesStraddlingChroma) {
  const uint32_t redBlue[4] = {0x0000FF, 0xFF0000, 0x0000FF, 0xFF0000};  // 2 x 2: red | blue
  const Yuv red = ToYuv(0x0000FF), blue = ToYuv(0xFF0000);
  for (const int scale : {2, 3}) {
    SCOPED_TRACE(scale);
    const int side = 2 * scale, half = side / 2;
    std::vector<uint8_t> y(static_cast<size_t>(side * side)), cb(static_cast<size_t>(half * half));
    std::vector<uint8_t> cr(cb.size());
    uint8_t* planes[3] = {y.data(), cb.data(), cr.data()};
    const int linesize[3] = {side, half, half};
    ToYuv420(redBlue, 2, 2, 2, scale, planes, linesize);
    for (int row = 0; row < side; ++row)
      for (int x = 0; x < side; ++x) EXPECT_EQ(y[static_cast<size_t>(row * side + x)], x < scale ? red.y : blue.y);
    EXPECT_EQ(cb[0], red.cb);
    EXPECT_EQ(cb[static_cast<size_t>(half - 1)], blue.cb);
    if (scale == 3) {
      EXPECT_EQ(int{cb[1]}, (2 * red.cb + 2 * blue.cb + 2) / 4) << "luma columns 2 and 3";
    }
  }
}

TEST(ProgressBar, TellsTheFramesThePercentAndTheTimeLeft) {
  EXPECT_EQ(ProgressLine(0, 3599, 0.0), "[------------------------------]  0/3599 frames    0%  0.0 s left");
  EXPECT_EQ(ProgressLine(1800, 3599, 2.26), "[###############---------------]  1800/3599 frames   50%  2.3 s left");
  EXPECT_EQ(ProgressLine(3599, 3599, 0.0), "[##############################]  3599/3599 frames  100%  0.0 s left");
}

}  // namespace
}  // namespace pm
