// pelmarrow-replay: plays replay files back headless to report their end state, verify a
// ranking, or turn a replay into pictures or a video.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"
#include "common/utf8_path.h"
#include "game/game_sounds.h"
#include "game/session.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/png_writer.h"
#include "platform/sdl/sdl_font.h"
#include "store/ranking_save.h"
#include "store/replay_file.h"
#include "store/staged_file.h"
#include "verify/replay_check.h"
#ifdef PELMARROW_VIDEO
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "video/replay_video.h"
#endif

namespace {

// The help and the usage line name --video only where the build can write videos.
#ifdef PELMARROW_VIDEO
constexpr const char* kVideoHelp = R"help(  pelmarrow-replay --video OUT [--scale N] [--max-size MB] FILE
      Writes every shown frame of FILE, one per 50 ms (3599 frames, 179.95 s), with the
      game's sounds, to the video OUT: .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mkv
      (H.264 and Opus), as OUT's extension says. The pictures are N times their size (1 to
      8, default 2) with sharp pixels. The sounds are the game's, found as the game finds
      them. OUT is at most MB megabytes of 1,000,000 bytes (1 to 1000000, decimals allowed;
      an .mp4 is at most 10 unless told otherwise): a video that comes out larger is
      encoded again at the quality that fits, and one that cannot fit is not written. OUT
      appears only once the video is complete. On a terminal, standard error shows the
      progress.
)help";
#define PELMARROW_VIDEO_SYNOPSIS " | --video OUT [--scale N] [--max-size MB] FILE"
#else
constexpr const char* kVideoHelp = "";
#define PELMARROW_VIDEO_SYNOPSIS ""
#endif

constexpr const char* kHelpBeforeVideo = R"help(Usage:
  pelmarrow-replay FILE...
      Plays each replay file at full speed, without window, sound or pacing, and prints one
      line of JSON per file with the state after the last frame: score, pending points,
      ranked_score (score + pending, what the game ranked), combo, blocks_read, cursor,
      cell_size, the board (8 rows of cell codes), the 16 log entries, log_index, the six
      popups, and the sounds: every sound playback started, with its frame and its file
      ({"frame":12,"file":"S3.wav"}).
  pelmarrow-replay --verify [DIR]
      Checks every entry of DIR/Rank.Dat (default: the working directory) against its replay
      file and prints one line per position: "ok", "MISMATCH (replay gives N)", "no replay",
      or "no replay (why)" for a replay that is there but cannot be read. A save that was
      cut short is finished first, under the folder's lock, as the game's start does. Exits 1
      when any entry mismatches, 2 when a replay cannot be read.
  pelmarrow-replay --frame N --png OUT FILE
      Plays FILE to frame N (1 = the first frame, 3599 = the last one shown) and writes that
      frame's picture to the PNG file OUT: a new file or a regular one, replaced whole only
      once the picture is written.
  pelmarrow-replay --frame all --png DIR FILE
      Writes every shown frame to DIR/frame-0001.png ... DIR/frame-3599.png. A video at the
      game's 20 frames a second:
        ffmpeg -framerate 20 -i DIR/frame-%04d.png -pix_fmt yuv420p replay.mp4
)help";
constexpr const char* kHelpAfterVideo = R"help(  pelmarrow-replay --help | --version
      This text, or the version.
Options take their value as the next argument or after "=" (--frame=5); "--" ends the
options, for a file whose name starts with "-".
A file is a replay when its first line is a run of hexadecimal digits.
Exit status: 0 on success, 1 on a mismatch, 2 when a file or folder cannot be read or is no
replay, an output cannot be written (a picture never overwrites the replay it comes from), or
the command line is wrong.
)help";

constexpr const char* kUsage =
    "usage: pelmarrow-replay FILE... | --verify [DIR] | --frame N|all --png OUT FILE" PELMARROW_VIDEO_SYNOPSIS
    " | --help | --version";

int Usage(const std::string& why) {
  std::cerr << "pelmarrow-replay: " << why << "; " << kUsage << '\n';
  return 2;
}

void Say(const std::string& line) { std::cerr << "pelmarrow-replay: " << line << '\n'; }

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
    std::string why;
    if (const std::optional<std::string> json = pm::ReplayFileEndState(pm::SystemFiles(), pm::PathFromUtf8(file), why)) {
      std::cout << *json << '\n';
    } else {
      Say(why);
      status = 2;
    }
  }
  return status;
}

