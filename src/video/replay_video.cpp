#include "video/replay_video.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/session.h"
#include "platform/mixer.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_font.h"
#include "video/soundtrack.h"
#include "video/video_container.h"
#include "video/video_writer.h"

namespace pm {

namespace {

// Ends the playback early, from inside a frame.
struct VideoStopped {};
// Ends it once the frames asked for are written.
struct ClipDone {};

// The encodings a video gets to come within its bound: the game's own quality, then at most
// two coarser ones.
constexpr int kTries = 3;

// One encoding of the replay's first options.frames frames into out, with the pictures at the
// constant rate factor quality and the file bounded by maxBytes. written and tooLarge tell how
// it went.
bool WriteOnce(Files& files, const Record& record, const std::filesystem::path& out, const ReplayVideoOptions& options,
               int channels, int64_t maxBytes, double quality, VideoBytes& written, bool& tooLarge,
               std::string& error) {
  // The picture is the game's back buffer, the screen's size whatever the window's: the video
  // takes its size from the first frame.
  std::unique_ptr<VideoWriter> writer;
  try {
    const std::unique_ptr<Font> font = OpenWindowFont();
    PlayBackWithSound(
        record, font.get(), options.soundFolders, channels, [&](int frame, const Session& s, std::span<const int16_t> sound) {
          const Surface& picture = s.dev.BackBuffer;
          if (!writer) {
            VideoFormat format{picture.Width() * options.scale, picture.Height() * options.scale,
                               1000 / kFrameMs, kMixRate, channels};
            format.maxBytes = maxBytes;
            format.pictureQuality = quality;
            writer = VideoWriter::Create(files, out, format, error);
            if (!writer) throw VideoStopped{};
          }
          if (!writer->AddPicture(picture.Pixels().data(), picture.Width(), picture.Height(), picture.Width(), error) ||
              !writer->AddSound(sound.data(), sound.size() / static_cast<size_t>(channels), error))
            throw VideoStopped{};
          if (options.progress && !options.progress(frame, options.frames)) {
            error = "stopped before the end; no video written";
            throw VideoStopped{};
          }
          if (frame == options.frames) throw ClipDone{};
        });
  } catch (const ClipDone&) {
  } catch (const VideoStopped&) {
    return false;
  } catch (const PlatformError& e) {
    error = e.what();
    return false;
  }
  if (!writer) {
    error = "the replay shows no frame";
    return false;
  }
  const bool finished = writer->Finish(error);
  written = writer->Written();
  tooLarge = writer->TooLarge();
  return finished;
}

std::string Megabytes(int64_t bytes) {
  const int64_t tenths = (bytes + 50'000) / 100'000;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

}  // namespace

bool WriteReplayVideo(Files& files, const Record& record, const std::filesystem::path& out,
                      const ReplayVideoOptions& options, std::string& error) {
  if (options.scale < kVideoScaleMin || options.scale > kVideoScaleMax) {
    error = "the scale " + std::to_string(options.scale) + " is not a whole number from " +
            std::to_string(kVideoScaleMin) + " to " + std::to_string(kVideoScaleMax);
    return false;
  }
  if (options.frames < 1 || options.frames > kShownFrames) {
    error = "a replay's video has 1 to " + std::to_string(kShownFrames) + " frames, not " +
            std::to_string(options.frames);
    return false;
  }
  if (options.maxBytes < 0) {
    error = "a video's bound of " + std::to_string(options.maxBytes) + " bytes is no size";
    return false;
  }
  int channels = 0;
  try {
    channels = SoundtrackChannels(options.soundFolders);
  } catch (const PlatformError& e) {
    error = e.what();
    return false;
  }
  // Any other ending is refused by the writer, in its own words.
  const std::optional<Container> container = ContainerFor(out);
  const int64_t bound = options.maxBytes > 0 ? options.maxBytes : container ? container->defaultMaxBytes : 0;
  // The game's own quality first: most games come out well within their bound, at the best
  // quality for their size. One over it is encoded again at a coarser constant quality, which
  // spreads the bits over the game as the first did. The first time the size is taken to
  // halve every fifteen steps of the rate factor (as on a game of many chains), after
  // that as the two tries before showed. What a new quality does not change, the sound and the
  // container's own bytes, is taken from the try before. Every try is checked, so a file over
  // its bound is never put in place.
  double quality = container ? container->quality : 0;
  double lastQuality = 0, lastBytes = 0;  // the try before the latest: its quality and its pictures' bytes
  for (int attempt = 1;; ++attempt) {
    VideoBytes written;
    bool tooLarge = false;
    if (WriteOnce(files, record, out, options, channels, bound, quality, written, tooLarge, error)) return true;
    if (!tooLarge) return false;
    const int64_t others = written.file - written.pictures;
    const double room = static_cast<double>(bound - others);
    if (room <= 0 || quality >= container->coarsest || attempt == kTries) {
      error = "cannot fit the video in " + Megabytes(bound) + ": it came to " + Megabytes(written.file) +
              ", of which the sound and the container took " + Megabytes(others) +
              (options.maxBytes > 0 ? "" : " (--max-size allows more)") + "; no video written";
      return false;
    }
    const double pictures = static_cast<double>(std::max<int64_t>(written.pictures, 1));
    double stepsPerHalving = 15.0;
    if (attempt > 1 && lastBytes > pictures && quality > lastQuality)
      stepsPerHalving = std::clamp((quality - lastQuality) / std::log2(lastBytes / pictures), 1.0, 20.0);
    lastQuality = quality;
    lastBytes = pictures;
    // A fourteenth to spare for the encoder's misses.
    const double over = std::log2(pictures / (0.93 * room));
    quality = std::min(container->coarsest, quality + std::max(0.5, over * stepsPerHalving));
  }
}

}  // namespace pm
