// pelmarrow-video: writes a replay's video for `pelmarrow-replay --video`, which runs it with
// the command line already checked. It is a program of its own so that only a video loads
// FFmpeg's libraries: the checker starts without them.
//   pelmarrow-video OUT SCALE MAX_BYTES FILE [SOUND_FOLDER]...
// OUT, FILE and the folders are UTF-8; SCALE is a whole number from 1 to 8; MAX_BYTES bounds
// the file's size (0: the container's own bound); the folders are where the game's sounds are
// found, in order. Its messages are the checker's, and so is its
// exit status: 0 for a video written, 2 for one that cannot be.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/utf8_path.h"
#include "platform/console.h"
#include "platform/files.h"
#include "store/replay_file.h"
#include "video/progress_bar.h"
#include "video/replay_video.h"

namespace {

void Say(const std::string& line) { std::cerr << "pelmarrow-replay: " << line << '\n'; }

// Whether out names the same file as in, so that writing it would destroy the input.
bool SameFile(const std::filesystem::path& out, const std::filesystem::path& in) {
  std::error_code ec;
  return std::filesystem::equivalent(out, in, ec);
}

// A request to end (Ctrl+C, a hang-up, terminate) stops the video at the next frame, so its
// temporary file is removed; then the request takes effect as it would have.
volatile std::sig_atomic_t endRequest = 0;
void NoteEndRequest(int signal) { endRequest = signal; }

int Video(const std::filesystem::path& out, int scale, int64_t maxBytes, const std::string& file,
          std::vector<std::filesystem::path> soundFolders) {
  const std::filesystem::path replay = pm::PathFromUtf8(file);
  pm::Files& files = pm::SystemFiles();
  pm::Record record;
  if (const std::string why = pm::LoadGivenReplay(files, record, replay); !why.empty()) {
    Say(why);
    return 2;
  }
  if (SameFile(out, replay)) {
    Say("the video " + pm::Utf8(out) + " would overwrite the replay " + file);
    return 2;
  }
  pm::ReplayVideoOptions options;
  options.scale = scale;
  options.maxBytes = maxBytes;
  options.soundFolders = std::move(soundFolders);
  const int signals[] = {SIGHUP, SIGINT, SIGTERM};
  for (const int signal : signals) std::signal(signal, &NoteEndRequest);
  std::string error;
  bool written = false;
  {
    pm::ProgressBar bar(stderr, ::isatty(STDERR_FILENO) == 1);
    options.progress = [&bar](int done, int total) {
      bar.Update(done, total);
      return endRequest == 0;
    };
    written = pm::WriteReplayVideo(files, record, out, options, error);
    options.progress = nullptr;
  }  // the bar's line is ended before anything else is said
  for (const int signal : signals) std::signal(signal, SIG_DFL);
  if (endRequest != 0) std::raise(endRequest);
  if (!written) {
    Say(error);
    return 2;
  }
  return 0;
}


// A whole number from least to most that is all of text, or nullopt.
template <typename Number>
std::optional<Number> WholeNumber(const std::string& text, Number least, Number most) {
  Number n{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n < least || n > most) return std::nullopt;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = pm::ProgramArguments(argc, argv);
  const std::optional<int> scale =
      args.size() >= 4 ? WholeNumber(args[1], pm::kVideoScaleMin, pm::kVideoScaleMax) : std::nullopt;
  const std::optional<int64_t> maxBytes =
      args.size() >= 4 ? WholeNumber(args[2], int64_t{0}, pm::kVideoMaxBytesMax) : std::nullopt;
  if (!scale || !maxBytes) {
    std::cerr << "pelmarrow-video: run by pelmarrow-replay --video; usage: pelmarrow-video OUT SCALE MAX_BYTES FILE "
                 "[SOUND_FOLDER]...\n";
    return 2;
  }
  std::vector<std::filesystem::path> soundFolders;
  for (size_t i = 4; i < args.size(); ++i) soundFolders.push_back(pm::PathFromUtf8(args[i]));
  try {
    return Video(pm::PathFromUtf8(args[0]), *scale, *maxBytes, args[3], std::move(soundFolders));
  } catch (const std::exception& e) {
    Say(e.what());
    return 2;
  }
}