// Where a picture named out goes once out's links are followed, if a picture may go there: a
// new name or a regular file, never a device, a FIFO or a folder. Otherwise why not.
std::optional<std::filesystem::path> PictureTarget(pm::Files& files, const std::filesystem::path& out,
                                                   std::string& why) {
  std::error_code ec;
  const std::filesystem::path final = files.FinalName(out, ec);
  pm::FileKind kind = pm::FileKind::Other;
  if (!ec) kind = files.Kind(final, ec);
  if (!ec && (kind == pm::FileKind::Missing || kind == pm::FileKind::Regular)) return final;
  if (!ec) ec = kind == pm::FileKind::Directory ? std::make_error_code(std::errc::is_a_directory) : pm::NotARegularFile();
  why = "cannot write the picture " + pm::Utf8(out) + " (" + ec.message() + ")";
  return std::nullopt;
}

int Frames(std::string_view which, const std::filesystem::path& out, const std::string& file) {
  const std::filesystem::path replay = pm::PathFromUtf8(file);
  const bool all = which == "all";
  int frame = 0;
  if (!all) {
    const auto [end, ec] = std::from_chars(which.data(), which.data() + which.size(), frame);
    if (ec != std::errc() || end != which.data() + which.size() || frame < 1 || frame > pm::kShownFrames)
      return Usage("--frame takes all or a frame from 1 to " + std::to_string(pm::kShownFrames) + ", not " +
                   std::string(which));
  }
  pm::Files& files = pm::SystemFiles();
  pm::Record record;
  if (const std::string why = pm::LoadGivenReplay(files, record, replay); !why.empty()) {
    Say(why);
    return 2;
  }
  const auto frameFile = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", n);
    return all ? out / name : out;
  };
  const int first = all ? 1 : frame, last = all ? pm::kShownFrames : frame;
  for (int n = first; n <= last; ++n) {
    if (SameFile(frameFile(n), replay)) {
      Say("the picture " + pm::Utf8(frameFile(n)) + " would overwrite the replay " + file);
      return 2;
    }
  }
  if (all) {
    std::error_code ec;
    const pm::FileKind kind = files.Kind(out, ec);
    if (!ec && kind != pm::FileKind::Directory && kind != pm::FileKind::Missing)
      ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec && kind == pm::FileKind::Missing) std::filesystem::create_directories(out, ec);
    if (ec) {
      Say("cannot write pictures into " + pm::Utf8(out) + " (" + ec.message() + ")");
      return 2;
    }
  }
  // Every picture's place is checked before the first is written, so that a refusal changes
  // nothing.
  std::vector<std::filesystem::path> targets;
  for (int n = first; n <= last; ++n) {
    std::string why;
    const std::optional<std::filesystem::path> target = PictureTarget(files, frameFile(n), why);
    if (!target) {
      Say(why);
      return 2;
    }
    targets.push_back(*target);
  }
  // What an earlier run that was killed left half written beside them.
  pm::StagedFile::RemoveStale(files, targets);
  // Each picture is written in full beside its place and then renamed over it: a picture
  // that cannot be written leaves the old one as it was.
  std::string error;
  const std::unique_ptr<pm::Font> font = pm::OpenWindowFont();
  pm::PlayBackHeadless(
      record, font.get(),
      [&](const pm::Session& s) {
        const int n = pm::kGameFrames - s.TimeLeft;
        if (n < first || n > last || !error.empty()) return;
        const std::filesystem::path& target = targets[static_cast<size_t>(n - first)];
        const std::string bytes = pm::PngBytes(s.dev.BackBuffer);
        std::string why = "the picture cannot be encoded";
        std::optional<pm::StagedFile> staged =
            bytes.empty() ? std::nullopt : pm::StagedFile::Create(files, target, bytes, why);
        if (!staged || !staged->Commit(why)) error = "cannot write the picture " + pm::Utf8(frameFile(n)) + " (" + why + ")";
      },
      {});
  if (!error.empty()) {
    Say(error);
    return 2;
  }
  return 0;
}

#ifdef PELMARROW_VIDEO
// Videos are written by a program of their own, pelmarrow-video, so that only a video loads
// FFmpeg's libraries and everything else starts without them. It lies beside this program in
// a build, and in the installed tree in a private folder (PELMARROW_VIDEO_PROGRAM_DIR, from
// the programs' folder).
constexpr const char* kVideoProgram = "pelmarrow-video";

// The video program running for us, to which a request to end sent to this program alone is
// passed on; one from the terminal reaches the whole process group, and so the program too.
volatile pid_t videoChild = -1;
void PassOnEndRequest(int signal, siginfo_t* info, void*) {
  if (info->si_code != SI_KERNEL && videoChild > 0) ::kill(videoChild, signal);
}

