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
#include "common/command_line.h"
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
      cell_size, the board (8 rows of cell codes), the 16 log entries, log_index, the six
      popups, and the sounds: every sound playback started, with its frame and its file
      ({"frame":12,"file":"S3.wav"}).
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
  pelmarrow-replay --help | --version
      This text, or the version.
Options take their value as the next argument or after "=" (--frame=5); "--" ends the
options, for a file whose name starts with "-".
Exit status: 0 on success, 1 on a mismatch, 2 when a file or folder cannot be read, an output
cannot be written (a picture never overwrites the replay it comes from), or the command line
is wrong.
)help";

constexpr const char* kUsage =
    "usage: pelmarrow-replay FILE... | --verify [DIR] | --frame N|all --png OUT FILE | --help | --version";

int Usage(const std::string& why) {
  std::cerr << "pelmarrow-replay: " << why << "; " << kUsage << '\n';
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
    std::vector<pm::SoundStart> sounds;
    pm::PlayBackHeadless(
        record, false, {},
        [&](const pm::Session& s) {
          std::cout << pm::EndStateJson(std::filesystem::path(file).filename().string(), s, sounds) << '\n';
        },
        pm::PlaybackSounds{.starts = &sounds});
  }
  return status;
}

int Frames(std::string_view which, const std::filesystem::path& out, const std::string& file) {
  const bool all = which == "all";
  int frame = 0;
  if (!all) {
    const auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), frame);
    if (ec != std::errc() || end != which.data() + which.size() || frame < 1 || frame > 3599)
      return Usage("--frame takes all or a frame from 1 to 3599, not " + std::string(which));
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
  const pm::CommandLine line = pm::ParseCommandLine(
      args, {{"verify", false}, {"frame", true}, {"png", true}, {"help", false, 'h'}, {"version", false}});
  if (!line.error.empty()) return Usage(line.error);
  try {
    if (line.Has("help")) {
      std::cout << kHelp;
      return OutputChecked(0);
    }
    if (line.Has("version")) {
      std::cout << "pelmarrow-replay " << PELMARROW_VERSION << '\n';
      return OutputChecked(0);
    }
    const std::vector<std::string>& operands = line.operands;
    if (line.Has("verify")) {
      if (line.Has("frame") || line.Has("png")) return Usage("--verify goes alone");
      if (operands.size() > 1) return Usage("--verify takes one folder at most");
      std::string error;
      const pm::VerifyResult result =
          pm::VerifyRanking(pm::SystemFiles(), operands.empty() ? "." : operands[0], std::cout, error);
      if (result == pm::VerifyResult::Unreadable) {
        Say(error);
        return 2;
      }
      return OutputChecked(result == pm::VerifyResult::AllMatch ? 0 : 1);
    }
    if (line.Has("frame") || line.Has("png")) {
      if (!line.Has("frame") || !line.Has("png")) return Usage("--frame and --png go together");
      if (operands.size() != 1) return Usage("--frame takes one replay file");
      return Frames(*line.Value("frame"), *line.Value("png"), operands[0]);
    }
    if (operands.empty()) return Usage("no replay file");
    return OutputChecked(Report(operands));
  } catch (const std::exception& e) {
    Say(e.what());
    return 2;
  }
}
