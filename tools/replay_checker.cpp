// pelmarrow-replay: plays replay files back headless to report their end state, verify a
// ranking, or turn a replay into pictures.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "checker/replay_check.h"
#include "game/session.h"
#include "platform/files.h"
#include "platform/png_writer.h"
#include "ranking/replay_file.h"

namespace {

constexpr const char* kHelp = R"help(Usage:
  pelmarrow-replay FILE...
      Plays each replay file at full speed, without window, sound or pacing, and prints one
      line of JSON per file with the state after the last frame: score, pending points,
      ranked_score (score + pending, what the game ranked), combo, blocks_read, cursor,
      cell_size, the board (8 rows of cell codes), the 16 log entries, log_index and the six
      popups.
  pelmarrow-replay --verify [DIR]
      Checks every entry of DIR/Rank.Dat (default: the working directory) against its replay
      file and prints one line per position: "ok", "MISMATCH (replay gives N)" or
      "no replay". Exits 1 when any entry mismatches.
  pelmarrow-replay --frame N --png OUT FILE
      Plays FILE to frame N (1 = the first frame, 3599 = the last one shown) and writes that
      frame's picture to the PNG file OUT.
  pelmarrow-replay --frame all --png DIR FILE
      Writes every shown frame to DIR/frame-0001.png ... DIR/frame-3599.png. A video at the
      game's 20 frames a second:
        ffmpeg -framerate 20 -i DIR/frame-%04d.png -pix_fmt yuv420p replay.mp4
  pelmarrow-replay --help
      This text.
Exit status: 0 on success, 1 on a mismatch, 2 when a file or folder cannot be read, an output
cannot be written (a picture never overwrites the replay it comes from), or the command line
is wrong.
)help";

int Usage() {
  std::cerr << kHelp;
  return 2;
}

void Say(const std::string& line) { std::cerr << "pelmarrow-replay: " << line << '\n'; }

bool Load(const std::string& file, pm::Record& record) {
  std::error_code ec;
  if (pm::LoadReplayFile(pm::SystemFiles(), record, file, ec)) return true;
  Say("cannot open " + file + " (" + ec.message() + ")");
  return false;
}

// Whether out names the same file as in, so that writing it would destroy the input.
bool SameFile(const std::filesystem::path& out, const std::filesystem::path& in) {
  std::error_code ec;
  return std::filesystem::equivalent(out, in, ec);
}

// Standard output that cannot take what was written (a full disk, a closed pipe) is an error.
int OutputChecked(int status) {
  errno = 0;
  std::cout.flush();
  if (std::cout.good() && std::fflush(stdout) == 0) return status;
  Say(std::string("cannot write the output (") + (errno != 0 ? std::strerror(errno) : "write error") + ")");
  return 2;
}

int Report(const std::vector<std::string>& files) {
  int status = 0;
  for (const std::string& file : files) {
    pm::Record record;
    if (!Load(file, record)) {
      status = 2;
      continue;
    }
    pm::PlayBackHeadless(record, false, {}, [&](const pm::Session& s) {
      std::cout << pm::EndStateJson(std::filesystem::path(file).filename().string(), s) << '\n';
    });
  }
  return status;
}

int Frames(std::string_view which, const std::filesystem::path& out, const std::string& file) {
  const bool all = which == "all";
  int frame = 0;
  if (!all) {
    const auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), frame);
    if (ec != std::errc() || end != which.data() + which.size() || frame < 1 || frame > 3599) return Usage();
  }
  pm::Record record;
  if (!Load(file, record)) return 2;
  const auto frameFile = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", n);
    return all ? out / name : out;
  };
  for (int n = all ? 1 : frame; n <= (all ? 3599 : frame); ++n) {
    if (SameFile(frameFile(n), file)) {
      Say("the picture " + frameFile(n).string() + " would overwrite the replay " + file);
      return 2;
    }
  }
  if (all) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
  }
  bool written = true;
  pm::PlayBackHeadless(
      record, true,
      [&](const pm::Session& s) {
        const int n = pm::kGameFrames - s.TimeLeft;
        if (n > 3599 || !written || (!all && n != frame)) return;
        written = pm::WritePng(s.dev.BackBuffer, frameFile(n));
      },
      {});
  if (!written) {
    std::cerr << "pelmarrow-replay: cannot write " << out.string() << '\n';
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty()) return Usage();
    if (args[0] == "--help" || args[0] == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (args[0] == "--verify") {
      if (args.size() > 2) return Usage();
      std::string error;
      const pm::VerifyResult result =
          pm::VerifyRanking(pm::SystemFiles(), args.size() == 2 ? args[1] : ".", std::cout, error);
      if (result == pm::VerifyResult::Unreadable) {
        Say(error);
        return 2;
      }
      return OutputChecked(result == pm::VerifyResult::AllMatch ? 0 : 1);
    }
    if (args[0] == "--frame") {
      if (args.size() != 5 || args[2] != "--png") return Usage();
      return Frames(args[1], args[3], args[4]);
    }
    for (const std::string& a : args)
      if (a.size() > 1 && a[0] == '-' && a != "-") return Usage();
    return OutputChecked(Report(args));
  } catch (const std::exception& e) {
    std::cerr << "pelmarrow-replay: " << e.what() << '\n';
    return 2;
  }
}