// Where the video program is: beside this program, else in the installed tree's folder for
// it. Empty when it is in neither.
std::filesystem::path FindVideoProgram(pm::Files& files, std::string& why) {
  const std::filesystem::path folder = files.ProgramFolder();
  if (folder.empty()) {
    why = std::string("cannot find the video program ") + kVideoProgram + ": the folder of this program is unknown";
    return {};
  }
  const std::filesystem::path candidates[] = {
      folder / kVideoProgram, (folder / PELMARROW_VIDEO_PROGRAM_DIR / kVideoProgram).lexically_normal()};
  for (const std::filesystem::path& candidate : candidates) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate;
  }
  why = std::string("videos need the program ") + kVideoProgram + ", which is neither in " + pm::Utf8(folder) +
        " nor in " + pm::Utf8(candidates[1].parent_path()) + " (" +
        std::make_error_code(std::errc::no_such_file_or_directory).message() + ")";
  return {};
}

// Megabytes of 1,000,000 bytes as bytes: digits with at most six decimals after a point, from
// the least to the most a video may be given; nullopt for anything else.
std::optional<int64_t> MegabytesAsBytes(std::string_view text) {
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view part = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view d) {
    return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.empty() || whole.size() > 7 || part.size() > 6 || (point != std::string_view::npos && part.empty()) ||
      !digits(whole) || !digits(part))
    return std::nullopt;
  int64_t bytes = 0;
  for (const char c : whole) bytes = bytes * 10 + (c - '0');
  int64_t scale = 1'000'000;
  for (const char c : part) bytes = bytes * 10 + (c - '0'), scale /= 10;
  bytes *= scale;
  if (bytes < pm::kVideoMaxBytesMin || bytes > pm::kVideoMaxBytesMax) return std::nullopt;
  return bytes;
}

// Runs the video program on the checked command line and ends as it ended: its exit status,
// or the request to end that stopped it. A program that cannot run, or that fails on its own,
// is told in one line and gives status 2, as a video refused does.
int Video(const std::filesystem::path& out, const std::string& scaleText, const std::optional<std::string>& maxSize,
          const std::string& file) {
  int scale = 0;
  const auto [end, ec] = std::from_chars(scaleText.data(), scaleText.data() + scaleText.size(), scale);
  if (ec != std::errc() || end != scaleText.data() + scaleText.size() || scale < pm::kVideoScaleMin ||
      scale > pm::kVideoScaleMax)
    return Usage("--scale takes a whole number from " + std::to_string(pm::kVideoScaleMin) + " to " +
                 std::to_string(pm::kVideoScaleMax) + ", not " + scaleText);
  // 0 leaves the container's own bound.
  const std::optional<int64_t> maxBytes = maxSize ? MegabytesAsBytes(*maxSize) : int64_t{0};
  if (!maxBytes)
    return Usage("--max-size takes megabytes from " + std::to_string(pm::kVideoMaxBytesMin / 1'000'000) + " to " +
                 std::to_string(pm::kVideoMaxBytesMax / 1'000'000) + ", not " + *maxSize);
  pm::Files& files = pm::SystemFiles();
  std::string why;
  const std::filesystem::path program = FindVideoProgram(files, why);
  if (program.empty()) {
    Say(why);
    return 2;
  }
  // The sounds the game would play: the player's own in the data folder, else the installed
  // ones, found from this program's folder.
  std::string noData;
  std::vector<std::string> args = {pm::Utf8(program), pm::Utf8(out), std::to_string(scale), std::to_string(*maxBytes),
                                   file};
  for (const std::filesystem::path& folder : pm::SoundFolders(files, files.DataFolder(noData)))
    args.push_back(pm::Utf8(folder));
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The requests to end wait until the child is known, so that none is lost in between. A
  // pipe closed by a successful exec tells whether the program started, else carries errno.
  const int signals[] = {SIGHUP, SIGINT, SIGTERM};
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int signal : signals) sigaddset(&ending, signal);
  int started[2];
  if (::pipe2(started, O_CLOEXEC) != 0) {
    Say(std::string("cannot run ") + pm::Utf8(program) + " (" + std::strerror(errno) + ")");
    return 2;
  }
  std::cout.flush();
  std::fflush(nullptr);
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    // The video stops, and removes its temporary file, if this program is killed.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(2);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ::execv(argv[0], argv.data());
    const int error = errno;
    [[maybe_unused]] const ssize_t n = ::write(started[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(started[1]);
  if (child < 0) {
    const int error = errno;
    ::close(started[0]);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    Say(std::string("cannot run ") + pm::Utf8(program) + " (" + std::strerror(error) + ")");
    return 2;
  }
  videoChild = child;
  struct sigaction passOn {};
  passOn.sa_sigaction = &PassOnEndRequest;
  passOn.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&passOn.sa_mask);
  for (const int signal : signals) ::sigaction(signal, &passOn, nullptr);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);

  int execError = 0;
  ssize_t got = 0;
  do got = ::read(started[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  ::close(started[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  videoChild = -1;
  for (const int signal : signals) std::signal(signal, SIG_DFL);
  if (got == static_cast<ssize_t>(sizeof execError)) {
    Say("cannot run " + pm::Utf8(program) + " (" + std::strerror(execError) + ")");
    return 2;
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // Stopped by a request to end: this program ends by the same request.
    if (signal == SIGHUP || signal == SIGINT || signal == SIGTERM) std::raise(signal);
    Say(pm::Utf8(program) + " ended by signal " + std::to_string(signal) + " (" + strsignal(signal) +
        "); no video written");
    return 2;
  }
  // 0 for a video, 2 for one refused, each told by the program itself; 127 when the system
  // could not start it (a library missing), which the system has told in one line.
  const int code = WEXITSTATUS(status);
  if (code != 0 && code != 2 && code != 127)
    Say(pm::Utf8(program) + " ended with status " + std::to_string(code) + "; no video written");
  return code == 0 ? 0 : 2;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  pm::KeepOutputBytes();  // the JSON lines are the same bytes on every system
  const std::vector<std::string> args = pm::ProgramArguments(argc, argv);
  const pm::CommandLine line = pm::ParseCommandLine(
      args, {{"verify", false},
             {"frame", true},
             {"png", true},
             {"video", true},
             {"scale", true},
             {"max-size", true},
             {"help", false, 'h'},
             {"version", false}});
  if (!line.error.empty()) return Usage(line.error);
  try {
    if (line.Has("help")) {
      std::cout << kHelpBeforeVideo << kVideoHelp << kHelpAfterVideo;
      return OutputChecked(0);
    }
    if (line.Has("version")) {
      std::cout << "pelmarrow-replay " << PELMARROW_VERSION << '\n';
      return OutputChecked(0);
    }
    const std::vector<std::string>& operands = line.operands;
    if (line.Has("scale") && !line.Has("video")) return Usage("--scale goes with --video");
    if (line.Has("max-size") && !line.Has("video")) return Usage("--max-size goes with --video");
    if (line.Has("video")) {
      if (line.Has("verify") || line.Has("frame") || line.Has("png"))
        return Usage("--video goes alone, with --scale and --max-size");
      if (operands.size() != 1) return Usage("--video takes one replay file");
#ifdef PELMARROW_VIDEO
      return Video(pm::PathFromUtf8(*line.Value("video")), line.Value("scale").value_or("2"), line.Value("max-size"),
                   operands[0]);
#else
      Say("this pelmarrow-replay was built without video (no FFmpeg): --video is not available");
      return 2;
#endif
    }
    if (line.Has("verify")) {
      if (line.Has("frame") || line.Has("png")) return Usage("--verify goes alone");
      if (operands.size() > 1) return Usage("--verify takes one folder at most");
      // The folder as the game will see it: a save that was cut short is finished first, and
      // no save changes the folder while it is checked.
      pm::Files& files = pm::SystemFiles();
      const std::filesystem::path dir = pm::PathFromUtf8(operands.empty() ? "." : operands[0]);
      std::string error, pending;
      pm::VerifyResult result = pm::VerifyResult::Unreadable;
      if (!pm::ReadRecovered(files, dir, [&] { result = pm::VerifyRanking(files, dir, std::cout, error); }, pending)) {
        Say(pending);
        return 2;
      }
      if (result == pm::VerifyResult::Unreadable) {
        Say(error);
        return 2;
      }
      return OutputChecked(result == pm::VerifyResult::AllMatch ? 0 : result == pm::VerifyResult::Mismatch ? 1 : 2);
    }
    if (line.Has("frame") || line.Has("png")) {
      if (!line.Has("frame") || !line.Has("png")) return Usage("--frame and --png go together");
      if (operands.size() != 1) return Usage("--frame takes one replay file");
      return Frames(*line.Value("frame"), pm::PathFromUtf8(*line.Value("png")), operands[0]);
    }
    if (operands.empty()) return Usage("no replay file");
    return OutputChecked(Report(operands));
  } catch (const std::exception& e) {
    Say(e.what());
    return 2;
  }
}
